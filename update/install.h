// Installing a verified data set into the installation directory all or nothing, for every
// reader, whatever moment the tool dies at (the swap itself: core/table_swap.h).
//
// The directory's lock is held from the first staged file to the last rename, so no program
// loads a table in between. A failure on the way rolls the swap back before the lock is let
// go; a kill leaves a commit record that the next holder of the lock (a program loading a
// table, or the tool's next start) rolls back. "DataVersion" is recorded only once the new
// set stands.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "update/index.h"
#include "update/update_log.h"

namespace zorvex::update {

class SetInstaller {
 public:
  // targetDir is a device path ending with "\".
  SetInstaller(platform::FileSystem& files, platform::Registry& registry, UpdateLog& log,
               std::u16string targetDir);

  // Undoes what an interrupted run left. False with *why when it cannot be undone (the tables
  // may then be a mix; every reader refuses them until it can).
  bool Settle(std::string* why);

  // Installs the set: every file of index, bytes by name, all verified by the caller. Files
  // already installed byte for byte are left alone. False with *why when it failed; the
  // installed set is then the old one unless LeftUnchanged() says otherwise.
  bool Install(const UpdateIndex& index, const std::map<std::string, std::vector<uint8_t>>& bytes,
               std::string* why);

  // After a failed Install: whether the old set is known to stand.
  bool LeftUnchanged() const { return unchanged_; }

 private:
  bool Swap(const UpdateIndex& index, const std::map<std::string, std::vector<uint8_t>>& bytes,
            std::string* why);

  platform::FileSystem& files_;
  platform::Registry& registry_;
  UpdateLog& log_;
  std::u16string target_;
  bool unchanged_ = true;
};

}  // namespace zorvex::update
