// Calling-card calls with the real programs on a temporary device, where the watcher's speed
// and the call log's clean-up are the point: many card calls in a row on a phone that connects
// at once, a call dialed just after a card call ended on a huge call log, and what the device's
// files hold during and after a card call. Each runs over both phones: the simulated radio,
// and oFono (the real ofonod on the device's private bus, the AT modem).
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "core/registry_schema.h"
#include "platform/base/device.h"
#include "platform/base/text.h"
#include "platform/calllog/sqlite_calllog.h"
#include "platform/phone/phone_client.h"
#include "platform/process/process.h"
#include "platform/registry/volatile_registry.h"
#include "platform/services/device_services.h"
#include "tests/support/device_process_test.h"
#include "tests/support/phone_backends.h"

namespace zorvex {
namespace {

namespace fs = std::filesystem;
using platform::CallState;

using test::DeviceProcessTest;
using test::kPackage;
using test::ReadAll;
using test::WaitFor;
constexpr const char* kAccess = "03023125101";
constexpr const char* kAccount = "123456";
constexpr const char* kPin = "83917264";
// An older call of the user's own, which no clean-up may touch.
constexpr const char* kUnrelated = "+441134960000";

// Whether the file holds the text as bytes or as UTF-16LE (the registry's strings).
bool Holds(const std::string& content, const std::string& text) {
  std::string wide = platform::Utf16ToBytes(platform::Utf8ToUtf16(text), false);
  return content.find(text) != std::string::npos || content.find(wide) != std::string::npos;
}

class CardCalls : public DeviceProcessTest,
                  public ::testing::WithParamInterface<test::PhoneBackendCase> {
 protected:
  CardCalls() : DeviceProcessTest("zorvex-cards") {}

  // A created and installed device with a call log holding the unrelated call and `filler`
  // further old entries; started, with a profile whose every call goes through the card
  // without asking. Returns the sequence of the card's international calls.
  void Provision(int filler) {
    MustRun("zorvex-device", GetParam().create);
    MustRun("zorvex-device", {"install", kPackage.string()});
    FillCallLog(filler);
    MustRun("zorvex-device", {"start"});
    started_ = true;
    sequence_ =
        Single("zorvex-data", {"sequence", "encode", "access", "wait:2", "account", "pin", "dest"});
    MustRun("zorvex-data", {"profiles", "add", "--name", "Travel", "--account", kAccount,
                            "--provider", "1", "--home-country", "276", "--pin", kPin});
    MustRun("zorvex-data",
            {"cards", "set", "--provider", "1", "--location", "49", "--home", "49", "--kind",
             "international", "--access", kAccess, "--sequence", sequence_});
    MustRun("zorvex-data", {"publish", "--enable", "1", "--location", "276"});
    MustRun("zorvex-device",
            {"reg", "set", "HKCU\\Software\\Orvane\\Zorvex", "PhoneSettings", "--dword", "2"});
  }
  void FillCallLog(int filler) {
    auto volume = platform::Device(root_).PimVolume();
    std::string error;
    ASSERT_TRUE(platform::SqliteCallLog::CreateVolume(volume, &error)) << error;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(volume.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* add = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO records(db, flags, number, time) VALUES('clog.db', 5, ?, ?)",
                       -1, &add, nullptr);
    for (int i = 0; i <= filler; ++i) {
      std::string number = i == 0 ? kUnrelated : "+4930" + std::to_string(1000000 + i);
      sqlite3_bind_text(add, 1, number.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(add, 2, 130000000000000000LL + i);  // in 2012
      sqlite3_step(add);
      sqlite3_reset(add);
    }
    sqlite3_finalize(add);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  std::string Composed(const std::string& dialed) {
    return Single("zorvex-data",
                  {"compose", "--kind", "international", "--sequence", sequence_, "--access",
                   kAccess, "--account", kAccount, "--pin", kPin, "--dest", dialed});
  }
  // Dials as the user would and waits until the card call placed instead is up.
  void DialAndWaitForTheCardCall(const std::string& dialed, const std::string& composed) {
    MustRun("zorvex-device", {"phone", "dial", dialed});
    platform::PhoneClient phone{platform::Device(root_)};
    std::string seen;
    ASSERT_TRUE(WaitFor(
        std::chrono::seconds(60),
        [&] {
          auto s = phone.Status();
          if (!s || s->state != CallState::Talking) return false;
          seen =
              platform::Utf16ToUtf8(schema::Read(Registry(), schema::kCallerNumber).value_or(u""));
          // The talking call must be the card call, not the dialed one going straight through.
          return seen == composed && schema::ReadOr(Registry(), schema::kMyMade) == 2u;
        }))
        << "dialed " << dialed << ", talking to " << seen << "\n"
        << Logs();
  }
  // After the hang-up: the handshake is cleared and neither call is left in the log; the
  // user's own older calls are all there.
  void HangUpAndWaitForTheCleanUp(const std::string& dialed, const std::string& composed,
                                  size_t ownCalls) {
    MustRun("zorvex-device", {"phone", "hangup"});
    WaitForTheCleanUp(dialed, composed, ownCalls);
  }
  void WaitForTheCleanUp(const std::string& dialed, const std::string& composed, size_t ownCalls) {
    platform::SqliteCallLog callLog(platform::Device(root_).PimVolume());
    std::string leftOver;
    bool clean = WaitFor(std::chrono::seconds(60), [&] {
      leftOver.clear();
      if (schema::ReadOr(Registry(), schema::kMyMade) != 0) leftOver += "MyMade ";
      auto entries = callLog.List();
      if (!entries) return false;
      size_t own = 0;
      for (const auto& e : *entries) {
        auto number = platform::Utf16ToUtf8(e.number);
        if (number == dialed || number == composed || number.find(kAccess) != std::string::npos) {
          leftOver += "call-log:" + number + " ";
        } else {
          ++own;
        }
      }
      if (own != ownCalls) leftOver += "own calls: " + std::to_string(own) + " ";
      return leftOver.empty();
    });
    ASSERT_TRUE(clean) << "left over: " << leftOver << "\n" << Logs();
  }

  // The files below top (when they hold any of texts, as bytes or as UTF-16LE): each with what
  // it holds and how many bytes of it. Read as a person looking into the files would, with no
  // connection of this process open (an open and close would drop its locks).
  std::string Traces(const fs::path& top, const std::vector<std::string>& texts, size_t* bytes) {
    std::string found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(top, ec); it != fs::end(it); it.increment(ec)) {
      if (ec || !it->is_regular_file(ec)) continue;
      std::string content = ReadAll(it->path());
      for (const auto& text : texts) {
        std::string wide = platform::Utf16ToBytes(platform::Utf8ToUtf16(text), false);
        for (const std::string& form : {text, wide}) {
          for (size_t at = content.find(form); at != std::string::npos;
               at = content.find(form, at + 1)) {
            found += it->path().filename().string() + ":" + text + " ";
            *bytes += form.size();
          }
        }
      }
    }
    return found;
  }
  // The phone program's pid as its pid file says.
  int PhonePid() { return std::atoi(ReadAll(root_ / "run" / "phone.pid").c_str()); }

  std::string sequence_;
};

// Whether the process has ended (gone, or a zombie nobody has reaped yet).
bool Ended(int pid) {
  if (::kill(pid, 0) != 0) return true;
  std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  auto paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

// A phone that connects at once: the short "calling" state of every call is still seen, so
// each card call is recognised as the dialog's own and both of its entries go.
// Afterwards no file of the device or of its runtime store holds one of the dial strings or
// dialed numbers: not the registry's change journal, not a WAL.
TEST_P(CardCalls, TwentyInARowOnAPhoneThatConnectsAtOnceLeaveNoTrace) {
  ASSERT_NO_FATAL_FAILURE(Provision(0));
  MustRun("zorvex-device",
          {GetParam().callsVerb, "config", "--connect-ms", "0", "--failure-percent", "0"});
  std::vector<std::string> numbers;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE("call " + std::to_string(i + 1));
    std::string dialed = "+121255501" + std::to_string(10 + i);
    std::string composed = Composed(dialed);
    ASSERT_NO_FATAL_FAILURE(DialAndWaitForTheCardCall(dialed, composed));
    ASSERT_NO_FATAL_FAILURE(HangUpAndWaitForTheCleanUp(dialed, composed, 1));
    numbers.push_back(dialed);
    numbers.push_back(composed);
  }
  CloseRegistry();
  fs::path stateDir = platform::VolatileStateDir(root_, nullptr).value_or(fs::path());
  ASSERT_FALSE(stateDir.empty());
  // The watchers acknowledge what they have read a moment after reading it.
  std::string found;
  size_t bytes = 0;
  EXPECT_TRUE(WaitFor(std::chrono::seconds(30),
                      [&] {
                        bytes = 0;
                        found = Traces(root_, numbers, &bytes) + Traces(stateDir, numbers, &bytes);
                        return found.empty();
                      }))
      << bytes << " bytes of dial strings and dialed numbers: " << found;
}

// The phone program ended or killed while the services host runs, with a device tool run
// before it starts again, idle or during a card call: the next call still goes through the
// card, and the clean-up that was due when the phone went runs once it is back.
TEST_P(CardCalls, ThePhoneRestartedUnderTheServiceNeverLetsACallPastTheCard) {
  ASSERT_NO_FATAL_FAILURE(Provision(0));
  struct Round {
    const char* name;
    int signal;
    bool inCall;
  };
  const Round rounds[] = {{"ended while idle", SIGTERM, false},
                          {"killed during a card call", SIGKILL, true},
                          {"killed while idle", SIGKILL, false},
                          {"ended during a card call", SIGTERM, true}};
  int n = 0;
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.name);
    // On oFono a call lives in the modem and outlasts the phone program, which only follows it
    // again after its restart: the rounds during a call are the radio's.
    if (r.inCall && GetParam().callsVerb == "modem") continue;
    std::string dialed = "+12125550" + std::to_string(140 + n++), composed = Composed(dialed);
    if (r.inCall) {
      ASSERT_NO_FATAL_FAILURE(DialAndWaitForTheCardCall(dialed, composed));
    }
    CloseRegistry();  // only the device's programs hold the registry now
    int pid = PhonePid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, r.signal), 0);
    ASSERT_TRUE(WaitFor(std::chrono::seconds(30), [&] { return Ended(pid); }));
    if (r.signal == SIGKILL) {
      auto [code, output] =
          Tool("zorvex-device", {"reg", "query", "HKCU\\Software\\Orvane\\Zorvex", "MyMade"});
      EXPECT_EQ(code, 0) << output;
    }
    MustRun("zorvex-device", {"start"});
    ASSERT_NE(PhonePid(), pid);
    if (r.inCall) {
      ASSERT_NO_FATAL_FAILURE(WaitForTheCleanUp(dialed, composed, 1));
    }
    std::string next = "+12125550" + std::to_string(140 + n++), composedNext = Composed(next);
    ASSERT_NO_FATAL_FAILURE(DialAndWaitForTheCardCall(next, composedNext));
    ASSERT_NO_FATAL_FAILURE(HangUpAndWaitForTheCleanUp(next, composedNext, 1));
  }
}

