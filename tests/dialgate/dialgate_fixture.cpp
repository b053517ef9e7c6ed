/*
 * Builds the in-memory device each Dialgate test runs on, and gives tests ways to drive and
 * inspect the dialog. The constructor wires the fakes into env, writes the install directory and
 * the scrambled tables, adds three profiles and two card settings records, and records every
 * MyMade write. Run queues scripted steps on the window manager's idle handler and starts
 * Dialgate; the steps use Dialog, Item and the State-based readers on the live dialog, while
 * TableReads and UseNumber report what a run did.
 */
#include "tests/dialgate/dialgate_fixture.h"

#include "platform/base/text.h"
#include "tests/support/table_fixture.h"

namespace zorvex::dialgate {

namespace {

using namespace platform::ui;

constexpr std::u16string_view kDir = u"\\Program Files\\Orvane\\Zorvex\\";
constexpr std::u16string_view kTitle = u"Orvane Zorvex";

}  // namespace

// Marks dialogShown when a changed window is a visible dialog that is not a message box;
// destruction notices, and changes before Attach has given the window manager, are skipped.
void WatchingRenderer::WindowChanged(Hwnd hwnd, Change change) {
  if (!wm_ || change == Change::kDestroyed) return;
  const Window* w = wm_->Find(hwnd);
  if (w && w->IsDialog() && !w->dialog->isMessageBox && w->Visible()) *dialogShown_ = true;
}

// env holds pointers to the fakes, which are members of this same fixture.
DialgateTest::DialgateTest() {
  env.registry = &reg;
  env.clock = &clock;
  env.files = &files;
  env.secrets = &secrets;
  env.phone = &phone;
  env.telephony = &telephony;
  telephony.devices = {{u"Cellular Line"}};

  schema::Write(reg, schema::kInstallDir, kDir);
  // Rows are semicolon-separated with CRLF line ends; country rows are id;name;code, e.g.
  // 826;United Kingdom;44, matching kUnitedKingdom.
  PutTable(u"country.dat",
           "826;United Kingdom;44\r\n250;France;33\r\n276;Germany;49\r\n840;United States;1\r\n");
  PutTable(u"providers.dat", "23415;44;\r\n20801;33;\r\n");
  // The manufacturers table names the file stems globalink and orbitel, whose tables follow.
  PutTable(u"manufacturers.dat",
           "1;globalink;GlobaLink World Card\r\n2;orbitel;Orbitel Prepaid\r\n");
  PutTable(u"globalink.dat",
           "44;08081570101; (toll free)\r\n44;02079460101;\r\n33;0199000101; (Paris)\r\n");
  PutTable(u"orbitel.dat", "44;07700900120; (mobile)\r\n44;02079460120;\r\n33;0639980120;\r\n");

  profiles.Load(files, Path(kProfilesFile));
  struct Profile {
    std::u16string_view name, account, pin;
    uint32_t provider, homeId, homeCode;
  };
  // The header's kTravelCard, kBusiness and kAlpha (0, 1, 2) assume profiles are added in this
  // order.
  for (const Profile& p : {Profile{u"Travel card", u"5550001", u"8642", 1, kUnitedKingdom, 44},
                           Profile{u"Business", u"7770002", u"1357", 2, kUnitedKingdom, 44},
                           Profile{u"Alpha", u"3330003", u"2468", 1, kFrance, 33}}) {
    ProfileRecord& r = *profiles.Get(profiles.Add());
    r.name.Assign(p.name);
    r.accountNumber.Assign(p.account);
    // SetPin goes through the secrets store; a false return fails the test but the loop goes on.
    EXPECT_TRUE(SetPin(r, p.pin, secrets));
    r.providerId = p.provider;
    r.homeCountryId = p.homeId;
    r.homeCountryCode = p.homeCode;
  }
  cardSettings.Load(files, Path(kCardSettingsFile));
  // The GlobaLink (provider 1) record keyed by 33 and 44 gets international and local access
  // numbers and the international dial sequence.
  CardSettingsRecord& fromFrance = cardSettings.FindOrCreate(1, 33, 44);
  SetAccessNumber(fromFrance, CallKind::International, u"0800999");
  SetSequence(fromFrance, CallKind::International, kFranceSequence);
  SetAccessNumber(fromFrance, CallKind::Local, u"0800111");
  // Sorts before Orbitel's own numbers in the keypad's sorted list.
  SetAccessNumber(cardSettings.FindOrCreate(2, 44, 44), CallKind::Local, u"0101000");

  // Keeps every MyMade value as it is written, so a test sees each write and not only the last;
  // Run clears the list.
  reg.OnChange([this](platform::Hive, const std::u16string&, const std::u16string& name) {
    if (name == schema::kMyMade.name) myMade.push_back(schema::ReadOr(reg, schema::kMyMade));
  });
  // Every message box is answered IDOK at once, since the renderer fails rather than wait for
  // input.
  wm.SetMessageBoxHandler([](const MessageBoxRecord&) { return IDOK; });
}

// kDir ends in a backslash, so "country.dat" gives "\Program Files\Orvane\Zorvex\country.dat".
std::u16string DialgateTest::Path(std::u16string_view name) const {
  return std::u16string(kDir) + std::u16string(name);
}

void DialgateTest::PutTable(std::u16string_view name, std::string_view text) {
  files.Put(Path(name), test::Scrambled(text));
}

// Select comes before Save so the selected index is written with profiles.dat; ASSERT in a void
// helper only returns from the helper.
void DialgateTest::SaveStores(size_t selected) {
  profiles.Select(selected);
  ASSERT_TRUE(profiles.Save(secrets));
  ASSERT_TRUE(cardSettings.Save());
}

// Uses fresh ReferenceTables; any outcome other than Published fails the test.
void DialgateTest::Publish(uint32_t locationId, std::u16string_view locationName, size_t selected) {
  profiles.Select(selected);
  ReferenceTables tables;
  PublishResult result = PublishSettings(env, profiles, cardSettings, tables, true,
                                         ChosenLocation{locationId, std::u16string(locationName)});
  ASSERT_EQ(result.outcome, PublishResult::Outcome::Published);
}

void DialgateTest::SetPhoneSettings(uint32_t bits) {
  schema::Write(reg, schema::kPhoneSettings, bits);
}

void DialgateTest::SetCurrentLocation(uint32_t id) {
  schema::Write(reg, schema::kCurrentLocation, id);
}

// The order keeps the counters to this run: hang up, install the script, take the read baseline,
// clear myMade, then run.
intptr_t DialgateTest::Run(Build build, std::u16string_view commandLine, std::deque<Step> steps) {
  phone.HangUp();  // a call left from an earlier run would keep the line busy
  Script(std::move(steps));
  readsAtStart_ = files.TotalReads();
  myMade.clear();
  return RunDialgate(env, wm, build, commandLine);
}

// The shared queue outlives this call; each idle moment runs one step, and the handler returns
// false once the queue is empty.
void DialgateTest::Script(std::deque<Step> steps) {
  auto left = std::make_shared<std::deque<Step>>(std::move(steps));
  wm.SetIdleHandler([left] {
    if (left->empty()) return false;
    Step step = std::move(left->front());
    left->pop_front();
    step();
    return true;
  });
}

// Finds the top-level dialog titled "Orvane Zorvex" that has not ended; gives kNoWindow when there
// is none, e.g. after it closed.
Hwnd DialgateTest::Dialog() {
  for (Hwnd h : wm.TopLevelWindows()) {
    const Window* w = wm.Find(h);
    if (w && w->text == kTitle && w->IsDialog() && !w->dialog->ended) return h;
  }
  return kNoWindow;
}

Hwnd DialgateTest::Item(int id) { return wm.GetDlgItem(Dialog(), id); }

// Throws logic_error naming the id when the control is absent, so Text, Items and the other
// readers stop inside a step.
const Window& DialgateTest::State(int id) {
  const Window* w = wm.Find(Item(id));
  if (!w) throw std::logic_error("no control " + std::to_string(id));
  return *w;
}

std::u16string DialgateTest::Text(int id) { return State(id).text; }

std::vector<std::u16string> DialgateTest::Items(int id) {
  std::vector<std::u16string> out;
  for (const auto& item : State(id).list.items) out.push_back(item.text);
  return out;
}

std::vector<intptr_t> DialgateTest::ItemData(int id) {
  std::vector<intptr_t> out;
  for (const auto& item : State(id).list.items) out.push_back(item.data);
  return out;
}

int DialgateTest::Selection(int id) { return State(id).list.selection; }
bool DialgateTest::Checked(int id) { return State(id).check == BST_CHECKED; }
bool DialgateTest::Visible(int id) { return State(id).Visible(); }
bool DialgateTest::Enabled(int id) { return State(id).Enabled(); }

// Requires the stored value to be in protected form, then unprotects it with the same secrets
// store.
std::optional<std::u16string> DialgateTest::UseNumber() {
  auto stored = schema::Read(reg, schema::kUseNumber);
  if (!stored) return std::nullopt;
  EXPECT_TRUE(platform::IsProtected(*stored)) << "UseNumber stored in plain text";
  return secrets.Unprotect(*stored);
}

// Counted against the baseline Run takes.
int DialgateTest::TableReads() const { return files.TotalReads() - readsAtStart_; }

}  // namespace zorvex::dialgate
