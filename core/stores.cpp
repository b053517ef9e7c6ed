#include "core/stores.h"

#include <algorithm>
#include <limits>

#include "platform/base/text.h"

namespace zorvex {

namespace {

constexpr size_t kProfilesHeaderBytes = 12;
constexpr size_t kSettingsHeaderBytes = 8;
constexpr std::u16string_view kPinReferenceMarker = u"PIN@";
constexpr size_t kPinReferenceDigits = 11;

// Little-endian reads over a file's bytes. Callers test Has() before each group of reads.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool Has(size_t n) const { return bytes_.size() - pos_ >= n; }
  bool AtEnd() const { return pos_ == bytes_.size(); }
  uint8_t U8() { return bytes_[pos_++]; }
  uint16_t U16() {
    uint16_t lo = U8();
    return static_cast<uint16_t>(lo | U8() << 8);
  }
  uint32_t U32() {
    uint32_t lo = U16();
    return lo | static_cast<uint32_t>(U16()) << 16;
  }
  template <size_t N>
  void Text(std::array<char16_t, N>& out, size_t chars) {
    for (size_t i = 0; i < chars; ++i) out[i] = U16();
  }
  void Bytes(std::vector<uint8_t>& out, size_t n) {
    out.assign(bytes_.begin() + pos_, bytes_.begin() + pos_ + n);
    pos_ += n;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
void PutText(std::vector<uint8_t>& out, std::span<const char16_t> chars) {
  for (char16_t c : chars) PutU16(out, c);
}

void ReadHeader(ByteReader& in, StoreHeader& header, bool profileFields) {
  for (auto& b : header.signature) b = in.U8();
  header.version = in.U16();
  header.count = in.U16();
  if (profileFields) {
    header.selected = in.U16();
    header.reserved = in.U16();
  }
}

void PutHeader(std::vector<uint8_t>& out, const StoreHeader& header, bool profileFields) {
  out.insert(out.end(), header.signature.begin(), header.signature.end());
  PutU16(out, header.version);
  PutU16(out, header.count);
  if (profileFields) {
    PutU16(out, header.selected);
    PutU16(out, header.reserved);
  }
}

bool FitsCount(size_t n) { return n <= std::numeric_limits<uint16_t>::max(); }

// Takes the store's lock for a save and checks that every file of the store is still as it
// was loaded (or last written): None, or why the save must not go on.
SaveError LockForSave(
    platform::FileSystem& files, std::u16string_view path,
    std::initializer_list<std::pair<std::u16string_view, const FileImage*>> loaded,
    uint32_t maxWaitMs, std::unique_ptr<platform::FileLock>* lock) {
  bool busy = false;
  *lock = files.Lock(StoreLockPath(path), maxWaitMs, &busy);
  if (!*lock) return busy ? SaveError::Busy : SaveError::CannotWrite;
  for (const auto& [file, image] : loaded) {
    if (!image->Matches(ReadImage(files, file))) return SaveError::Changed;
  }
  return SaveError::None;
}

}  // namespace

bool IsDialableCardNumber(std::u16string_view text) {
  return text.find_first_not_of(kCardNumberChars) == std::u16string_view::npos;
}

// --- PIN --------------------------------------------------------------------------------

bool IsPinReference(std::u16string_view field) {
  if (field.size() != kPinReferenceMarker.size() + kPinReferenceDigits ||
      field.substr(0, kPinReferenceMarker.size()) != kPinReferenceMarker) {
    return false;
  }
  for (char16_t c : field.substr(kPinReferenceMarker.size())) {
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  return true;
}

std::optional<std::u16string> GetPin(const ProfileRecord& record, platform::Secrets& secrets) {
  if (!record.protectedPin.empty()) return secrets.Unprotect(record.protectedPin);
  std::u16string_view field = record.pinField.view();
  if (IsPinReference(field)) return std::nullopt;  // its protected value is lost
  return std::u16string(field);
}

bool SetPin(ProfileRecord& record, std::u16string_view pin, platform::Secrets& secrets) {
  if (pin.size() > kPinChars) return false;
  std::u16string protectedPin;
  if (!pin.empty()) {
    auto p = secrets.Protect(pin);
    if (!p || p->empty()) return false;
    protectedPin = std::move(*p);
  }
  // Wipe the whole field: an older plain PIN may linger behind the terminator.
  record.pinField.Wipe();
  record.protectedPin = std::move(protectedPin);
  return true;
}

std::optional<std::u16string> ProtectedPinOf(const ProfileRecord& record,
                                             platform::Secrets& secrets) {
  if (!record.protectedPin.empty()) return record.protectedPin;
  std::u16string_view field = record.pinField.view();
  if (IsPinReference(field)) return std::nullopt;
  if (field.empty()) return std::u16string();
  auto p = secrets.Protect(field);
  if (!p || p->empty()) return std::nullopt;
  return p;
}

// --- Damaged files ---------------------------------------------------------------------

SaveError DamagedFileGuard::BeforeSave(platform::FileSystem& files, std::u16string_view path) {
  if (state_ != LoadState::Damaged) return SaveError::None;
  if (!stamp_) return SaveError::DamagedFile;
  auto copy = KeepDamagedCopy(files, path, *stamp_);
  if (!copy) return SaveError::CannotKeepCopy;
  keptCopy_ = std::move(*copy);
  return SaveError::None;
}

// --- ProfileStore -------------------------------------------------------------------------

bool ProfileStore::Load(platform::FileSystem& files, std::u16string_view path) {
  files_ = &files;
  path_ = std::u16string(path);
  // Temporary files of killed saves hold the PINs in protected form: not left lying about.
  files.RemoveDeadTemporaries(path_);
  files.RemoveDeadTemporaries(PinFilePath());
  // profiles.dat and its side file are two reads: another program's save between them pairs
  // its new references with the old PINs (or the old references with PINs it pruned). Every
  // moment on disk is whole, so the pair is whole when the side file stood still across the
  // read of profiles.dat; a save writes it at most twice, so a few tries settle it.
  constexpr int kLoadTries = 5;
  bool loaded = false;
  for (int attempt = 0; attempt < kLoadTries; ++attempt) {
    records_.clear();
    LoadPins();
    loaded = LoadRecords(files, path);
    if (pinsImage_.Matches(ReadImage(files, PinFilePath()))) break;
  }
  // A profile whose PIN the side file lacks: the side file lost it (cut at a line's end).
  if (MissesAPin()) pinsReadWhole_ = false;
  // A side file read only in part: a save would drop the PINs that were not read.
  if (!pinsReadWhole_) damage_.Loaded(LoadState::Damaged);
  return loaded;
}

bool ProfileStore::LoadRecords(platform::FileSystem& files, std::u16string_view path) {
  platform::ReadResult r;
  recordsImage_ = ReadImage(files, path, &r);
  if (r.status == platform::ReadStatus::CannotOpen) {
    // Something that is there but cannot be read (a link, even one that leads nowhere, a FIFO)
    // is not replaced unseen.
    damage_.Loaded(recordsImage_.present ? LoadState::Damaged : LoadState::Missing);
    return false;
  }
  damage_.Loaded(LoadState::Damaged);
  ByteReader in(r.bytes);
  if (!in.Has(kProfilesHeaderBytes)) return false;
  ReadHeader(in, header_, true);
  for (uint16_t i = 0; i < header_.count; ++i) {
    if (!in.Has(kProfileRecordBytes)) return false;
    auto record = std::make_unique<ProfileRecord>();
    in.Text(record->name.chars, 32);
    in.Text(record->accountNumber.chars, 16);
    in.Text(record->pinField.chars, 16);
    record->providerId = in.U32();
    record->homeCountryCode = in.U32();
    record->homeCountryId = in.U32();
    std::u16string_view field = record->pinField.view();
    if (IsPinReference(field)) {
      auto it = pinsOnDisk_.find(std::u16string(field));
      if (it != pinsOnDisk_.end()) record->protectedPin = it->second;
    }
    records_.push_back(std::move(record));
  }
  if (r.status != platform::ReadStatus::Ok) return false;
  // Bytes behind the counted records (a count cut to 0) may be profiles: not whole.
  if (in.AtEnd()) damage_.Loaded(LoadState::Whole);
  return true;
}

std::u16string ProfileStore::PinFilePath() const {
  std::u16string p = path_;
  constexpr std::u16string_view kDat = u".dat";
  if (p.size() >= kDat.size() && platform::EqualsNoCase(p.substr(p.size() - kDat.size()), kDat)) {
    p.resize(p.size() - kDat.size());
  }
  return p + u".pin";
}

void ProfileStore::LoadPins() {
  pinsOnDisk_.clear();
  platform::ReadResult r;
  pinsImage_ = ReadImage(*files_, PinFilePath(), &r);
  const bool readWhole = r.status == platform::ReadStatus::Ok || !pinsImage_.present;
  pinsReadWhole_ = AddPins(r.bytes, readWhole) && readWhole;
}

bool ProfileStore::AddPins(std::span<const uint8_t> bytes, bool whole) {
  std::string text(bytes.begin(), bytes.end());
  // Every line is written with its newline: what follows the last one is a line cut short,
  // maybe a protected value cut short.
  bool clean = text.empty() || text.back() == '\n';
  const size_t last = text.rfind('\n');
  text.resize(last == std::string::npos ? 0 : last + 1);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    size_t eq = line.find('=');
    std::u16string ref, value;
    if (eq != std::string_view::npos) {
      ref = platform::Utf8ToUtf16(line.substr(0, eq));
      value = platform::Utf8ToUtf16(line.substr(eq + 1));
    }
    if (!IsPinReference(ref) || !platform::IsProtected(value)) {
      clean = false;  // not a line this program writes
      continue;
    }
    pinsOnDisk_[ref] = value;
  }
  return clean && whole;
}

bool ProfileStore::MissesAPin() const {
  return std::any_of(records_.begin(), records_.end(), [](const auto& r) {
    return r->protectedPin.empty() && IsPinReference(r->pinField.view());
  });
}

void ProfileStore::ResolvePins() {
  for (auto& r : records_) {
    std::u16string_view field = r->pinField.view();
    if (!r->protectedPin.empty() || !IsPinReference(field)) continue;
    auto it = pinsOnDisk_.find(std::u16string(field));
    if (it != pinsOnDisk_.end()) r->protectedPin = it->second;
  }
}

bool ProfileStore::WritePins(const PinMap& pins) {
  const std::u16string path = PinFilePath();
  if (pins.empty()) {
    if (files_->Exists(path) && !files_->RemoveFile(path)) return false;
    pinsImage_ = WrittenImage(nullptr);
    return true;
  }
  std::string text;
  for (const auto& [ref, value] : pins) {
    text += platform::Utf16ToUtf8(ref) + "=" + platform::Utf16ToUtf8(value) + "\n";
  }
  std::vector<uint8_t> bytes(text.begin(), text.end());
  if (!files_->ReplaceFile(path, bytes)) return false;
  pinsImage_ = WrittenImage(&bytes);
  return true;
}

bool ProfileStore::AssignReferences(platform::Secrets& secrets, PinMap* current) {
  // References only ever grow, so one that the file on disk still uses is never re-used.
  uint64_t next = 1;
  auto consider = [&next](std::u16string_view ref) {
    if (!IsPinReference(ref)) return;
    uint64_t n =
        std::stoull(platform::Utf16ToUtf8(ref.substr(kPinReferenceMarker.size())), nullptr, 16);
    if (n >= next) next = n + 1;
  };
  for (const auto& [ref, value] : pinsOnDisk_) consider(ref);
  for (const auto& r : records_) consider(r->pinField.view());

  for (auto& r : records_) {
    std::u16string_view field = r->pinField.view();
    if (r->protectedPin.empty()) {
      if (field.empty() || IsPinReference(field)) continue;  // no PIN, or one already lost
      // A plain PIN of an older file.
      auto p = secrets.Protect(field);
      if (!p || p->empty()) return false;
      r->pinField.Wipe();
      r->protectedPin = std::move(*p);
    }
    std::u16string ref(r->pinField.view());
    auto onDisk = pinsOnDisk_.find(ref);
    bool keep = IsPinReference(ref) && !current->count(ref) &&
                (onDisk == pinsOnDisk_.end() || onDisk->second == r->protectedPin);
    if (!keep) {
      char digits[kPinReferenceDigits + 1];
      std::snprintf(digits, sizeof digits, "%011llx", static_cast<unsigned long long>(next++));
      ref = std::u16string(kPinReferenceMarker) + platform::Utf8ToUtf16(digits);
      r->pinField.Wipe();
      r->pinField.Assign(ref);
    }
    (*current)[ref] = r->protectedPin;
  }
  return true;
}

bool ProfileStore::Save(platform::Secrets& secrets, uint32_t maxWaitMs) {
  lastSaveError_ = SaveError::NotLoaded;
  if (files_ == nullptr || path_.empty()) return false;
  lastSaveError_ = SaveError::CannotWrite;
  if (!FitsCount(records_.size())) return false;
  // One saver at a time, and never over another program's change: its PINs and profiles would
  // be dropped unseen (pruned from the side file, or the file pointed at a PIN it removed).
  std::unique_ptr<platform::FileLock> lock;
  const std::u16string pinPath = PinFilePath();
  if (SaveError e = LockForSave(*files_, path_, {{path_, &recordsImage_}, {pinPath, &pinsImage_}},
                                maxWaitMs, &lock);
      e != SaveError::None) {
    lastSaveError_ = e;
    return false;
  }
  // Over a damaged file: the PINs of profiles that were not read stay, and the side file is
  // kept with the damaged file, so that restoring the copy restores its PINs too.
  const bool keepEveryPin = damage_.damaged();
  if (keepEveryPin && damage_.stamp()) {
    std::vector<uint8_t> side;
    if (!KeepDamagedCopy(*files_, pinPath, *damage_.stamp(), &side)) {
      lastSaveError_ = SaveError::CannotKeepCopy;
      return false;
    }
    // The copy was read whole: the PINs that the load missed are known now and stay.
    if (!pinsReadWhole_) {
      AddPins(side, true);
      ResolvePins();
      pinsReadWhole_ = true;
    }
  }
  SaveError kept = damage_.BeforeSave(*files_, path_);
  if (keepEveryPin) {
    // What the copies moved aside is this save's own doing (the lock is held): a later save
    // must not take it for another program's change.
    recordsImage_ = ReadImage(*files_, path_);
    pinsImage_ = ReadImage(*files_, pinPath);
  }
  if (kept != SaveError::None) {
    lastSaveError_ = kept;
    return false;
  }
  PinMap current;
  if (!AssignReferences(secrets, &current)) {
    lastSaveError_ = SaveError::CannotProtect;
    return false;
  }

  // The side file first holds both what the old profiles.dat and what the new one refer to,
  // so that a save cut short at any point leaves every PIN reachable.
  PinMap both = pinsOnDisk_;
  both.insert(current.begin(), current.end());
  if (both != pinsOnDisk_) {
    if (!WritePins(both)) return false;
    pinsOnDisk_ = std::move(both);
  }
  header_.count = static_cast<uint16_t>(records_.size());
  const std::vector<uint8_t> bytes = EncodeProfiles(header_, records_);
  if (!files_->ReplaceFile(path_, bytes)) return false;
  recordsImage_ = WrittenImage(&bytes);
  lastSaveError_ = SaveError::None;
  damage_.Saved();
  // Then the PINs of deleted or changed profiles go; if this fails the next save prunes them.
  if (!keepEveryPin && current != pinsOnDisk_ && WritePins(current)) {
    pinsOnDisk_ = std::move(current);
  }
  return true;
}

size_t ProfileStore::Add() {
  records_.push_back(std::make_unique<ProfileRecord>());
  header_.count = static_cast<uint16_t>(records_.size());
  return records_.size() - 1;
}

void ProfileStore::Delete(size_t index) {
  if (index >= records_.size()) return;
  --header_.count;
  records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index));
}