// The clean-up walks 100 000 entries while the watcher waits for it; a call dialed a second
// after the card call ended must still be taken over.
TEST_P(CardCalls, ACallDialedJustAfterTheCleanUpOfAHugeLogIsTakenOver) {
  constexpr int kFiller = 100'000;
  ASSERT_NO_FATAL_FAILURE(Provision(kFiller));
  std::string first = "+12125550199", second = "+12125550188";
  std::string composedFirst = Composed(first), composedSecond = Composed(second);
  ASSERT_NO_FATAL_FAILURE(DialAndWaitForTheCardCall(first, composedFirst));
  MustRun("zorvex-device", {"phone", "hangup"});
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the user dials again a second later
  ASSERT_NO_FATAL_FAILURE(DialAndWaitForTheCardCall(second, composedSecond));
  ASSERT_NO_FATAL_FAILURE(HangUpAndWaitForTheCleanUp(second, composedSecond, kFiller + 1));
}

// Another process holds registry.db's write lock from before the dial (a writer in a second
// connection, BEGIN IMMEDIATE) for three seconds, longer than the dialed call takes to
// connect; the ask bit is off. The service's writes wait for the lock, but the dialed call is
// ended before it connects, and the card call follows once the lock is gone.
TEST_P(CardCalls, ALockOnTheRegistryDelaysTheCardCallButNeverLetsTheDialedCallConnect) {
  ASSERT_NO_FATAL_FAILURE(Provision(0));
  std::string dialed = "+12125550166", composed = Composed(dialed);
  const fs::path said = dir_ / "locker.out";
  std::string error;
  auto locker =
      platform::SpawnHostProgram("/usr/bin/env",
                                 {"python3", "-c",
                                  "import sqlite3, sys, time\n"
                                  "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                  "c.execute('BEGIN IMMEDIATE')\n"
                                  "print('locked', flush=True)\n"
                                  "time.sleep(3)\n"
                                  "c.execute('ROLLBACK')\n",
                                  platform::Device(root_).RegistryDb().string()},
                                 {}, said, &error);
  ASSERT_TRUE(locker) << error;
  ASSERT_TRUE(WaitFor(std::chrono::seconds(30), [&] {
    return ReadAll(said).find("locked") != std::string::npos;
  })) << ReadAll(said);

  MustRun("zorvex-device", {"phone", "dial", dialed});
  platform::PhoneClient phone{platform::Device(root_)};
  bool dialedConnected = false;
  ASSERT_TRUE(WaitFor(std::chrono::seconds(60), [&] {
    auto s = phone.Status();
    if (!s || s->state != CallState::Talking) return false;
    if (s->number == platform::Utf8ToUtf16(dialed)) dialedConnected = true;
    return s->number == platform::Utf8ToUtf16(kAccess);
  })) << Logs();
  EXPECT_FALSE(dialedConnected) << "the dialed call connected without the card";
  EXPECT_EQ(locker->Wait(30000), platform::WaitResult::Exited);
  ASSERT_NO_FATAL_FAILURE(HangUpAndWaitForTheCleanUp(dialed, composed, 1));
}

