// The AT modem: the answers a modem daemon's phonesim driver needs to bring a modem up and
// register it, a call's life through ATD, +CLCC and the hang-up, what the network reports
// unasked, and the record of commands and tones.
#include "device/phone/at_modem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvex::phone {
namespace {

using platform::FileTime;
using platform::MsToFileTime;

constexpr FileTime kT0 = platform::ManualClock::kDefaultStart;
FileTime At(int64_t ms) { return kT0 + MsToFileTime(ms); }

std::string Framed(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "\r\n" + l + "\r\n";
  return out;
}

class AtModemTest : public ::testing::Test {
 protected:
  AtModemTest()
      : modem_(
            kT0, [this] { return percent_; }, [](const std::string&) {}) {}

  std::string Run(const std::string& line, int64_t ms = 0) { return modem_.Execute(line, At(ms)); }
  // The host's start-up: full functionality, registration reports with location.
  void BringUp() {
    Run("AT+CFUN=1");
    Run("AT+CREG=2");
  }

  uint32_t percent_ = 50;
  AtModem modem_;
};

// What the phonesim driver and oFono's atmodem drivers ask while bringing a modem up, and the
// answers that bring it online with a ready SIM, voice calls and a registration.
TEST_F(AtModemTest, AnswersWhatBringsAModemUp) {
  modem_.SetOperator(u"26201");
  struct Case {
    const char* command;
    std::vector<std::string> answer;  // information lines and the final result
  };
  const Case cases[] = {
      {"AT+CSCS=\"GSM\"", {"OK"}},
      {"AT+SIMSTATE?", {"+SIMSTATE: 1", "OK"}},
      {"AT+CPIN?", {"+CPIN: READY", "OK"}},
      {"AT+CIMI", {"001010123456789", "OK"}},
      {"AT+CGMI", {"Orvane", "OK"}},
      {"AT+VTD?", {"+VTD: 1", "OK"}},  // tones of 100 ms, not the drivers' 1 s default
      {"AT+CRSM=192,12258", {"+CRSM: 106,130", "OK"}},  // a SIM file it does not have
      {"AT+CREG=?", {"+CREG: (0-2)", "OK"}},
      {"AT+CREG?", {"+CREG: 0,0", "OK"}},  // radio off until +CFUN=1
      {"AT+CFUN=1", {"OK"}},
      {"AT+CREG=2", {"OK"}},
      {"AT+CREG?", {"+CREG: 2,1,\"0001\",\"0001\"", "OK"}},
      {"AT+COPS=3,2;+COPS?", {"+COPS: 0,2,\"26201\"", "OK"}},
      {"at+cops=3,0", {"OK"}},  // case does not matter
      {"AT+COPS?", {"+COPS: 0,0,\"Network 26201\"", "OK"}},
      {"AT+CLCC", {"OK"}},  // no call
      {"AT+CLIP=1;+CCWA=1", {"OK"}},
      {"AT+CFUN=7", {"+CME ERROR: 3"}},
      {"AT+VTS=1", {"+CME ERROR: 3"}},  // no call to send it on
      {"ATA", {"NO CARRIER"}},
      {"HELLO", {"ERROR"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.command), Framed(c.answer)) << c.command;
  EXPECT_EQ(Run(""), "");
}

// A voice call: dialing until the connect delay has passed, then active, and gone after the
// hang-up; the number travels as the network shows it (digits with type 145 for "+").
TEST_F(AtModemTest, CallIsDialingThenActiveThenGoneAfterHangUp) {
  modem_.SetOperator(u"26201");
  BringUp();
  EXPECT_EQ(Run("ATD+12125550199;", 0), Framed({"OK"}));
  EXPECT_EQ(Run("AT+CLCC", 1499), Framed({"+CLCC: 1,0,2,0,0,\"12125550199\",145", "OK"}));
  EXPECT_EQ(Run("AT+CLCC", 1500), Framed({"+CLCC: 1,0,0,0,0,\"12125550199\",145", "OK"}));
  EXPECT_EQ(Run("ATD123;", 1600), Framed({"NO CARRIER"}));  // one call at a time
  EXPECT_EQ(Run("AT+CHUP", 2000), Framed({"OK"}));
  EXPECT_EQ(Run("AT+CLCC", 2001), Framed({"OK"}));
  EXPECT_EQ(modem_.Unsolicited(At(2002)), "");  // the host ended it: nothing to report

  // Released by its id.
  EXPECT_EQ(Run("ATD03023125101;", 3000), Framed({"OK"}));
  EXPECT_EQ(Run("AT+CLCC", 3001), Framed({"+CLCC: 1,0,2,0,0,\"03023125101\",129", "OK"}));
  EXPECT_EQ(Run("AT+CHLD=11", 3002), Framed({"OK"}));
  EXPECT_EQ(Run("AT+CLCC", 3003), Framed({"OK"}));
}

// What stops a dial: no network, a network that bars calls, a data call; and a call that
// never connects ends with an unasked "NO CARRIER", which makes the host look at the list.
TEST_F(AtModemTest, DialsThatFailAndACallThatNeverConnects) {
  BringUp();
  EXPECT_EQ(Run("ATD5550100;"), Framed({"NO CARRIER"}));  // not registered
  modem_.SetOperator(u"26201");
  EXPECT_EQ(Run("ATD5550100"), Framed({"NO CARRIER"}));  // no ";": a data call
  modem_.SetRefuseCalls(true);
  EXPECT_EQ(Run("ATD5550100;"), Framed({"NO CARRIER"}));
  modem_.SetRefuseCalls(false);

  modem_.Unsolicited(At(0));
  percent_ = 0;
  modem_.Configure({500, 100});
  EXPECT_EQ(Run("ATD5550100;", 10), Framed({"OK"}));
  ASSERT_TRUE(modem_.NextEvent());
  EXPECT_EQ(*modem_.NextEvent(), At(510));
  EXPECT_EQ(modem_.Unsolicited(At(509)), "");
  EXPECT_EQ(modem_.Unsolicited(At(510)), Framed({"NO CARRIER"}));
  EXPECT_EQ(Run("AT+CLCC", 511), Framed({"OK"}));
}

// A change of operator is reported as the registration mode asks (none before +CREG=1),
// so that the host reads the operator again; no operator is "not registered".
TEST_F(AtModemTest, OperatorChangesAreReportedAsRegistration) {
  Run("AT+CFUN=1");
  modem_.SetOperator(u"26201");
  EXPECT_EQ(modem_.Unsolicited(At(0)), "");  // +CREG=0: no reports
  Run("AT+CREG=2");
  EXPECT_TRUE(modem_.SetOperator(u"23415"));
  EXPECT_EQ(modem_.Unsolicited(At(1)), Framed({"+CREG: 1,\"0001\",\"0001\""}));
  EXPECT_EQ(Run("AT+COPS=3,2;+COPS?"), Framed({"+COPS: 0,2,\"23415\"", "OK"}));
  EXPECT_TRUE(modem_.SetOperator(u""));
  EXPECT_EQ(modem_.Unsolicited(At(2)), Framed({"+CREG: 0"}));
  EXPECT_EQ(Run("AT+COPS?"), Framed({"+COPS: 0", "OK"}));
  Run("AT+CREG=1");
  EXPECT_TRUE(modem_.SetOperator(u"310260"));
  EXPECT_EQ(modem_.Unsolicited(At(3)), Framed({"+CREG: 1"}));
  EXPECT_FALSE(modem_.SetOperator(u"2620"));
  EXPECT_EQ(modem_.Operator(), u"310260");
}

// The record holds every command line with its time, and every tone by itself, in order.
TEST_F(AtModemTest, RecordKeepsCommandsAndEachToneWithItsTime) {
  modem_.SetOperator(u"26201");
  BringUp();
  Run("ATD03023125101;", 100);
  Run("AT+CLCC", 1600);
  EXPECT_EQ(Run("AT+VTS=1;+VTS=2;+VTS=#", 5600), Framed({"OK"}));
  EXPECT_EQ(Run("AT+VTS=\"4\"", 9700), Framed({"OK"}));
  EXPECT_EQ(Run("AT+VTS=12", 9800), Framed({"+CME ERROR: 3"}));

  std::vector<std::pair<uint64_t, std::string>> record;
  for (const auto& e : modem_.Record()) record.emplace_back(e.ms, e.text);
  std::vector<std::pair<uint64_t, std::string>> expected{
      {0, "AT+CFUN=1"},  {0, "AT+CREG=2"}, {100, "ATD03023125101;"},
      {1600, "AT+CLCC"}, {5600, "tone 1"}, {5600, "tone 2"},
      {5600, "tone #"},  {9700, "tone 4"}, {9800, "tone 12"}};
  EXPECT_EQ(record, expected);
  EXPECT_EQ(modem_.RecordDropped(), 0u);
}

}  // namespace
}  // namespace zorvex::phone
