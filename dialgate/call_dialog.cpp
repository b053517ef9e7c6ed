#include "dialgate/call_dialog.h"

#include "core/dialing.h"
#include "core/gather_files.h"
#include "core/registry_schema.h"
#include "dialgate/place_call.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"

namespace zorvex::dialgate {

namespace {

using namespace platform::ui;
using platform::TypeCheck;
namespace res = resources::dialgate;

constexpr uint32_t kAskOffWaitMs = 100;
constexpr std::u16string_view kEnterAccessNumber = u"Enter the access number !";
constexpr std::u16string_view kCannotRecordCall =
    u"The call was not placed: the phone settings cannot be written. Please try again.";
constexpr std::u16string_view kUnknownDestination =
    u"The country of the dialed number cannot be found out. Please check the kind of call.";
constexpr std::u16string_view kPhoneRefused = u"The call was not placed: ";
constexpr std::u16string_view kPhoneGaveNoReason = u"the phone refused it.";
// Full screen with a Done button and the input panel down.
constexpr uint32_t kShellDialogFlags =
    SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;

}  // namespace

CallDialog::CallDialog(const platform::Env& env, WindowManager& wm, Build build,
                       std::u16string number)
    : env_(env), wm_(wm), build_(build), number_(std::move(number)) {}

CallDialog::~CallDialog() { DeleteLabelFont(); }

void CallDialog::Initialise(Hwnd dialog) {
  dialog_ = dialog;
  controls_ =
      build_ == Build::Touch ? MakeTouchControls(wm_, dialog) : MakeKeypadControls(wm_, dialog);
  currentProfile_ = nullptr;
  wm_.CreateMenuBar(dialog, ResourcesOf(build_).menu);
  wm_.InitDialog(dialog, kShellDialogFlags);

  platform::Registry& reg = *env_.registry;
  uint32_t phoneSettings = schema::ReadOr(reg, schema::kPhoneSettings, TypeCheck::Strict);
  ask_ = (phoneSettings & schema::kAskBeforeDialing) != 0;
  restricted_ = (phoneSettings & schema::kAllCallsUseCard) == 0;
  currentLocation_ = schema::ReadOr(reg, schema::kCurrentLocation, TypeCheck::Strict);

  ReadPublishedStart();
  if (currentLocation_ == 0 || locationCode_ == 0 || homeCode_ == 0) FullFill();

  Destination destination = ClassifyDialedNumber(number_, homeCode_, tables_.countries, [this] {
    tables_.EnsureCountries(*env_.files, *env_.registry);
    // A table the full fill read only in part cannot tell the number's country either.
    if (tables_.countriesError) throw *tables_.countriesError;
  });
  destinationCode_ = destination.code;
  destinationKnown_ = destination.known();
  CallKindChoice choice = ChooseCallKind(homeCode_, locationCode_, destination);
  bool domestic = choice.kind == CallKind::Local;
  if (restricted_ && choice.label == CallLabel::Local) {
    // Only calls abroad or while travelling go through the card: dial as the user did.
    PlaceAndEnd(number_);
    return;
  }
  controls_->SetCallType(choice, DomesticLabel(homeCode_, locationCode_));
  if (!dataFilesMode_) ReadPublishedAccessNumber(domestic);
  if (dataFilesMode_) RefreshAccessNumbers();

  // Without a known destination the kind of call is a guess: the user is asked, and told why.
  if (ask_ || !destinationKnown_) {
    if (build_ == Build::Keypad) MakeLabelFont();
    wm_.SetForegroundWindow(dialog);
    wm_.SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    if (!destinationKnown_) {
      wm_.PostTask(dialog,
                   [this, error = *destination.tableError] { ShowUnknownDestination(error); });
    }
    return;
  }
  env_.clock->SleepMs(kAskOffWaitMs);
  Talk();
  SendCancel();  // whatever Talk did, the dialog ends
}

// "Name", then (when it is there) "CountryName" with "CountryCode", and "HomeCountryCode".
void CallDialog::ReadPublishedStart() {
  auto key = schema::OpenKey(*env_.registry, schema::kDefaultsKey);
  if (!key) return;
  auto name = key->ReadString(schema::kName.name, schema::kName.readChars, TypeCheck::Strict);
  if (!name) return;
  controls_->ShowProfileName(*name);
  auto country =
      key->ReadString(schema::kCountryName.name, schema::kCountryName.readChars, TypeCheck::Strict);
  if (country) {
    locationCode_ = key->ReadDword(schema::kCountryCode.name, TypeCheck::Strict).value_or(0);
    if (locationCode_ != 0 && currentLocation_ != 0) {
      controls_->Select(ListRole::Location,
                        controls_->Add(ListRole::Location, *country, currentLocation_));
    }
  }
  homeCode_ = key->ReadDword(schema::kHomeCountryCode.name, TypeCheck::Strict).value_or(0);
}

// The published access number of the kind of call; without it, or without "Length", the
// published values are incomplete and the data files take over.
void CallDialog::ReadPublishedAccessNumber(bool domestic) {
  const schema::KeyDef& kindKey = schema::CallKindKeyOf(domestic ? 1 : 0);
  auto key = schema::OpenKey(*env_.registry, kindKey);
  std::optional<std::u16string> access;
  std::optional<uint32_t> length;
  if (key) {
    access = key->ReadString(schema::kAccessNumber.name, schema::kAccessNumber.readChars,
                             TypeCheck::Strict);
  }
  if (access) {
    controls_->ShowAccessNumber(*access);
    length = key->ReadDword(schema::kLength.name, TypeCheck::Strict);
    // With a dialing sequence the access number is part of it and cannot be changed here.
    if (length && *length != 0) controls_->EnableAccess(false);
  }
  if (!access || !length) FullFill();
}

void CallDialog::ChangeProfile() {
  int sel = controls_->Selection(ListRole::Profile);
  intptr_t index = sel < 0 ? 0xFFFF : controls_->ItemData(ListRole::Profile, sel);
  currentProfile_ = index < 0 ? nullptr : profiles_.Get(static_cast<size_t>(index));
  if (index >= 0) profiles_.Select(static_cast<size_t>(index));
  RefreshAccessNumbers();
}

void CallDialog::ChangeLocation() {
  int sel = controls_->Selection(ListRole::Location);
  if (sel < 0) return;
  intptr_t id = controls_->ItemData(ListRole::Location, sel);
  if (id <= 0) return;
  EnsureCountries();
  locationCode_ = CountryDialingCode(tables_.countries, static_cast<uint32_t>(id));
  uint32_t home = currentProfile_ ? currentProfile_->homeCountryCode : 0;
  std::optional<uint32_t> destination;
  if (destinationKnown_) destination = destinationCode_;
  controls_->SetCallType(ChooseCallKind(home, locationCode_, destination),
                         DomesticLabel(home, locationCode_));
  RefreshAccessNumbers();
}

void CallDialog::Talk() {
  CallKind kind = controls_->ChosenKind();
  // The location's code matters only to the data files; the published values already are
  // those of the current location, so composing from them opens no table.
  uint32_t code = dataFilesMode_ ? SelectedLocationCode() : 0;
  std::optional<DialValues> values;
  if (kind != CallKind::None) {
    values = dataFilesMode_ ? GatherFromDataFiles(currentProfile_, cardSettings_,
                                                  static_cast<uint16_t>(code), kind, *env_.secrets)
                            : GatherFromDefaults(*env_.registry, *env_.secrets, kind);
  }
  auto dial =
      ComposeDialString(kind, number_, values ? &*values : nullptr, controls_->AccessText());
  if (!dial) {
    ShowCannotCompose();
    return;
  }
  FilterDialString(dial->text);
  if (dial->noSequence) {
    if (dial->text.empty()) {
      wm_.MessageBox(dialog_, kEnterAccessNumber, u"", MB_OK);
      return;
    }
    // The menu command sends these digits into the call once the provider answers.
    std::u16string account, pin;
    if (currentProfile_ && values) account = values->accountNumber, pin = values->pin;
    StoreUseNumber(*env_.registry, *env_.secrets, number_, values->homeCode, account, pin);
  }
  PlaceAndEnd(dial->text);
}

void CallDialog::PlaceUnchanged() { PlaceAndEnd(number_); }

void CallDialog::Cancel() {
  number_.clear();
  // A message box still open (a failed composition in the ask-off path, which nobody may be
  // there to answer) ends with the dialog, so that closing an earlier instance always ends it.
  for (Hwnd box : wm_.TopLevelWindows()) {
    const Window* w = wm_.Find(box);
    if (w && w->owner == dialog_ && w->dialog && w->dialog->isMessageBox) {
      wm_.EndDialog(box, IDCANCEL);
    }
  }
  wm_.EndDialog(dialog_, IDCANCEL);
}

void CallDialog::SendCancel() { wm_.SendMessage(dialog_, WM_COMMAND, MakeWParam(IDCANCEL, 0), 0); }

void CallDialog::PlaceAndEnd(std::u16string_view dialString) {
  std::u16string placed(dialString);
  std::string why;
  auto result = PlaceCall(
      env_, placed, [this] { wm_.ShowWindow(dialog_, SW_HIDE); }, &why);
  if (result == PlaceResult::HandshakeFailed) {
    wm_.MessageBox(dialog_, kCannotRecordCall, String(TitleId()), MB_ICONEXCLAMATION);
  } else if (result == PlaceResult::Refused) {
    // The phone's words (oFono not running, no network ...), never the dial string.
    std::u16string text(kPhoneRefused);
    text += why.empty() ? std::u16string(kPhoneGaveNoReason) : platform::Utf8ToUtf16(why) + u".";
    wm_.MessageBox(dialog_, text, String(TitleId()), MB_ICONEXCLAMATION);
  }
  SendCancel();
}

int CallDialog::TitleId() const {
  return build_ == Build::Touch ? res::kTouchTitle : res::kKeypadTitle;
}

void CallDialog::ShowUnknownDestination(const CTableException& error) {
  if (!wm_.IsWindow(dialog_)) return;  // the dialog ended before it was shown
  // Which table, as the settings name it: the reason, then the file.
  std::u16string text(TableErrorMessage(error.code));
  text += u"\n\n";
  text += error.path.empty() ? std::u16string(kCountryFile) : error.path;
  text += u"\n\n";
  text += kUnknownDestination;
  wm_.MessageBox(dialog_, text, String(TitleId()), MB_ICONEXCLAMATION);
}

void CallDialog::ShowCannotCompose() {
  bool touch = build_ == Build::Touch;
  wm_.MessageBox(dialog_, String(touch ? res::kTouchCannotCompose : res::kKeypadCannotCompose),
                 String(TitleId()), MB_ICONEXCLAMATION);
}

// A bold 9-point font for the keypad's four labels.
void CallDialog::MakeLabelFont() {
  LogFont font;
  font.height = -9 * wm_.GetDeviceCaps(LOGPIXELSY) / 72;
  font.weight = 600;
  labelFont_ = wm_.CreateFontIndirect(font);
  for (int id : {res::kProfileLabel, res::kAccessLabel, res::kCallTypeLabel, res::kLocationLabel}) {
    wm_.SendDlgItemMessage(dialog_, id, WM_SETFONT, labelFont_, 1);
  }
}

void CallDialog::DeleteLabelFont() {
  if (labelFont_ != 0) wm_.DeleteObject(labelFont_);
  labelFont_ = 0;
}

}  // namespace zorvex::dialgate