ProfileRecord* ProfileStore::Get(size_t index) {
  return index < records_.size() ? records_[index].get() : nullptr;
}

const ProfileRecord* ProfileStore::Get(size_t index) const {
  return index < records_.size() ? records_[index].get() : nullptr;
}

void ProfileStore::Select(size_t index) {
  if (index < records_.size()) header_.selected = static_cast<uint16_t>(index);
}

std::vector<uint8_t> EncodeProfiles(const StoreHeader& header,
                                    std::span<const std::unique_ptr<ProfileRecord>> records) {
  std::vector<uint8_t> out;
  out.reserve(kProfilesHeaderBytes + records.size() * kProfileRecordBytes);
  PutHeader(out, header, true);
  for (const auto& r : records) {
    PutText(out, r->name.chars);
    PutText(out, r->accountNumber.chars);
    PutText(out, r->pinField.chars);
    PutU32(out, r->providerId);
    PutU32(out, r->homeCountryCode);
    PutU32(out, r->homeCountryId);
  }
  return out;
}

// --- Card settings --------------------------------------------------------------------

std::vector<uint8_t> GetSequence(const CardSettingsRecord& record, CallKind kind) {
  if (kind == CallKind::None) return {};
  return record.setup(kind).sequence;
}

bool SetSequence(CardSettingsRecord& record, CallKind kind, std::span<const uint8_t> bytes) {
  if (kind == CallKind::None || bytes.size() > kMaxStoredSequenceBytes) return false;
  record.setup(kind).sequence.assign(bytes.begin(), bytes.end());
  return true;
}

