// The update run over a real HTTP transfer from a loopback server, on an in-memory device:
// each exit code with its log, and a table of hostile servers that must leave the installed
// tables byte for byte as they were.
#include "update/updater.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/record_parsers.h"
#include "core/records.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/faults/faulty_files.h"
#include "platform/files/memory_files.h"
#include "platform/http/http.h"
#include "platform/registry/memory_registry.h"
#include "platform/registry/reg_key.h"
#include "tests/update/loopback_server.h"
#include "tests/update/update_fixture.h"
#include "update/settings.h"

namespace zorvex::test {
namespace {

using update::kFailed;
using update::kInstalled;
using update::kNothingNewer;

// Members are public: the hostile cases below arrange them.
class UpdaterTest : public ::testing::Test {
 public:
  void SetUp() override {
    InstallSet(files_, registry_, ShippedTables(), publisher_.pub, 1);
    names_ = TableNames(ShippedTables(), DemoTables());
    site_ = publisher_.Publish(DemoTables(), 2);
  }

  void Serve() {
    for (const auto& [name, bytes] : site_) server_.Route("/zorvex/" + name, {Reply::Body, bytes});
  }
  std::string Base() const { return server_.Origin() + "/zorvex"; }
  int Run(const std::string& base) {
    return update::RunUpdate({files_, registry_, clock_, http_}, PageArgs(base));
  }
  int Run() { return Run(Base()); }
  int RunOn(platform::FileSystem& files) {
    return update::RunUpdate({files, registry_, clock_, http_}, PageArgs(Base()));
  }
  std::string Log() { return ReadString(files_, kLogPath); }
  std::map<std::string, std::string> Installed() { return InstalledTables(files_, names_); }
  // What a run may leave behind: the staging directory, or downloads in the temporary one.
  bool LeftBehind() {
    for (const std::u16string& path : files_.List()) {
      if (path.starts_with(u"\\program files\\orvane\\zorvex\\update.new") ||
          path.starts_with(u"\\temp\\")) {
        return true;
      }
    }
    return false;
  }

  platform::MemoryFileSystem files_;
  platform::MemoryRegistry registry_;
  platform::ManualClock clock_;
  platform::CurlHttp http_;
  LoopbackServer server_;
  Publisher publisher_;
  Site site_;
  std::vector<std::string> names_;
};

// Each line of the log, in order, must contain the next of these fragments.
void ExpectLogSteps(const std::string& log, const std::vector<std::string>& steps) {
  size_t at = 0;
  for (const std::string& step : steps) {
    size_t found = log.find(step, at);
    ASSERT_NE(found, std::string::npos) << "missing step \"" << step << "\" in log:\n" << log;
    at = found + step.size();
  }
}

TEST_F(UpdaterTest, NewerSetIsInstalledWithExitZeroAndEveryStepLogged) {
  Serve();
  ASSERT_EQ(Run(), kInstalled) << Log();

  EXPECT_EQ(Installed(), Expected(DemoTables(), names_));
  EXPECT_EQ(update::InstalledDataVersion(registry_), 2u);
  EXPECT_FALSE(LeftBehind());
  ExpectLogSteps(Log(), {"Server: " + Base(), "Installed data version: 1",
                         "Fetching the index " + Base() + "/update.xml",
                         "Index verified: data version 2, 7 files", "Downloading country.dat",
                         "Downloading voxtera.dat (", "Verified 7 files", "Staged 2 changed files",
                         "Committed data version 2", "Replaced manufacturers.dat",
                         "Replaced voxtera.dat", "Installed data version 2\r\n"});
  // Unchanged tables are left as they are.
  EXPECT_EQ(Log().find("Replaced country.dat"), std::string::npos);

  // The product's own reader sees the new card provider.
  RecordTable<CardProviderRecord> providers;
  providers.Load(files_, std::u16string(kInstallDir) + u"manufacturers.dat", ParseCardProvider);
  const CardProviderRecord* voxtera = FindCardProvider(providers, 4);
  ASSERT_NE(voxtera, nullptr);
  EXPECT_EQ(voxtera->displayName, "Voxtera Travel Card");
}

TEST_F(UpdaterTest, SameVersionAgainExitsOneAndChangesNothing) {
  Serve();
  ASSERT_EQ(Run(), kInstalled);
  auto installed = Installed();
  EXPECT_EQ(Run(), kNothingNewer);
  EXPECT_EQ(Installed(), installed);
  ExpectLogSteps(Log(),
                 {"Installed data version: 2", "No newer data: the server offers version 2"});
  EXPECT_EQ(Log().find("Downloading"), std::string::npos);
}

// A failure at any step of the installation, injected at each call in turn (N = 1, 2, ...
// until a run meets none): every failed run rolls back to the old set and says so, leaves
// nothing behind, and keeps "DataVersion"; the run that meets no fault installs the new set.
TEST_F(UpdaterTest, AFailureAtAnyStepOfTheInstallationRollsBack) {
  Serve();
  const auto oldSet = Installed();
  struct Kind {
    platform::FaultOp op;
    const char* reason;  // how the log names the cause
  } kinds[] = {{platform::FaultOp::FileWrite, "the disk is full"},
               {platform::FaultOp::FileRename, "the file system refused"}};
  for (const Kind& kind : kinds) {
    int failedRuns = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(platform::FaultOpName(kind.op)) + " fault at call " +
                   std::to_string(n));
      ASSERT_LT(n, 200) << "the run never gets through";
      platform::MemoryFileSystem disk;
      for (const std::u16string& path : files_.List()) disk.Put(path, *files_.Get(path));
      platform::FaultPlan plan;
      platform::FaultyFileSystem files(disk, plan);
      update::RecordDataVersion(registry_, 1);
      plan.Arm(kind.op, n);
      int code = RunOn(files);
      std::string log = ReadString(disk, kLogPath);
      for (const std::u16string& path : disk.List()) {
        EXPECT_EQ(path.find(u"update.new"), std::u16string::npos) << platform::Utf16ToUtf8(path);
      }
      // A fault that hit only a line of the log fails nothing else.
      if (code == kInstalled) {
        EXPECT_EQ(InstalledTables(disk, names_), Expected(DemoTables(), names_));
        EXPECT_EQ(update::InstalledDataVersion(registry_), 2u);
        if (plan.Injected(kind.op) > 0) continue;
        EXPECT_GT(failedRuns, 0);
        break;
      }
      ++failedRuns;
      EXPECT_EQ(code, kFailed) << log;
      EXPECT_EQ(InstalledTables(disk, names_), oldSet) << log;
      EXPECT_EQ(update::InstalledDataVersion(registry_), 1u);
      EXPECT_NE(log.find(kind.reason), std::string::npos) << log;
      EXPECT_NE(log.find("The installed data were not changed"), std::string::npos) << log;
    }
  }
}

