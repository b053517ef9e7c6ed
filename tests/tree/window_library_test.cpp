// The window system is a library of its own, loaded only by programs that open windows: ldd
// on the programs with no window finds the platform library and not the window library.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace zorvex::test {
namespace {

constexpr const char* kPlatformLibrary = "libzorvex_platform.so";
constexpr const char* kWindowLibrary = "libzorvex_ui.so";

struct Program {
  const char* name;
  const char* file;
};

TEST(WindowLibrary, ProgramsWithoutAWindowDoNotLoadIt) {
  const Program windowless[] = {{"the services host", ZORVEX_SERVICES_HOST},
                                {"the service library", ZORVEX_SERVICE_LIBRARY},
                                {"zorvex-data", ZORVEX_DATA_TOOL},
                                {"Update", ZORVEX_UPDATE_TOOL},
                                {"ZVSLoader", ZORVEX_LOADER}};
  TempDir scratch;
  for (const Program& p : windowless) {
    SCOPED_TRACE(p.name);
    ToolRun ldd = RunTool(ZORVEX_LDD, {p.file}, scratch.path());
    ASSERT_EQ(ldd.exitCode, 0) << ldd.err;
    EXPECT_NE(ldd.out.find(kPlatformLibrary), std::string::npos) << ldd.out;
    EXPECT_EQ(ldd.out.find(kWindowLibrary), std::string::npos) << ldd.out;
  }
}

// The other side, so that the check above cannot pass on a window library ldd never shows.
TEST(WindowLibrary, ProgramsWithWindowsLoadIt) {
  const Program windowed[] = {{"Dialgate", ZORVEX_DIALGATE},
                              {"the phone application", ZORVEX_PHONE_APP}};
  TempDir scratch;
  for (const Program& p : windowed) {
    SCOPED_TRACE(p.name);
    ToolRun ldd = RunTool(ZORVEX_LDD, {p.file}, scratch.path());
    ASSERT_EQ(ldd.exitCode, 0) << ldd.err;
    EXPECT_NE(ldd.out.find(kWindowLibrary), std::string::npos) << ldd.out;
  }
}

}  // namespace
}  // namespace zorvex::test
