/*
 * Installs a verified set through TableSwap while holding the target directory's lock. Settle
 * rolls back leftovers only when a swap is pending. Install locks the directory and runs Swap. If
 * Swap fails, Install rolls back before the lock is released, and clears unchanged_ when that
 * rollback fails. Swap undoes any leftover, stages only the files whose installed bytes differ,
 * commits a record, moves each staged file, finishes, and then records the data version.
 */
#include "update/install.h"

#include "core/table_swap.h"
#include "platform/base/text.h"
#include "update/settings.h"

namespace zorvex::update {
namespace {

// The installed copy counts as current only when it reads, has the announced size and has the
// announced hash; a missing file fails the read and is staged.
bool Matches(const platform::ReadResult& read, const IndexFile& file) {
  return read.status == platform::ReadStatus::Ok && read.bytes.size() == file.size &&
         HashBytes(read.bytes) == file.sha256;
}

std::string Reason() { return std::string(platform::FileErrorText(platform::LastFileError())); }

}  // namespace

SetInstaller::SetInstaller(platform::FileSystem& files, platform::Registry& registry,
                           UpdateLog& log, std::u16string targetDir)
    : files_(files), registry_(registry), log_(log), target_(std::move(targetDir)) {}

bool SetInstaller::Settle(std::string* why) {
  TableSwap swap(files_, target_);
  // Without a pending swap, Settle returns at once and never takes the lock.
  if (!swap.Pending()) return true;
  auto lock = files_.LockDirectory(target_);
  if (!lock) {
    *why = "cannot lock the installation directory " + platform::Utf16ToUtf8(target_);
    return false;
  }
  bool undone = false;
  if (!swap.RollBack(&undone, why)) {
    *why = "an interrupted installation cannot be undone: " + *why;
    return false;
  }
  if (undone) log_.Line("Undid the interrupted installation of an earlier run");
  return true;
}

bool SetInstaller::Install(const UpdateIndex& index,
                           const std::map<std::string, std::vector<uint8_t>>& bytes,
                           std::string* why) {
  // Reset on each call so an earlier failure's state does not carry over.
  unchanged_ = true;
  auto lock = files_.LockDirectory(target_);
  if (!lock) {
    *why = "cannot lock the installation directory " + platform::Utf16ToUtf8(target_) + ": " +
           Reason();
    return false;
  }
  // `lock` stays alive until Install returns, so the rollback below runs under the same lock as
  // the failed swap.
  if (Swap(index, bytes, why)) return true;
  // Put the old set back before anyone else may look.
  TableSwap swap(files_, target_);
  bool undone = false;
  std::string stuck;
  if (!swap.RollBack(&undone, &stuck)) {
    // The old set can no longer be vouched for, and LeftUnchanged() reports that.
    unchanged_ = false;
    *why += "; putting the old tables back failed too (" + stuck +
            "): the next program to read a table tries again";
  } else if (undone) {
    log_.Line("Rolled back: the installed tables are the old set again");
  }
  return false;
}

bool SetInstaller::Swap(const UpdateIndex& index,
                        const std::map<std::string, std::vector<uint8_t>>& bytes,
                        std::string* why) {
  TableSwap swap(files_, target_);
  bool undone = false;
  // A leftover from an earlier killed run is rolled back before anything new is staged.
  if (!swap.RollBack(&undone, why)) {
    *why = "an interrupted installation cannot be undone: " + *why;
    return false;
  }
  if (undone) log_.Line("Undid the interrupted installation of an earlier run");

  SwapRecord record{index.version, {}};
  for (const IndexFile& f : index.files) {
    std::u16string installed = target_ + platform::Utf8ToUtf16(f.name);
    if (Matches(files_.ReadWholeFile(installed), f)) continue;  // unchanged: left alone
    // bytes must hold every name of the index; at() throws for a missing one.
    if (!swap.Stage(f.name, bytes.at(f.name), why)) return false;
    // Each staged file is recorded with whether a file of that name was already installed.
    record.files.push_back({f.name, files_.Exists(installed)});
  }
  log_.Line("Staged " + std::to_string(record.files.size()) + " changed files");
  // When every file already matches, nothing is committed or moved, yet the version below is still
  // recorded; the log then reads "Staged 0 changed files".
  if (!record.files.empty()) {
    if (!swap.Commit(record, why)) return false;
    log_.Line("Committed data version " + std::to_string(index.version));
    for (const SwapFile& file : record.files) {
      if (!swap.Move(file, why)) return false;
      log_.Line("Replaced " + file.name);
    }
    if (!swap.Finish(why)) return false;
  }
  // The new set stands; a registry that refuses the version only costs a download next time.
  if (!RecordDataVersion(registry_, index.version)) {
    log_.Line("Warning: cannot record data version " + std::to_string(index.version) +
              " in the registry (the next run fetches the set again)");
  }
  return true;
}

}  // namespace zorvex::update
