// Programs and libraries of a device: one-argument command lines, waiting, exit codes,
// terminating; libraries by bare name and by path, exports by name.
#include "platform/process/process.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/base/text.h"
#include "platform/phone/phone.h"
#include "tests/support/read_all.h"
#include "tests/support/temp_device.h"

namespace zorvex::platform {
namespace {

using test::ReadAll;
using test::TempDevice;

constexpr const char* kProgram = "\\Program Files\\Test Apps\\Echo.exe";

class ProcessTest : public ::testing::Test {
 protected:
  // temp_ is declared before processes_, so it is built first and its device exists when
  // processes_ is made from it; swapping the two members would hand over an unbuilt device.
  ProcessTest() : processes_(temp_.device()) {
    // Only the program is installed with true; TestLib.dll, installed with false, is the module
    // refused below as "not executable".
    temp_.Install(ZORVEX_TEST_PROGRAM, kProgram, true);
    temp_.Install(ZORVEX_TEST_LIBRARY, "\\Windows\\TestLib.dll", false);
    temp_.Install(ZORVEX_TEST_LIBRARY, "\\Apps\\Only Here.dll", false);
  }

  // EXPECT rather than ASSERT, so a failed Create still returns the null pointer and each caller
  // asserts on it.
  std::unique_ptr<Process> Start(std::u16string_view commandLine) {
    std::string error;
    auto p = processes_.Create(Utf8ToUtf16(kProgram), commandLine, &error);
    EXPECT_TRUE(p) << error;
    return p;
  }

  TempDevice temp_;
  DeviceProcesses processes_;
};

TEST_F(ProcessTest, CommandLineArrivesAsOneArgumentExactlyAsGiven) {
  const std::u16string lines[] = {
      u"+44 (20) 7946-0000",
      u"\"quoted\" 'single' $(echo no) `no` ; no && no | no > no",
      u"back\\slash\\ and trailing space ",
      u"Zürich \u0141\u00f3d\u017a",
      u"",
  };
  for (const auto& line : lines) {
    auto p = Start(line);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Wait(30000), WaitResult::Exited);
    EXPECT_EQ(p->ExitCode(), 0);
    // The test program writes its argument count, its own host path, the command line and the
    // device root, one per line. For the empty line, that gives "2\n<host>\n\n<root>\n": the empty
    // string still arrives as one argument.
    std::string got = ReadAll(temp_.root() / "args.out");
    auto host = temp_.device().HostPath(Utf8ToUtf16(kProgram));
    EXPECT_EQ(got, "2\n" + host->string() + "\n" + Utf16ToUtf8(line) + "\n" +
                       temp_.root().string() + "\n");
  }
}

TEST_F(ProcessTest, WaitTimesOutThenTerminateEndsTheProgram) {
  auto done = Start(u"exit 7");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->Wait(kWaitForever), WaitResult::Exited);
  EXPECT_EQ(done->ExitCode(), 7);
  // Once the program has ended, Terminate returns false and does not replace its exit code 7.
  EXPECT_FALSE(done->Terminate(1));  // already ended
  EXPECT_EQ(done->ExitCode(), 7);

  auto sleeper = Start(u"sleep");
  ASSERT_TRUE(sleeper);
  // While the program runs, a 50 ms wait times out and there is no exit code yet.
  EXPECT_EQ(sleeper->Wait(50), WaitResult::TimedOut);
  EXPECT_EQ(sleeper->ExitCode(), std::nullopt);
  EXPECT_TRUE(sleeper->Terminate(3));
  // After Terminate(3), a zero wait already sees the program exited with the code given to
  // Terminate.
  EXPECT_EQ(sleeper->Wait(0), WaitResult::Exited);
  EXPECT_EQ(sleeper->ExitCode(), 3);
}

TEST_F(ProcessTest, ModulesThatCannotRunAreRefusedWithAReason) {
  const struct {
    std::u16string module;
    std::u16string command;
    std::string reason;
  } rows[] = {
      {u"\\Program Files\\Test Apps\\Missing.exe", u"", "no program"},
      {u"\\Program Files\\..\\..\\etc\\passwd", u"", "no program"},
      {u"\\Windows\\TestLib.dll", u"", "not executable"},
      {Utf8ToUtf16(kProgram), std::u16string(u"a\0b", 3), "NUL"},
  };
  for (const auto& row : rows) {
    std::string error;
    EXPECT_FALSE(processes_.Create(row.module, row.command, &error));
    EXPECT_NE(error.find(row.reason), std::string::npos) << error;
  }
  // Letter case of the file name does not matter, as on the phone.
  std::string error;
  auto p = processes_.Create(u"\\Program Files\\Test Apps\\ECHO.EXE", u"exit 0", &error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->Wait(30000), WaitResult::Exited);
}

TEST_F(ProcessTest, LibrariesLoadByBareNameOrPathAndExportsAreFoundByName) {
  const struct {
    std::u16string name;
    std::u16string callerDir;
  } found[] = {
      {u"TestLib.dll", u""},          // \Windows\ first
      {u"testlib.DLL", u"\\Apps"},    // any letter case
      {u"Only Here.dll", u"\\Apps"},  // then the caller's directory
      {u"Only Here.dll", u"\\Apps\\"}, {u"\\Apps\\Only Here.dll", u""},  // a device path
  };
  for (const auto& row : found) {
    std::string error;
    auto lib = processes_.LoadLibrary(row.name, row.callerDir, &error);
    ASSERT_TRUE(lib) << Utf16ToUtf8(row.name) << ": " << error;
    auto answer = reinterpret_cast<int (*)()>(lib->FindExport("ZorvexTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(lib->FindExport("NoSuchExport"), nullptr);
  }
  for (std::u16string missing : {u"Only Here.dll", u"\\Apps\\Nope.dll", u"..\\x.dll"}) {
    std::string error;
    EXPECT_FALSE(processes_.LoadLibrary(missing, u"", &error)) << Utf16ToUtf8(missing);
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(ProcessTest, CoredllNamesThePlatformLibraryItself) {
  std::string error;
  auto core = processes_.LoadLibrary(u"COREDLL.dll", u"", &error);
  ASSERT_TRUE(core) << error;
  // Any exported symbol of the platform library, looked up by its name.
  Dl_info info{};
  // dladdr gives the exported name of DialedPart as the library records it, so the test need not
  // spell that name out.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&DialedPart), &info), 0);
  ASSERT_NE(info.dli_sname, nullptr);
  EXPECT_EQ(core->FindExport(info.dli_sname), reinterpret_cast<void*>(&DialedPart));
  // COREDLL.dll resolves to the platform library only, so the test library's export is not found
  // through it.
  EXPECT_EQ(core->FindExport("ZorvexTestAnswer"), nullptr);
}

}  // namespace
}  // namespace zorvex::platform