bool SetAccessNumber(CardSettingsRecord& record, CallKind kind, std::u16string_view number) {
  if (kind == CallKind::None || number.size() > kAccessNumberChars) return false;
  return record.setup(kind).accessNumber.Assign(number);
}

bool CardSettingsStore::Load(platform::FileSystem& files, std::u16string_view path) {
  files_ = &files;
  path_ = std::u16string(path);
  records_.clear();
  files.RemoveDeadTemporaries(path_);
  platform::ReadResult r;
  image_ = ReadImage(files, path, &r);
  if (r.status == platform::ReadStatus::CannotOpen) {
    damage_.Loaded(image_.present ? LoadState::Damaged : LoadState::Missing);
    return false;
  }
  damage_.Loaded(LoadState::Damaged);
  ByteReader in(r.bytes);
  if (!in.Has(kSettingsHeaderBytes)) return false;
  ReadHeader(in, header_, false);
  for (uint16_t i = 0; i < header_.count; ++i) {
    auto record = std::make_unique<CardSettingsRecord>();
    if (!in.Has(12)) return false;
    record->providerId = in.U32();
    record->locationCode = in.U32();
    record->homeCode = in.U32();
    for (CardSetup& setup : record->setups) {
      if (!in.Has(4)) return false;
      uint16_t accessLength = in.U16();
      uint16_t sequenceLength = in.U16();
      if (accessLength > kAccessNumberChars || sequenceLength > kMaxStoredSequenceBytes ||
          !in.Has(2u * accessLength + sequenceLength)) {
        return false;
      }
      in.Text(setup.accessNumber.chars, accessLength);
      in.Bytes(setup.sequence, sequenceLength);
    }
    records_.push_back(std::move(record));
  }
  if (r.status != platform::ReadStatus::Ok) return false;
  if (in.AtEnd()) damage_.Loaded(LoadState::Whole);
  return true;
}

