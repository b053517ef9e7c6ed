// Installing a verified data set all or nothing, in a way that survives a kill at any moment.
//
// In the target directory, "update.new\" holds the staged set:
//   1. "staged" lists the names about to be staged, then each file is written there (each
//      write is an atomic replace, synced);
//   2. "commit" (the journal: version and every file's size and SHA-256) is written in one
//      atomic replace. This is the point of no return: before it the installed set is
//      untouched, after it the new set will be installed;
//   3. each installed file that does not yet match the journal is replaced by its staged copy,
//      "DataVersion" is recorded, then the journal and the staged files are removed.
// Every start of the tool first calls CompletePending: a journal is carried through (step 3
// is idempotent), staged files without a journal are removed. So after a kill the installed
// tables are the old set or, once the tool has started again, wholly the new one.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/registry.h"
#include "update/index.h"
#include "update/update_log.h"

namespace zorvex::update {

class SetInstaller {
 public:
  // targetDir is a device path ending with "\".
  SetInstaller(platform::FileSystem& files, platform::Registry& registry, UpdateLog& log,
               std::u16string targetDir);

  enum class Pending { None, Completed, Failed };
  // Finishes or clears what an interrupted run left. Failed (with *why) only when a committed
  // set cannot be completed; the next start tries again.
  Pending CompletePending(std::string* why);

  // Installs the set: every file of index, bytes by name, all verified by the caller.
  // False with *why when it failed; the installed set is then the old one, unless the failure
  // came after the commit (said in *why), which the next start completes.
  bool Install(const UpdateIndex& index, const std::map<std::string, std::vector<uint8_t>>& bytes,
               std::string* why);

  // True once Install wrote its journal (the set will be installed, now or at the next start).
  bool Committed() const { return committed_; }

  std::u16string StagingDir() const { return target_ + u"update.new\\"; }

 private:
  bool Apply(const UpdateIndex& journal, std::string* why);
  void RemoveStaged();
  std::u16string Staged(const std::string& name) const;
  std::u16string Installed(const std::string& name) const;

  platform::FileSystem& files_;
  platform::Registry& registry_;
  UpdateLog& log_;
  std::u16string target_;
  bool committed_ = false;
};

// The journal's text and its parser (exposed for tests).
std::string JournalText(const UpdateIndex& index);
std::optional<UpdateIndex> ParseJournal(std::string_view text);

}  // namespace zorvex::update
