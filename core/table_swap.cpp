/*
 * Carries a table set from staged copies to installed ones so that an interrupted swap can be
 * undone. SwapRecordText and ParseSwapRecord turn the commit record into text and back. TableSwap
 * derives every path from one directory and runs in a fixed order: Stage for each file, then
 * Commit, then Move for each recorded file, then Finish. While the commit record exists the swap
 * counts as unfinished, and RollBack restores the ".old" copies it finds. SettleTableSet finds a
 * table's directory and, only when something is pending there, takes the lock and rolls back.
 */
#include "core/table_swap.h"

#include <charconv>

#include "platform/base/text.h"

namespace zorvex {
namespace {

// Every record starts with this line, and ParseSwapRecord rejects text that starts with anything
// else.
constexpr std::string_view kRecordHeader = "zorvex-table-swap 1";
constexpr std::u16string_view kCommitName = u"commit";
constexpr std::u16string_view kBackupSuffix = u".old";
constexpr uint64_t kMaxTableBytes = 65536;  // a table's line offsets are 16-bit

// A name that stays inside the directory: no separator, no "..", nothing odd.
bool PlainFileName(std::string_view name) {
  // Rejects empty names, names over 64 characters and names containing "..", so "a..b" is refused
  // as well as "..". The loop then allows only letters, digits, '_', '-' and '.', which excludes
  // both '/' and '\'.
  if (name.empty() || name.size() > 64 || name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Splits off the text up to the next '\n' and moves past it. A last line without '\n' comes back
// whole and leaves the text empty. Empty text then yields an empty line on every call, which is
// how a record with no "end" line fails in ParseSwapRecord.
std::string_view NextLine(std::string_view* text) {
  size_t end = text->find('\n');
  if (end == std::string_view::npos) {
    std::string_view line = *text;
    *text = {};
    return line;
  }
  std::string_view line = text->substr(0, end);
  text->remove_prefix(end + 1);
  return line;
}

// The four-iterator std::equal also compares lengths, so a read-back that is shorter or longer
// than bytes does not match.
bool Matches(const platform::ReadResult& read, std::span<const uint8_t> bytes) {
  return read.status == platform::ReadStatus::Ok &&
         std::equal(read.bytes.begin(), read.bytes.end(), bytes.begin(), bytes.end());
}

}  // namespace

// A record for version 7 that adds a.tbl and replaces b.tbl reads "zorvex-table-swap 1\nversion
// 7\nadd a.tbl\nreplace b.tbl\nend\n".
std::string SwapRecordText(const SwapRecord& record) {
  std::string out =
      std::string(kRecordHeader) + "\nversion " + std::to_string(record.version) + "\n";
  for (const SwapFile& f : record.files) out += (f.replaces ? "replace " : "add ") + f.name + "\n";
  return out + "end\n";
}

std::optional<SwapRecord> ParseSwapRecord(std::string_view text) {
  SwapRecord record;
  if (NextLine(&text) != kRecordHeader) return std::nullopt;
  std::string_view version = NextLine(&text);
  if (!version.starts_with("version ")) return std::nullopt;
  // Eight is the length of "version ".
  version.remove_prefix(8);
  // The number must fill the rest of the line. "version 7x" fails the end check, while "version "
  // with nothing after it, or a value above 4294967295, fails on ec.
  auto [end, ec] = std::from_chars(version.data(), version.data() + version.size(), record.version);
  if (ec != std::errc() || end != version.data() + version.size()) return std::nullopt;
  // The closing line proves the record whole (it is written in one atomic replace anyway).
  for (std::string_view line = NextLine(&text); line != "end"; line = NextLine(&text)) {
    bool replaces = line.starts_with("replace ");
    if (!replaces && !line.starts_with("add ")) return std::nullopt;
    // The offsets are the lengths of "replace " (8) and "add " (4).
    std::string_view name = line.substr(replaces ? 8 : 4);
    if (!PlainFileName(name)) return std::nullopt;
    record.files.push_back({std::string(name), replaces});
  }
  // After "end\n" nothing should remain, so any text after the closing line is rejected. A closing
  // "end" with no newline also leaves the text empty and is accepted.
  if (!text.empty()) return std::nullopt;
  return record;
}

TableSwap::TableSwap(platform::FileSystem& files, std::u16string dir)
    : files_(files), dir_(std::move(dir)) {
  // The separator follows the directory's own last character: "/data/" gives '/', while "\Tables\"
  // or an empty directory gives '\'.
  separator_ = !dir_.empty() && dir_.back() == u'/' ? u'/' : u'\\';
}

// The paths are "<dir>update.new<sep>" for staging, that plus the name for a staged file, and that
// plus ".old" for a backup. The installed file is "<dir><name>" and the record is
// "<dir>update.new<sep>commit".
std::u16string TableSwap::StagingDir() const {
  return dir_ + std::u16string(kSwapDirName) + separator_;
}
std::u16string TableSwap::Staged(const std::string& name) const {
  return StagingDir() + platform::Utf8ToUtf16(name);
}
std::u16string TableSwap::Backup(const std::string& name) const {
  return Staged(name) + std::u16string(kBackupSuffix);
}
std::u16string TableSwap::Installed(const std::string& name) const {
  return dir_ + platform::Utf8ToUtf16(name);
}
std::u16string TableSwap::CommitRecord() const {
  return StagingDir() + std::u16string(kCommitName);
}

std::string TableSwap::Reason() const {
  return std::string(platform::FileErrorText(platform::LastFileError()));
}

// Only the staging directory's existence is checked, so a leftover directory with no commit record
// also counts as pending.
bool TableSwap::Pending() const { return files_.Exists(dir_ + std::u16string(kSwapDirName)); }

bool TableSwap::Stage(const std::string& name, std::span<const uint8_t> bytes, std::string* why) {
  // Creates the staging directory on demand, so any file may be staged first.
  if (!files_.CreateDirectories(StagingDir()) || !files_.ReplaceFile(Staged(name), bytes)) {
    *why = "cannot stage " + name + ": " + Reason();
    return false;
  }
  if (!Matches(files_.ReadWholeFile(Staged(name)), bytes)) {
    *why = "cannot stage " + name + ": the staged copy does not read back as written";
    return false;
  }
  return true;
}

bool TableSwap::Commit(const SwapRecord& record, std::string* why) {
  std::string text = SwapRecordText(record);
  // Writes only the record; every file it names must already have been staged.
  if (!files_.ReplaceFile(CommitRecord(),
                          {reinterpret_cast<const uint8_t*>(text.data()), text.size()})) {
    *why = "cannot write the commit record: " + Reason();
    return false;
  }
  return true;
}

bool TableSwap::Move(const SwapFile& file, std::string* why) {
  // The installed table is copied aside, not moved: the rename below replaces it in one step,
  // so a program that looked before the swap began never finds the name missing.
  if (file.replaces) {
    platform::ReadResult old = files_.ReadSmallFile(Installed(file.name), kMaxTableBytes);
    // Any status other than Ok stops the move before anything is changed, so the installed table
    // stays in place.
    if (old.status != platform::ReadStatus::Ok) {
      *why = "cannot keep a copy of the installed " + file.name + ": " +
             (files_.Exists(Installed(file.name)) && old.status == platform::ReadStatus::CannotOpen
                  ? std::string(platform::FileErrorText(platform::FileError::InTheWay))
                  : "it cannot be read as a table");
      return false;
    }
    // The backup must exist before the rename, because RollBack restores a replaced table only
    // from its ".old" copy.
    if (!files_.ReplaceFile(Backup(file.name), old.bytes)) {
      *why = "cannot keep a copy of the installed " + file.name + ": " + Reason();
      return false;
    }
  }
  // The rename removes the staged name. For an added file, RollBack takes a missing staged copy to
  // mean the file was moved in.
  if (!files_.RenameFile(Staged(file.name), Installed(file.name))) {
    *why = "cannot put the new " + file.name + " in place: " + Reason();
    return false;
  }
  return true;
}

bool TableSwap::Finish(std::string* why) {
  // Removing the record is the point at which the new set stands. If it fails, a later RollBack
  // still restores the old copies.
  if (!files_.RemoveFile(CommitRecord())) {
    *why = "cannot remove the commit record: " + Reason();
    return false;
  }
  // The result is ignored; a leftover staging directory is cleared by a later RollBack.
  files_.RemoveDirectory(dir_ + std::u16string(kSwapDirName));
  return true;
}

bool TableSwap::RollBack(bool* undone, std::string* why) {
  *undone = false;
  platform::ReadResult read = files_.ReadWholeFile(CommitRecord());
  // Enters when the record was opened, or when it still exists though it could not be opened. With
  // no record, the read gives CannotOpen and Exists gives false, so only the directory removal
  // below runs and *undone stays false.
  if (read.status != platform::ReadStatus::CannotOpen || files_.Exists(CommitRecord())) {
    auto record = ParseSwapRecord(
        std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()));
    // An existing record that cannot be read or parsed stops the rollback and stays in place.
    if (read.status != platform::ReadStatus::Ok || !record) {
      *why = "the commit record of an interrupted update cannot be read";
      return false;
    }
    // A replaced table has its old copy aside; without one it was never touched. An added
    // table whose staged copy is gone was moved in.
    for (auto f = record->files.rbegin(); f != record->files.rend(); ++f) {
      // Renaming the backup over the installed name brings the old table back and consumes the
      // backup. A backup made before its rename happened holds the same content, so restoring it
      // changes nothing.
      if (files_.Exists(Backup(f->name))) {
        if (!files_.RenameFile(Backup(f->name), Installed(f->name))) {
          *why = "cannot put " + f->name + " back: " + Reason();
          return false;
        }
      } else if (!f->replaces && !files_.Exists(Staged(f->name)) &&
                 files_.Exists(Installed(f->name)) && !files_.RemoveFile(Installed(f->name))) {
        *why = "cannot remove the new " + f->name + ": " + Reason();
        return false;
      }
    }
    // The record is removed only after every file is restored, so any failure above leaves it for
    // the next attempt.
    if (!files_.RemoveFile(CommitRecord())) {
      *why = "cannot remove the commit record: " + Reason();
      return false;
    }
    *undone = true;
  }
  // Without a record the set is whole; staged files that cannot go now go next time.
  files_.RemoveDirectory(dir_ + std::u16string(kSwapDirName));
  return true;
}

bool SettleTableSet(platform::FileSystem& files, std::u16string_view tablePath, std::string* why) {
  // Everything up to and including the last '/' or '\' is the directory, so "\Tables\a.tbl" gives
  // "\Tables\". A bare name has no directory and is treated as settled.
  size_t cut = tablePath.find_last_of(u"\\/");
  if (cut == std::u16string_view::npos) return true;
  TableSwap swap(files, std::u16string(tablePath.substr(0, cut + 1)));
  // Checked before locking, so a directory with nothing pending costs one existence check and no
  // lock.
  if (!swap.Pending()) return true;
  auto lock = files.LockDirectory(tablePath.substr(0, cut + 1));
  if (!lock) {
    *why = "cannot lock " + platform::Utf16ToUtf8(tablePath.substr(0, cut + 1));
    return false;
  }
  // Once the lock is ours, a commit record left there belongs to a tool that has ended.
  bool undone = false;
  // *undone is not passed on; the caller sees only success, or failure with *why.
  return swap.RollBack(&undone, why);
}

}  // namespace zorvex