bool CardSettingsStore::Save(uint32_t maxWaitMs) {
  lastSaveError_ = SaveError::NotLoaded;
  if (files_ == nullptr || path_.empty()) return false;
  lastSaveError_ = SaveError::CannotWrite;
  if (!FitsCount(records_.size())) return false;
  std::unique_ptr<platform::FileLock> lock;
  SaveError e = LockForSave(*files_, path_, {{path_, &image_}}, maxWaitMs, &lock);
  if (e == SaveError::None && damage_.damaged()) {
    e = damage_.BeforeSave(*files_, path_);
    image_ = ReadImage(*files_, path_);  // a file moved aside is this save's own doing
  }
  if (e != SaveError::None) {
    lastSaveError_ = e;
    return false;
  }
  header_.count = static_cast<uint16_t>(records_.size());
  const std::vector<uint8_t> bytes = EncodeCardSettings(header_, records_);
  if (!files_->ReplaceFile(path_, bytes)) return false;
  image_ = WrittenImage(&bytes);
  lastSaveError_ = SaveError::None;
  damage_.Saved();
  return true;
}

CardSettingsRecord* CardSettingsStore::Find(uint32_t providerId, uint32_t locationCode,
                                            uint32_t homeCode) {
  for (auto& r : records_) {
    if (r->providerId == providerId && r->locationCode == locationCode && r->homeCode == homeCode) {
      return r.get();
    }
  }
  return nullptr;
}

