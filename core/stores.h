// The user's own data: calling-card profiles ("profiles.dat") and card settings
// ("settings.dat"), two little-endian record files in the installation directory.
//
// Both files begin with a StoreHeader ("QZPR", version 257, count; profiles.dat adds selected
// and reserved). Readers keep the header as read and write it back with count (and selected)
// brought up to date. A file that ends part-way loads as far as its records are whole.
//
// A save builds the whole file in memory and replaces the old one atomically: when it fails,
// the previous file is still there, whole. Programs share the files, one writer at a time: a
// save holds the store's lock (store_files.h) and is refused when another program has changed
// the files since this store loaded them, so that no program's change is lost unseen. Neither
// store object is safe for concurrent use; each program owns its own.
//
// The PIN is never at rest in plain text. A profile's 32-byte PIN field holds a reference
// ("PIN@" and 11 hex digits) to a protected value kept in a side file next to profiles.dat
// (profiles.pin, one "reference=protected form" line per PIN). A plain PIN in the field (a file
// written before protection) reads as that PIN and is protected by the next save.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/call_kind.h"
#include "core/damaged_file.h"
#include "core/store_files.h"
#include "platform/files/files.h"
#include "platform/secrets/secrets.h"

namespace zorvex {

inline constexpr std::u16string_view kProfilesFile = u"profiles.dat";
inline constexpr std::u16string_view kCardSettingsFile = u"settings.dat";

inline constexpr size_t kProfileNameChars = 31;
inline constexpr size_t kAccountNumberChars = 15;
inline constexpr size_t kPinChars = 15;
inline constexpr size_t kAccessNumberChars = 19;
inline constexpr size_t kProfileRecordBytes = 140;
inline constexpr size_t kMaxStoredSequenceBytes = 128;

// What an account number and a PIN may hold: what the phone can dial as tones, the digits,
// "*" and "#". The one rule of the profile dialog and of the tools; the empty text passes.
inline constexpr std::u16string_view kCardNumberChars = u"0123456789*#";
bool IsDialableCardNumber(std::u16string_view text);

struct StoreHeader {
  std::array<uint8_t, 4> signature{'Q', 'Z', 'P', 'R'};
  uint16_t version = 257;
  uint16_t count = 0;
  uint16_t selected = 0;  // profiles.dat only
  uint16_t reserved = 0;  // profiles.dat only; written back as read
};

// A text field of N UTF-16 characters, held exactly as stored: the text runs to the first
// zero; what follows may be remains of an earlier, longer value and is written back as is.
template <size_t N>
struct StoredText {
  std::array<char16_t, N> chars{};

  std::u16string_view view() const {
    size_t n = 0;
    while (n < N && chars[n] != 0) ++n;
    return {chars.data(), n};
  }
  std::u16string str() const { return std::u16string(view()); }
  // Copies text and its terminator, as the applet's string copy does; false (and unchanged)
  // when text does not leave room for the terminator.
  bool Assign(std::u16string_view text) {
    if (text.size() >= N) return false;
    std::copy(text.begin(), text.end(), chars.begin());
    chars[text.size()] = 0;
    return true;
  }
  void Wipe() { chars.fill(0); }
};

struct ProfileRecord {
  StoredText<32> name;           // at most 31 characters
  StoredText<16> accountNumber;  // at most 15 characters
  // As stored: a reference to the protected PIN, or the plain PIN of an older file. Read and
  // written only through GetPin / SetPin.
  StoredText<16> pinField;
  uint32_t providerId = 0;
  uint32_t homeCountryCode = 0;  // dialing code of homeCountryId; 0 when it has no country
  uint32_t homeCountryId = 0;    // 0 = not set
  // The protected PIN (from profiles.pin, or set by SetPin); empty when there is none.
  std::u16string protectedPin;
};

// The plain PIN of a profile, for dialing: the protected value opened, or a plain field's
// text. Empty for a profile without PIN; nullopt when a protected PIN cannot be opened (lost
// side file, wrong key, tampered value).
std::optional<std::u16string> GetPin(const ProfileRecord& record, platform::Secrets& secrets);
// Protects pin and keeps only the protected form; the field is wiped and gets its reference
// at the next save. An empty pin clears the PIN. False (record unchanged) when the PIN is
// longer than 15 characters or cannot be protected.
bool SetPin(ProfileRecord& record, std::u16string_view pin, platform::Secrets& secrets);
// The PIN in protected form, for publishing without opening it: the held protected value, a
// plain field's PIN protected now, or empty for no PIN. nullopt when it cannot be had in
// protected form (a plain PIN is never handed out instead).
std::optional<std::u16string> ProtectedPinOf(const ProfileRecord& record,
                                             platform::Secrets& secrets);
// True when a PIN field holds a reference to a protected PIN.
bool IsPinReference(std::u16string_view field);

// Why the last save of a store wrote nothing.
enum class SaveError {
  None,
  NotLoaded,       // the store was never loaded: no path
  DamagedFile,     // the file was read only in part and the caller has not accepted the save
  CannotKeepCopy,  // accepted, but the damaged file could not be kept beside itself
  CannotProtect,   // a plain PIN could not be protected
  CannotWrite,     // the file (or the PIN side file) could not be written
  Busy,            // another program was saving the store and still held its lock
  Changed,         // another program changed the file since it was loaded: nothing written
};

// What a store knows about the damaged file it was loaded from, and the rule of saving over
// it. Shared by both stores (and so by the tools and the settings applet).
class DamagedFileGuard {
 public:
  LoadState state() const { return state_; }
  bool damaged() const { return state_ == LoadState::Damaged; }
  // Allows the next save over a damaged file; it first keeps the file as
  // "<file>.damaged-<stamp>" (DamagedStamp of the clock's time).
  void Accept(std::u16string stamp) { stamp_ = std::move(stamp); }
  // Where the damaged file was kept by the last save; empty when nothing was kept.
  const std::u16string& keptCopy() const { return keptCopy_; }