// Something that is not a file holds the name of a table to replace: nothing is replaced.
TEST_F(UpdaterTest, ATargetHeldByADirectoryRollsBackEveryTable) {
  Serve();
  const auto oldSet = Installed();
  files_.Put(std::u16string(kInstallDir) + u"voxtera.dat\\notes.txt", "mine");
  EXPECT_EQ(Run(), kFailed) << Log();
  ExpectLogSteps(Log(), {"Committed data version 2",
                         "Failed: cannot keep a copy of the installed voxtera.dat: something "
                         "that is not a file (a directory) has its name",
                         "The installed data were not changed"});
  EXPECT_EQ(Installed(), oldSet);
  EXPECT_EQ(files_.Get(std::u16string(kInstallDir) + u"voxtera.dat\\notes.txt"), "mine");
  EXPECT_EQ(update::InstalledDataVersion(registry_), 1u);
  EXPECT_FALSE(LeftBehind());

  // Once the name is free, the next run installs the set.
  files_.RemoveDirectory(std::u16string(kInstallDir) + u"voxtera.dat");
  EXPECT_EQ(Run(), kInstalled) << Log();
  EXPECT_EQ(Installed(), Expected(DemoTables(), names_));
}

// A disk with room for the log but not for the new tables: the log says so.
TEST_F(UpdaterTest, AFullDiskIsNamedInTheLog) {
  InstallSet(files_, registry_, Reversed(ShippedTables()), publisher_.pub, 1);  // all change
  Serve();
  const auto oldSet = Installed();
  uint64_t used = 0;
  for (const std::u16string& path : files_.List()) used += files_.Get(path)->size();
  files_.SetCapacity(used + 2048);
  EXPECT_EQ(Run(), kFailed);
  std::string log = Log();
  EXPECT_NE(log.find("Failed: cannot stage"), std::string::npos) << log;
  EXPECT_NE(log.find(": the disk is full\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("The installed data were not changed"), std::string::npos) << log;
  EXPECT_EQ(Installed(), oldSet);
  EXPECT_FALSE(LeftBehind());
}

TEST_F(UpdaterTest, RedirectOnTheSameServerIsFollowed) {
  Serve();
  server_.Route("/zorvex/update.xml", {Reply::Redirect, "", 302, "/zorvex/moved/update.xml"});
  server_.Route("/zorvex/moved/update.xml", {Reply::Body, site_["update.xml"]});
  EXPECT_EQ(Run(), kInstalled) << Log();
  EXPECT_EQ(Installed(), Expected(DemoTables(), names_));
}

TEST_F(UpdaterTest, LogIsWindows1250TextWithoutCredentials) {
  // A name the code page can write shows how the log encodes text; it is refused as a name.
  update::UpdateIndex index = Publisher::IndexOf(site_, 2);
  index.files[0].name = "\xC4\x8D\xC3\xA1rka.dat";  // "čárka.dat" in UTF-8
  site_["update.xml"] = publisher_.Sign(index);
  Serve();
  std::string base =
      "http://someone:hunter2@127.0.0.1:" + std::to_string(server_.port()) + "/zorvex";
  ASSERT_EQ(Run(base), kFailed);
  std::string log = Log();
  EXPECT_NE(log.find("file name \"\xE8\xE1rka.dat\" refused"), std::string::npos) << log;
  EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
  EXPECT_NE(log.find("Server: http://127.0.0.1:"), std::string::npos) << log;
}

// A server that answers every request, each after `delayMs` on the clock; a request whose
// time limit is shorter times out when its limit runs out.
class SlowServer : public platform::Http {
 public:
  SlowServer(const Site& site, platform::ManualClock& clock, uint32_t delayMs)
      : site_(site), clock_(clock), delayMs_(delayMs) {}
  platform::HttpResponse Get(std::string_view url, const platform::HttpLimits& limits) override {
    platform::HttpResponse r;
    asked.push_back({clock_.Now(), limits.totalTimeoutMs});
    if (limits.totalTimeoutMs < delayMs_) {
      clock_.SleepMs(limits.totalTimeoutMs);
      r.error = platform::HttpError::TimedOut;
      r.detail = "time-out";
      return r;
    }
    clock_.SleepMs(delayMs_);
    const std::string& body = site_.at(std::string(url.substr(url.rfind('/') + 1)));
    r.status = 200;
    r.body.assign(body.begin(), body.end());
    return r;
  }
  struct Request {
    platform::FileTime at;
    uint32_t limitMs;
  };
  std::vector<Request> asked;

 private:
  const Site& site_;
  platform::ManualClock& clock_;
  uint32_t delayMs_;
};

// One deadline bounds the whole update, not each request: every request is given only what is
// left of it, and the run ends, saying why, once it is spent.
TEST_F(UpdaterTest, OneDeadlineBoundsTheWholeUpdate) {
  struct Case {
    uint32_t deadlineSetting;  // 0: not set
    uint32_t delayMs;          // each answer's time
    int code;
    uint32_t seconds;  // the deadline in force
  } cases[] = {
      {0, 50'000, kFailed, 180},          // the default: 3 minutes
      {600, 50'000, kInstalled, 600},     // 8 requests of 50 s fit in 10 minutes
      {5, 3'000, kFailed, 10},            // never less than 10 s
      {100'000, 500'000, kFailed, 3600},  // never more than an hour
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("deadline setting " + std::to_string(c.deadlineSetting));
    platform::MemoryFileSystem files;
    platform::MemoryRegistry registry;
    InstallSet(files, registry, ShippedTables(), publisher_.pub, 1);
    if (c.deadlineSetting) {
      platform::RegKey::Create(registry, platform::Hive::CurrentUser, update::kUpdateKey)
          ->WriteDword(update::kDeadlineValue, c.deadlineSetting);
    }
    platform::ManualClock clock;
    const platform::FileTime start = clock.Now();
    const platform::FileTime deadline = start + platform::MsToFileTime(c.seconds * 1000LL);
    SlowServer slow(site_, clock, c.delayMs);
    int code = update::RunUpdate({files, registry, clock, slow}, PageArgs("http://server/zorvex"));
    std::string log = ReadString(files, kLogPath);
    EXPECT_EQ(code, c.code) << log;
    EXPECT_LE(clock.Now(), deadline);
    for (const auto& request : slow.asked) {
      EXPECT_LE(request.at + platform::MsToFileTime(request.limitMs), deadline);
    }
    if (c.code == kFailed) {
      EXPECT_NE(log.find("did not finish within its time limit of " + std::to_string(c.seconds) +
                         " seconds (registry value \"Deadline\" under HKCU\\Software\\Orvane\\"
                         "Zorvex\\Update)"),
                std::string::npos)
          << log;
      EXPECT_NE(log.find("The installed data were not changed"), std::string::npos) << log;
      EXPECT_EQ(InstalledTables(files, names_), Expected(ShippedTables(), names_));
    }
  }
}

// --- Hostile servers ---------------------------------------------------------------------

struct Hostile {
  UpdaterTest* t;
  // Re-signs the site's index with the publisher's key after changing it.
  void Resign(const std::function<void(update::UpdateIndex&)>& change) {
    update::UpdateIndex index = Publisher::IndexOf(t->site_, 2);
    change(index);
    t->site_["update.xml"] = t->publisher_.Sign(index);
  }
};

struct HostileCase {
  const char* name;
  std::function<void(UpdaterTest&, Hostile&)> arrange;  // runs before the site is served
  std::function<void(UpdaterTest&)> misbehave;          // runs after: overrides routes
  std::string logLine;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileServerTest : public UpdaterTest, public ::testing::WithParamInterface<HostileCase> {};

const HostileCase kHostileCases[] = {
    {"TruncatedFile", nullptr,
     [](UpdaterTest& t) {
       t.server_.Route("/zorvex/globalink.dat", {Reply::CutShort, t.site_["globalink.dat"]});
     },
     "Failed: globalink.dat: the download was cut short"},
    {"WrongHash", [](UpdaterTest& t, Hostile&) { t.site_["nordvox.dat"][5] ^= 0x01; }, nullptr,
     "Failed: nordvox.dat: wrong hash: its SHA-256 differs from the index"},
    {"WrongSize", [](UpdaterTest& t, Hostile&) { t.site_["orbitel.dat"].pop_back(); }, nullptr,
     "Failed: orbitel.dat: wrong size: 322 bytes received, the index announces 323"},
    {"HugeFile", nullptr,
     [](UpdaterTest& t) { t.server_.Route("/zorvex/voxtera.dat", {Reply::Endless}); },
     "Failed: voxtera.dat: larger than the 293 bytes the index announces"},
    {"HugeFileAnnounced",
     [](UpdaterTest&, Hostile& h) {
       h.Resign([](update::UpdateIndex& i) { i.files[0].size = 50'000'000; });
     },
     nullptr, "Failed: country.dat: the index announces 50000000 bytes"},
    {"BadSignature",
     [](UpdaterTest& t, Hostile&) {
       std::string& index = t.site_["update.xml"];
       index.replace(index.find("version=\"2\""), 11, "version=\"9\"");
     },
     nullptr, "Failed: the signature of the index does not verify with the publisher's key"},
    {"IndexSignedWithAnotherKey",
     [](UpdaterTest& t, Hostile&) {
       Publisher other;
       t.site_ = other.Publish(DemoTables(), 2);
     },
     nullptr, "Failed: the index is signed with another key"},
    {"IndexWithoutSignature",
     [](UpdaterTest& t, Hostile&) {
       std::string& index = t.site_["update.xml"];
       index.erase(index.find("<!-- ed25519"));
     },
     nullptr, "Failed: the index carries no signature"},
    {"OlderVersionReplayed",
     [](UpdaterTest& t, Hostile&) { update::RecordDataVersion(t.registry_, 3); }, nullptr,
     "Failed: the server offers data version 2, older than the installed version 3"},
    {"RedirectToAnotherScheme", nullptr,
     [](UpdaterTest& t) {
       t.server_.Route("/zorvex/update.xml",
                       {Reply::Redirect, "", 302,
                        "ftp://127.0.0.1:" + std::to_string(t.server_.port()) + "/update.xml"});
     },
     "refused (another scheme, host or port)"},
    {"RedirectToHttpsOnTheSameHost", nullptr,
     [](UpdaterTest& t) {
       t.server_.Route("/zorvex/country.dat",
                       {Reply::Redirect, "", 302,
                        "https://127.0.0.1:" + std::to_string(t.server_.port()) + "/x"});
     },
     "Failed: country.dat: http://127.0.0.1:"},
    {"RedirectToAnotherHost", nullptr,
     [](UpdaterTest& t) {
       t.server_.Route("/zorvex/update.xml",
                       {Reply::Redirect, "", 302,
                        "http://localhost:" + std::to_string(t.server_.port()) + "/zorvex/x"});
     },
     "refused (another scheme, host or port)"},
    {"FileNameWithPathSeparator",
     [](UpdaterTest&, Hostile& h) {
       h.Resign([](update::UpdateIndex& i) { i.files[1].name = "..\\Windows\\evil.dat"; });
     },
     nullptr, "Failed: file name \"..\\Windows\\evil.dat\" refused: it contains a path separator"},
    {"FileNameWithSlash",
     [](UpdaterTest&, Hostile& h) {
       h.Resign([](update::UpdateIndex& i) { i.files[1].name = "sub/country.dat"; });
     },
     nullptr, "Failed: file name \"sub/country.dat\" refused: it contains a path separator"},
    {"FileNameWithDotDot",
     [](UpdaterTest&, Hostile& h) {
       h.Resign([](update::UpdateIndex& i) { i.files[1].name = "..dat"; });
     },
     nullptr, "Failed: file name \"..dat\" refused: it contains \"..\""},
    {"UsersOwnFile",
     [](UpdaterTest&, Hostile& h) {
       h.Resign([](update::UpdateIndex& i) { i.files[1].name = "profiles.dat"; });
     },
     nullptr, "refused: it names the user's own data"},
    {"TableThatDoesNotParse",
     [](UpdaterTest& t, Hostile&) {
       TableSet tables = DemoTables();
       tables["voxtera.dat"] = "44;08081570160;\r\n44;0123456789012345678901;\r\n";
       t.site_ = t.publisher_.Publish(tables, 2);
     },
     nullptr, "Failed: voxtera.dat: the table does not parse (line 2, error code 1)"},
    {"ProviderFileMissingFromTheSet",
     [](UpdaterTest& t, Hostile&) {
       TableSet tables = DemoTables();
       tables.erase("voxtera.dat");
       t.site_ = t.publisher_.Publish(tables, 2);
     },
     nullptr, "Failed: the set lacks voxtera.dat, the access numbers of provider 4"},
    {"FileMissingOnTheServer", nullptr,
     [](UpdaterTest& t) {
       t.server_.Route("/zorvex/providers.dat", {Reply::Status, "", 404});
     },
     "Failed: providers.dat: http://127.0.0.1:"},
    {"ErrorPageLongerThanTheFile", nullptr,
     [](UpdaterTest& t) {
       t.server_.Route("/zorvex/orbitel.dat",
                       {Reply::Status, "<html>" + std::string(4000, ' ') + "</html>", 404});
     },
     "/zorvex/orbitel.dat: the server answered HTTP 404"},
    {"ServerErrorWithAPage", nullptr,
     [](UpdaterTest& t) {
       t.server_.Route("/zorvex/update.xml", {Reply::Status, std::string(100'000, 'e'), 503});
     },
     "update.xml: the server answered HTTP 503"},
    {"ServerStalls",
     [](UpdaterTest& t, Hostile&) {
       auto key =
           platform::RegKey::Create(t.registry_, platform::Hive::CurrentUser, update::kUpdateKey);
       key->WriteDword(update::kTimeoutValue, 1);
     },
     [](UpdaterTest& t) {
       t.server_.Route("/zorvex/update.xml", {Reply::Stall, t.site_["update.xml"]});
     },
     "Failed: index: the server did not answer in time"},
};

TEST_P(HostileServerTest, LeavesTheInstalledTablesByteIdenticalAndExitsTwo) {
  const HostileCase& c = GetParam();
  Hostile hostile{this};
  if (c.arrange) c.arrange(*this, hostile);
  uint32_t versionBefore = update::InstalledDataVersion(registry_);
  auto before = Installed();
  Serve();
  if (c.misbehave) c.misbehave(*this);

  EXPECT_EQ(Run(), kFailed) << Log();
  EXPECT_NE(Log().find(c.logLine), std::string::npos) << "expected \"" << c.logLine << "\" in:\n"
                                                      << Log();
  EXPECT_NE(Log().find("The installed data were not changed"), std::string::npos);
  EXPECT_EQ(Installed(), before);
  EXPECT_EQ(Installed(), Expected(ShippedTables(), names_));
  EXPECT_EQ(update::InstalledDataVersion(registry_), versionBefore);
  EXPECT_FALSE(LeftBehind());
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileServerTest, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdaterTest, UnreachableServerExitsTwo) {
  ASSERT_EQ(Run("http://127.0.0.1:1/zorvex"), kFailed);
  EXPECT_NE(Log().find("Failed: index: cannot reach the server"), std::string::npos) << Log();
  EXPECT_EQ(Installed(), Expected(ShippedTables(), names_));
}

}  // namespace
}  // namespace zorvex::test
