// Every registry key and value the programs share, with its type, limit and default.
// Readers and writers name values only through these definitions, so no caller re-spells a
// name or a default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/phone/phone_state_keys.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/registry.h"

namespace zorvex::schema {

using platform::Hive;
using platform::TypeCheck;

struct KeyDef {
  Hive hive;
  std::u16string_view path;
};

// The product key. The applet spells it "SOFTWARE\Orvane\Zorvex"; the registry treats both
// spellings as one key.
inline constexpr KeyDef kSettingsKey{Hive::CurrentUser, u"\\Software\\Orvane\\Zorvex"};
inline constexpr KeyDef kDefaultsKey{Hive::CurrentUser, u"\\Software\\Orvane\\Zorvex\\Defaults"};
inline constexpr KeyDef kInternationalKey{Hive::CurrentUser,
                                          u"\\Software\\Orvane\\Zorvex\\Defaults\\International"};
inline constexpr KeyDef kLocalKey{Hive::CurrentUser,
                                  u"\\Software\\Orvane\\Zorvex\\Defaults\\Local"};
// Kept by the phone; the programs only read it (the platform's phone names it).
inline constexpr KeyDef kPhoneStateKey{platform::phone_state::kHive,
                                       platform::phone_state::kKeyPath};

struct DwordValue {
  const KeyDef* key;
  std::u16string_view name;
  uint32_t fallback;  // what a missing value means
};

struct StringValue {
  const KeyDef* key;
  std::u16string_view name;
  size_t maxChars;   // limit of the value's meaning (characters, without terminator)
  size_t readChars;  // buffer readers use; larger than maxChars where the stored form is
                     // protected (the PIN) and so longer than the secret it holds
};

struct BinaryValue {
  const KeyDef* key;
  std::u16string_view name;
  size_t size;
};

// Protected secrets take this many characters at most as stored (see platform/secrets.h).
inline constexpr size_t kProtectedChars = 255;

// --- SettingsKey: switches, installation directory, per-call handshake -------------------
inline constexpr DwordValue kEnable{&kSettingsKey, u"Enable", 0};
inline constexpr DwordValue kPhoneSettings{&kSettingsKey, u"PhoneSettings", 3};
inline constexpr DwordValue kCurrentLocation{&kSettingsKey, u"CurrentLocation", 0};
inline constexpr StringValue kInstallDir{&kSettingsKey, u"InstallDir", 259, 259};
inline constexpr DwordValue kMyMade{&kSettingsKey, u"MyMade", 0};
inline constexpr StringValue kDelNumber{&kSettingsKey, u"DelNumber", 259, 259};
inline constexpr StringValue kUseNumber{&kSettingsKey, u"UseNumber", 79, kProtectedChars};
// The dial string Dialgate is placing (the card's, or a number of up to 259 characters
// unchanged), in protected form since it may hold the PIN: written before "MyMade" = 3, it
// lets the service know Dialgate's own call by its number and clean it up even after a
// restart; deleted by the clean-up.
inline constexpr StringValue kPlacedNumber{&kSettingsKey, u"PlacedNumber", 259, 2047};

// --- DefaultsKey: the published profile and current location ------------------------------
inline constexpr StringValue kName{&kDefaultsKey, u"Name", 31, 31};
inline constexpr StringValue kAccountNumber{&kDefaultsKey, u"AccountNumber", 15, 15};
inline constexpr StringValue kPin{&kDefaultsKey, u"PIN", 15, kProtectedChars};
inline constexpr DwordValue kHomeCountryCode{&kDefaultsKey, u"HomeCountryCode", 0};
inline constexpr DwordValue kCountryCode{&kDefaultsKey, u"CountryCode", 0};
inline constexpr StringValue kCountryName{&kDefaultsKey, u"CountryName", 31, 31};

// --- CallKindKey (International, Local): published access number and sequence -------------
// The key is passed by the caller (CallKindKeyOf); these carry no key of their own.
inline constexpr StringValue kAccessNumber{nullptr, u"AccessNumber", 19, 19};
inline constexpr BinaryValue kSequence{nullptr, u"Sequence", 128};
inline constexpr DwordValue kLength{nullptr, u"Length", 0};

// --- Phone state, kept by the phone ------------------------------------------------------
inline constexpr DwordValue kStatus{&kPhoneStateKey, platform::phone_state::kStatusName, 0};
inline constexpr StringValue kCallerNumber{
    &kPhoneStateKey, platform::phone_state::kCallerNumberName,
    platform::phone_state::kCallerNumberChars, platform::phone_state::kCallerNumberChars};

// Bits of "Status".
inline constexpr uint32_t kStatusCalling = platform::phone_state::kStatusCalling;
inline constexpr uint32_t kStatusTalking = platform::phone_state::kStatusTalking;
inline constexpr uint32_t kStatusActiveMask = platform::phone_state::kStatusActiveMask;

// Bits of "PhoneSettings".
inline constexpr uint32_t kAskBeforeDialing = 0x1;
inline constexpr uint32_t kAllCallsUseCard = 0x2;
inline constexpr uint32_t kUseCustomizedDialer = 0x4;

// Bits of "MyMade".
inline constexpr uint32_t kMyMadeOwnCall = 0x1;
inline constexpr uint32_t kMyMadeInProgress = 0x2;

// Where the product is installed unless "InstallDir" says otherwise.
inline constexpr std::u16string_view kDefaultInstallDir = u"\\Program Files\\Orvane\\Zorvex\\";

// The CallKindKey of a call kind: 0 International, 1 Local.
const KeyDef& CallKindKeyOf(int callKind);

// --- Reading and writing through the definitions ------------------------------------------
// Reads follow the registry rules of the product: a missing key or value, an oversized value
// or a string without terminator reads as missing.
std::optional<uint32_t> Read(platform::Registry& reg, const DwordValue& v,
                             TypeCheck check = TypeCheck::Lenient, const KeyDef* key = nullptr);
std::optional<std::u16string> Read(platform::Registry& reg, const StringValue& v,
                                   TypeCheck check = TypeCheck::Lenient,
                                   const KeyDef* key = nullptr);
// The value, or its default when missing.
uint32_t ReadOr(platform::Registry& reg, const DwordValue& v, TypeCheck check = TypeCheck::Lenient,
                const KeyDef* key = nullptr);

// Writes create the key when missing. key overrides the definition's own (for CallKindKey).
bool Write(platform::Registry& reg, const DwordValue& v, uint32_t value,
           const KeyDef* key = nullptr);
bool Write(platform::Registry& reg, const StringValue& v, std::u16string_view text,
           const KeyDef* key = nullptr);
bool Delete(platform::Registry& reg, const StringValue& v, const KeyDef* key = nullptr);
bool Flush(platform::Registry& reg, const KeyDef& key);

// --- Several values at one moment ---------------------------------------------------------
// A change of a batch (Registry::Apply) and a read of a set (Registry::QueryValues) of a
// value; key overrides the definition's own, as above. ValueOf decodes a read as Read does.
platform::RegWrite SetOf(const DwordValue& v, uint32_t value, const KeyDef* key = nullptr);
platform::RegWrite SetOf(const StringValue& v, std::u16string_view text,
                         const KeyDef* key = nullptr);
platform::RegWrite SetOf(const BinaryValue& v, std::span<const uint8_t> bytes,
                         const KeyDef* key = nullptr);
template <typename Value>
platform::RegWrite DeleteOf(const Value& v, const KeyDef* key = nullptr) {
  const KeyDef& k = key ? *key : *v.key;
  return platform::RegWrite::Delete(k.hive, k.path, v.name);
}
template <typename Value>
platform::RegRead ReadOf(const Value& v, const KeyDef* key = nullptr) {
  const KeyDef& k = key ? *key : *v.key;
  return platform::RegRead::Of(k.hive, k.path, v.name);
}
std::optional<uint32_t> ValueOf(const platform::RegRead& read, const DwordValue& v,
                                TypeCheck check = TypeCheck::Lenient);
std::optional<std::u16string> ValueOf(const platform::RegRead& read, const StringValue& v,
                                      TypeCheck check = TypeCheck::Lenient);
std::optional<std::vector<uint8_t>> ValueOf(const platform::RegRead& read, const BinaryValue& v,
                                            TypeCheck check = TypeCheck::Lenient);

std::optional<platform::RegKey> OpenKey(platform::Registry& reg, const KeyDef& key);
std::optional<platform::RegKey> CreateKey(platform::Registry& reg, const KeyDef& key);

}  // namespace zorvex::schema