  // For the stores: the load's outcome; and, before writing, whether to go on (the copy kept).
  void Loaded(LoadState state) {
    state_ = state;
    keptCopy_.clear();
  }
  SaveError BeforeSave(platform::FileSystem& files, std::u16string_view path);
  const std::optional<std::u16string>& stamp() const { return stamp_; }
  void Saved() { state_ = LoadState::Whole; }

 private:
  LoadState state_ = LoadState::NotLoaded;
  std::optional<std::u16string> stamp_;
  std::u16string keptCopy_;
};

class ProfileStore {
 public:
  // Remembers files and path, then reads the header and as many whole records as the file
  // holds, up to count. False when the file cannot be opened, the header is short or a record
  // is short; the records read before stay. Call on an empty store. Something at the path that
  // was not read whole (short, bytes behind the counted records, a symbolic link, a FIFO)
  // leaves the store damaged(), never missing; so does a PIN side file that was not read whole
  // (the same, or a line cut short or not in its form) or lacks a PIN a profile refers to.
  // Removes first what killed saves of the store left behind.
  bool Load(platform::FileSystem& files, std::u16string_view path);
  // Writes the header (count = records held) and every record to the remembered path, after
  // protecting any plain PIN. False, and the previous file whole, when it cannot be written or
  // a plain PIN cannot be protected; false when the store was never loaded. Over a damaged
  // file: false (DamagedFile) until damage().Accept(stamp); then the file and the PIN side
  // file are first kept as "<name>.damaged-<stamp>", and no protected PIN is dropped from the
  // side file by this save (the unread profiles may still refer to them); a side file read in
  // part at the load is taken whole from the copy.
  // Holds the store's lock, waiting at most maxWaitMs for another saver (then false, Busy);
  // false (Changed) when another program changed profiles.dat or the side file since the load.
  // A PIN is dropped from the side file only when this store loaded or wrote it and no profile
  // refers to it any more.
  bool Save(platform::Secrets& secrets, uint32_t maxWaitMs = kStoreLockWaitMs);
  SaveError lastSaveError() const { return lastSaveError_; }
  DamagedFileGuard& damage() { return damage_; }
  const DamagedFileGuard& damage() const { return damage_; }

  // Appends an all-zero record; returns its index.
  size_t Add();
  // Removes the record; selected is not changed.
  void Delete(size_t index);
  ProfileRecord* Get(size_t index);
  const ProfileRecord* Get(size_t index) const;
  // Ignored when index is out of range.
  void Select(size_t index);
  // The record at selected, or nullptr when there is none.
  const ProfileRecord* Selected() const { return Get(header_.selected); }
  ProfileRecord* Selected() { return Get(header_.selected); }

  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  const StoreHeader& header() const { return header_; }
  const std::u16string& path() const { return path_; }
  // The side file of the protected PINs: the path with ".pin" for ".dat".
  std::u16string PinFilePath() const;