// During a card call no file another user could read holds the PIN or the dial string; after
// its clean-up no file of the device does, the WAL files included.
TEST_P(CardCalls, ThePinIsInNoFileOfTheDeviceAfterTheCleanUp) {
  ASSERT_NO_FATAL_FAILURE(Provision(0));
  std::string dialed = "+12125550177", composed = Composed(dialed);
  std::string stateDir = platform::VolatileStateDir(root_, nullptr).value_or(fs::path()).string();
  auto scan = [&](const fs::path& top, bool othersOnly) {
    std::string found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(top, ec); it != fs::end(it); it.increment(ec)) {
      if (ec || !it->is_regular_file(ec)) continue;
      struct stat st;
      if (::stat(it->path().c_str(), &st) != 0) continue;
      if (othersOnly && (st.st_mode & 044) == 0) continue;
      std::string content = ReadAll(it->path());
      if (Holds(content, kPin) || Holds(content, composed)) found += it->path().string() + " ";
    }
    return found;
  };
  ASSERT_NO_FATAL_FAILURE(DialAndWaitForTheCardCall(dialed, composed));
  CloseRegistry();
  EXPECT_EQ(scan(root_, true), "") << "readable by others during the call";
  EXPECT_EQ(scan(stateDir, true), "") << "readable by others during the call";
  ASSERT_NO_FATAL_FAILURE(HangUpAndWaitForTheCleanUp(dialed, composed, 1));
  CloseRegistry();
  // The clean-up of the card call's entry runs on a worker after the handshake is cleared.
  std::string left;
  EXPECT_TRUE(
      WaitFor(std::chrono::seconds(30), [&] { return (left = scan(root_, false)).empty(); }))
      << "after the clean-up: " << left;
}

INSTANTIATE_TEST_SUITE_P(Backends, CardCalls, ::testing::ValuesIn(test::PhoneBackends()),
                         test::BackendName);

}  // namespace
}  // namespace zorvex