const CardSettingsRecord* CardSettingsStore::Find(uint32_t providerId, uint32_t locationCode,
                                                  uint32_t homeCode) const {
  return const_cast<CardSettingsStore*>(this)->Find(providerId, locationCode, homeCode);
}

CardSettingsRecord& CardSettingsStore::FindOrCreate(uint32_t providerId, uint32_t locationCode,
                                                    uint32_t homeCode) {
  if (CardSettingsRecord* found = Find(providerId, locationCode, homeCode)) return *found;
  auto record = std::make_unique<CardSettingsRecord>();
  record->providerId = providerId;
  record->locationCode = locationCode;
  record->homeCode = homeCode;
  records_.push_back(std::move(record));
  return *records_.back();
}

std::vector<uint8_t> EncodeCardSettings(
    const StoreHeader& header, std::span<const std::unique_ptr<CardSettingsRecord>> records) {
  std::vector<uint8_t> out;
  PutHeader(out, header, false);
  for (const auto& r : records) {
    PutU32(out, r->providerId);
    PutU32(out, r->locationCode);
    PutU32(out, r->homeCode);
    for (const CardSetup& setup : r->setups) {
      std::u16string_view number = setup.accessNumber.view();
      PutU16(out, static_cast<uint16_t>(number.size()));
      PutU16(out, static_cast<uint16_t>(setup.sequence.size()));
      PutText(out, number);
      out.insert(out.end(), setup.sequence.begin(), setup.sequence.end());
    }
  }
  return out;
}

}  // namespace zorvex