 private:
  using PinMap = std::map<std::u16string, std::u16string>;  // reference -> protected form
  bool LoadRecords(platform::FileSystem& files, std::u16string_view path);
  void LoadPins();
  // Adds the side file's "reference=protected form" lines, as far as they are whole and in
  // that form; true when every byte was (and `whole`, the bytes are all of the file).
  bool AddPins(std::span<const uint8_t> bytes, bool whole);
  // Gives the records whose reference was not found their protected PIN, where known now.
  void ResolvePins();
  // True when a profile refers to a PIN that the side file does not hold.
  bool MissesAPin() const;
  bool WritePins(const PinMap& pins);
  // Gives every protected PIN a reference that the file on disk does not use for another
  // value, and protects plain PINs; false when one cannot be protected.
  bool AssignReferences(platform::Secrets& secrets, PinMap* current);

  StoreHeader header_;
  std::vector<std::unique_ptr<ProfileRecord>> records_;
  std::u16string path_;
  platform::FileSystem* files_ = nullptr;
  // The side file as last read or written: what the profiles.dat on disk may refer to.
  PinMap pinsOnDisk_;
  bool pinsReadWhole_ = true;  // the side file was read whole at the load (or is not there)
  // The two files as loaded (or last written): a save checks that they are still so.
  FileImage recordsImage_, pinsImage_;
  DamagedFileGuard damage_;
  SaveError lastSaveError_ = SaveError::None;
};

struct CardSetup {
  StoredText<20> accessNumber;    // at most 19 characters
  std::vector<uint8_t> sequence;  // owned copy; its size is the length (0 to 128)
};

struct CardSettingsRecord {
  uint32_t providerId = 0;
  uint32_t locationCode = 0;        // dialing code of the current location
  uint32_t homeCode = 0;            // dialing code of the profile's home country
  std::array<CardSetup, 2> setups;  // by CallKind: International, Local

  CardSetup& setup(CallKind kind) { return setups[kind == CallKind::Local ? 1 : 0]; }
  const CardSetup& setup(CallKind kind) const { return setups[kind == CallKind::Local ? 1 : 0]; }
};

// The sequence of a kind (empty for none or for CallKind::None).
std::vector<uint8_t> GetSequence(const CardSettingsRecord& record, CallKind kind);
// Replaces the kind's sequence with a copy of bytes; empty bytes set the length to 0. False
// (unchanged) for more than 128 bytes or CallKind::None.
bool SetSequence(CardSettingsRecord& record, CallKind kind, std::span<const uint8_t> bytes);
// False (unchanged) for more than 19 characters or CallKind::None.
bool SetAccessNumber(CardSettingsRecord& record, CallKind kind, std::u16string_view number);

class CardSettingsStore {
 public:
  // Remembers files and path, drops every record, then reads the header and the records. A
  // setup with an access number of 20 or more characters or a sequence above 128 bytes, or a
  // short read, stops loading with false; the records before it stay. A file that is there
  // but was not read whole leaves the store damaged().
  bool Load(platform::FileSystem& files, std::u16string_view path);
  // Writes the header (count = records held) and every record. False, and the previous file
  // whole, when it cannot be written; false when the store was never loaded. Over a damaged
  // file: false (DamagedFile) until damage().Accept(stamp), then the file is first kept as
  // "settings.dat.damaged-<stamp>". Holds the store's lock and checks the file as
  // ProfileStore::Save does (Busy, Changed).
  bool Save(uint32_t maxWaitMs = kStoreLockWaitMs);
  SaveError lastSaveError() const { return lastSaveError_; }
  DamagedFileGuard& damage() { return damage_; }
  const DamagedFileGuard& damage() const { return damage_; }

  CardSettingsRecord* Find(uint32_t providerId, uint32_t locationCode, uint32_t homeCode);
  const CardSettingsRecord* Find(uint32_t providerId, uint32_t locationCode,
                                 uint32_t homeCode) const;
  // Find, or a new record with these keys and empty setups appended.
  CardSettingsRecord& FindOrCreate(uint32_t providerId, uint32_t locationCode, uint32_t homeCode);

  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  const CardSettingsRecord& operator[](size_t i) const { return *records_[i]; }
  const StoreHeader& header() const { return header_; }
  const std::u16string& path() const { return path_; }

 private:
  StoreHeader header_;
  std::vector<std::unique_ptr<CardSettingsRecord>> records_;
  std::u16string path_;
  platform::FileSystem* files_ = nullptr;
  DamagedFileGuard damage_;
  SaveError lastSaveError_ = SaveError::None;
  FileImage image_;  // the file as loaded (or last written)
};

// The bytes each store writes; exposed for tests of the layout.
std::vector<uint8_t> EncodeProfiles(const StoreHeader& header,
                                    std::span<const std::unique_ptr<ProfileRecord>> records);
std::vector<uint8_t> EncodeCardSettings(
    const StoreHeader& header, std::span<const std::unique_ptr<CardSettingsRecord>> records);

}  // namespace zorvex
