// Replacing the table set of an installation directory all or nothing, for every reader.
//
// The update tool, holding the directory's lock (FileSystem::LockDirectory) throughout:
//   1. writes every changed table into "update.new\" beside the tables (each file synced);
//   2. writes the commit record "update.new\commit" in one atomic replace, naming every file
//      and whether it replaces an installed one;
//   3. for each file copies the installed table to "update.new\<name>.old", then renames the
//      new one over it (each step synced; the name is never missing);
//   4. removes the commit record (from here on the new set stands), then "update.new\".
// A commit record that outlives its tool (killed, or a file it could not move) is undone by
// the next holder of the lock: the tool's next start, or any program about to load a table
// (TableFile::Load calls SettleTableSet). So a program reads the old set or the new one, never
// a mix, and what a killed tool left in "update.new\" is gone once anything reads a table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files.h"

namespace zorvex {

inline constexpr std::u16string_view kSwapDirName = u"update.new";

struct SwapFile {
  std::string name;  // a plain file name in the installation directory
  bool replaces;     // an installed file of that name was moved aside (else the file is new)
};

struct SwapRecord {
  uint32_t version = 0;  // the data version being installed (for the log)
  std::vector<SwapFile> files;
};

std::string SwapRecordText(const SwapRecord& record);
// nullopt for anything but a whole record whose names are plain file names.
std::optional<SwapRecord> ParseSwapRecord(std::string_view text);

// The steps above over one directory. Every call requires the caller to hold the directory's
// lock. A false result comes with *why (what failed and, from LastFileError, the reason).
class TableSwap {
 public:
  // dir: the installation directory ending with its separator ("\" on the device).
  TableSwap(platform::FileSystem& files, std::u16string dir);

  // Step 1 for one file; the staged copy is read back and compared.
  bool Stage(const std::string& name, std::span<const uint8_t> bytes, std::string* why);
  // Step 2.
  bool Commit(const SwapRecord& record, std::string* why);
  // Step 3 for one file of the committed record.
  bool Move(const SwapFile& file, std::string* why);
  // Step 4. False when the record cannot be removed (the swap then still counts as undone by
  // the next holder; roll back). Leftover staged files are not a failure.
  bool Finish(std::string* why);

  // Undoes a committed swap (the moved tables go back, the added ones are removed), then
  // removes "update.new\". *undone says whether there was a commit record to undo. False with
  // *why when a table cannot be put back: the record stays, so the next holder tries again.
  // Staged files that cannot be removed are no failure: without a record the set is whole.
  bool RollBack(bool* undone, std::string* why);

  // Whether an update left anything in this directory (one look, no lock).
  bool Pending() const;

  std::u16string StagingDir() const;

 private:
  std::u16string Staged(const std::string& name) const;
  std::u16string Backup(const std::string& name) const;
  std::u16string Installed(const std::string& name) const;
  std::u16string CommitRecord() const;
  std::string Reason() const;

  platform::FileSystem& files_;
  std::u16string dir_;
  char16_t separator_;
};

// Called before a table is read from tablePath: when an update left anything in the table's
// directory, waits for the directory's lock, rolls back what is committed and removes the
// rest. False with *why when it cannot be undone; the tables there may then be a mix and must
// not be read. True at once (one existence check) when nothing is pending.
bool SettleTableSet(platform::FileSystem& files, std::u16string_view tablePath, std::string* why);

}  // namespace zorvex
