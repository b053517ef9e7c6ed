#include "update/install.h"

#include <sstream>

#include "platform/text.h"
#include "update/settings.h"
#include "update/table_set.h"

namespace zorvex::update {
namespace {

constexpr std::string_view kJournalHeader = "zorvex-update-journal 1";

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

bool Matches(const platform::ReadResult& read, const IndexFile& file) {
  return read.status == platform::ReadStatus::Ok && read.bytes.size() == file.size &&
         HashBytes(read.bytes) == file.sha256;
}

std::string Lines(const std::vector<IndexFile>& files) {
  std::string out;
  for (const IndexFile& f : files) out += f.name + "\n";
  return out;
}

}  // namespace

std::string JournalText(const UpdateIndex& index) {
  std::string out =
      std::string(kJournalHeader) + "\nversion " + std::to_string(index.version) + "\n";
  for (const IndexFile& f : index.files) {
    out += f.name + " " + std::to_string(f.size) + " " + ToHex(f.sha256) + "\n";
  }
  return out;
}

std::optional<UpdateIndex> ParseJournal(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string header, word;
  UpdateIndex index;
  if (!std::getline(in, header) || header != kJournalHeader) return std::nullopt;
  if (!(in >> word >> index.version) || word != "version") return std::nullopt;
  std::string name, hash;
  uint64_t size = 0;
  while (in >> name >> size >> hash) {
    auto digest = FromHex<32>(hash);
    std::string why;
    if (!digest || !CheckTableFileName(name, &why)) return std::nullopt;
    index.files.push_back({name, size, *digest});
  }
  if (!in.eof() || index.files.empty()) return std::nullopt;
  return index;
}

SetInstaller::SetInstaller(platform::FileSystem& files, platform::Registry& registry,
                           UpdateLog& log, std::u16string targetDir)
    : files_(files), registry_(registry), log_(log), target_(std::move(targetDir)) {}

std::u16string SetInstaller::Staged(const std::string& name) const {
  return StagingDir() + platform::Utf8ToUtf16(name);
}
std::u16string SetInstaller::Installed(const std::string& name) const {
  return target_ + platform::Utf8ToUtf16(name);
}

SetInstaller::Pending SetInstaller::CompletePending(std::string* why) {
  platform::ReadResult journal = files_.ReadWholeFile(StagingDir() + u"commit");
  if (journal.status == platform::ReadStatus::CannotOpen) {
    RemoveStaged();
    return Pending::None;
  }
  auto index = ParseJournal(
      std::string_view(reinterpret_cast<const char*>(journal.bytes.data()), journal.bytes.size()));
  if (journal.status != platform::ReadStatus::Ok || !index) {
    *why = "the journal of an interrupted update cannot be read";
    return Pending::Failed;
  }
  log_.Line("Completing the interrupted installation of data version " +
            std::to_string(index->version));
  return Apply(*index, why) ? Pending::Completed : Pending::Failed;
}

bool SetInstaller::Install(const UpdateIndex& index,
                           const std::map<std::string, std::vector<uint8_t>>& bytes,
                           std::string* why) {
  if (!files_.CreateDirectories(StagingDir()) ||
      !files_.ReplaceFile(StagingDir() + u"staged", Bytes(Lines(index.files)))) {
    *why = "cannot write the staging directory " + platform::Utf16ToUtf8(StagingDir());
    return false;
  }
  for (const IndexFile& f : index.files) {
    const std::vector<uint8_t>& data = bytes.at(f.name);
    if (!files_.ReplaceFile(Staged(f.name), data) ||
        !Matches(files_.ReadWholeFile(Staged(f.name)), f)) {
      *why = "cannot stage " + f.name;
      RemoveStaged();
      return false;
    }
  }
  log_.Line("Staged " + std::to_string(index.files.size()) + " files");
  std::string journal = JournalText(index);
  if (!files_.ReplaceFile(StagingDir() + u"commit", Bytes(journal))) {
    *why = "cannot write the journal";
    RemoveStaged();
    return false;
  }
  committed_ = true;
  log_.Line("Committed data version " + std::to_string(index.version));
  if (!Apply(index, why)) {
    *why += " (the next start completes the installation)";
    return false;
  }
  return true;
}

bool SetInstaller::Apply(const UpdateIndex& journal, std::string* why) {
  for (const IndexFile& f : journal.files) {
    if (Matches(files_.ReadWholeFile(Installed(f.name)), f)) continue;
    platform::ReadResult staged = files_.ReadWholeFile(Staged(f.name));
    if (!Matches(staged, f)) {
      *why = "the staged copy of " + f.name + " is missing or damaged";
      return false;
    }
    if (!files_.ReplaceFile(Installed(f.name), staged.bytes)) {
      *why = "cannot replace " + f.name;
      return false;
    }
    log_.Line("Replaced " + f.name);
  }
  if (!RecordDataVersion(registry_, journal.version)) {
    *why = "cannot record data version " + std::to_string(journal.version);
    return false;
  }
  files_.RemoveFile(StagingDir() + u"commit");
  RemoveStaged();
  return true;
}

// Staged files go first and their list last, so a kill in between leaves the list to finish
// the clean-up at the next start.
void SetInstaller::RemoveStaged() {
  platform::ReadResult list = files_.ReadWholeFile(StagingDir() + u"staged");
  if (list.status != platform::ReadStatus::Ok) return;
  std::istringstream in{std::string(list.bytes.begin(), list.bytes.end())};
  std::string why;
  for (std::string name; std::getline(in, name);) {
    if (CheckTableFileName(name, &why)) files_.RemoveFile(Staged(name));
  }
  files_.RemoveFile(StagingDir() + u"staged");
}

}  // namespace zorvex::update
