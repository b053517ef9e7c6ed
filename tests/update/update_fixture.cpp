#include "tests/update/update_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "core/table_file.h"
#include "platform/base/text.h"
#include "platform/registry/reg_key.h"
#include "update/settings.h"

namespace zorvex::test {
namespace fs = std::filesystem;

TableSet ReadPlainTables(const fs::path& dir) {
  TableSet out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".txt") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    out[entry.path().stem().string() + ".dat"] =
        std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

TableSet ShippedTables() {
  TableSet tables = ReadPlainTables(fs::path(ZORVEX_SOURCE_DIR) / "data");
  tables.erase("CMakeLists.dat");
  return tables;
}

TableSet DemoTables() {
  TableSet tables = ShippedTables();
  for (auto& [name, text] : ReadPlainTables(fs::path(ZORVEX_SOURCE_DIR) / "data/update-demo")) {
    tables[name] = text;
  }
  return tables;
}

std::string Scramble(std::string plain) {
  ScrambleTable(std::span(reinterpret_cast<uint8_t*>(plain.data()), plain.size()));
  return plain;
}

Publisher::Publisher() { update::GenerateKeyPair(&pub, &secret); }

Site Publisher::Publish(const TableSet& tables, uint32_t version) const {
  Site site;
  for (const auto& [name, text] : tables) site[name] = Scramble(text);
  site["update.xml"] = Sign(IndexOf(site, version));
  return site;
}

update::UpdateIndex Publisher::IndexOf(const Site& site, uint32_t version) {
  update::UpdateIndex index;
  index.version = version;
  for (const auto& [name, bytes] : site) {
    if (name == "update.xml") continue;
    index.files.push_back({name, bytes.size(),
                           update::HashBytes(std::span(
                               reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))});
  }
  return index;
}

std::string Publisher::Sign(const update::UpdateIndex& index) const {
  return update::SignedIndexText(index, secret);
}

update::UpdateArgs PageArgs(const std::string& server) {
  return {platform::Utf8ToUtf16(server), std::u16string(kInstallDir), u"update.xml",
          std::u16string(kInstallDir),   std::u16string(kTempDir),    std::u16string(kLogPath)};
}

std::string PageCommandLine(const std::string& server) {
  std::string dir = platform::Utf16ToUtf8(kInstallDir);
  return server + " \"" + dir + "\" update.xml \"" + dir + "\" \"" +
         platform::Utf16ToUtf8(kTempDir.substr(0, kTempDir.size() - 1)) + "\" \"" +
         platform::Utf16ToUtf8(kLogPath) + "\"";
}

void InstallSet(platform::FileSystem& files, platform::Registry& registry, const TableSet& tables,
                const update::PublicKey& key, uint32_t version) {
  files.CreateDirectories(kInstallDir);
  for (const auto& [name, text] : tables) {
    std::string bytes = Scramble(text);
    files.ReplaceFile(std::u16string(kInstallDir) + platform::Utf8ToUtf16(name),
                      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  std::string hex = update::ToHex(key) + "\n";
  files.ReplaceFile(std::u16string(kInstallDir) + std::u16string(update::kPublisherKeyFile),
                    std::span(reinterpret_cast<const uint8_t*>(hex.data()), hex.size()));
  update::RecordDataVersion(registry, version);
}

std::string ReadString(platform::FileSystem& files, std::u16string_view path) {
  platform::ReadResult read = files.ReadWholeFile(path);
  return std::string(read.bytes.begin(), read.bytes.end());
}

std::map<std::string, std::string> InstalledTables(platform::FileSystem& files,
                                                   const std::vector<std::string>& names) {
  std::map<std::string, std::string> out;
  for (const std::string& name : names) {
    out[name] = ReadString(files, std::u16string(kInstallDir) + platform::Utf8ToUtf16(name));
  }
  return out;
}

std::vector<std::string> TableNames(const TableSet& a, const TableSet& b) {
  std::set<std::string> names;
  for (const auto& [name, text] : a) names.insert(name);
  for (const auto& [name, text] : b) names.insert(name);
  return {names.begin(), names.end()};
}

std::map<std::string, std::string> Expected(const TableSet& tables,
                                            const std::vector<std::string>& names) {
  std::map<std::string, std::string> out;
  for (const std::string& name : names) {
    auto it = tables.find(name);
    out[name] = it == tables.end() ? "" : Scramble(it->second);
  }
  return out;
}

fs::path MakeSweepScratch(const std::string& name) {
  fs::path base =
      ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / (name + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

TableSet Reversed(const TableSet& tables) {
  TableSet out;
  for (const auto& [name, text] : tables) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find("\r\n", start);
      end = end == std::string::npos ? text.size() : end;
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    std::string reversed;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) reversed += *line + "\r\n";
    out[name] = reversed;
  }
  return out;
}

ReadSet ReadAsAProgramDoes(platform::FileSystem& files, std::u16string_view dir,
                           const TableSet& oldSet, const TableSet& newSet) {
  ReadSet read;
  bool allOld = true, allNew = true;
  for (const std::string& name : TableNames(oldSet, newSet)) {
    std::optional<std::string> text;
    try {
      TableFile file;
      file.Load(files, std::u16string(dir) + platform::Utf8ToUtf16(name));
      text = std::string(file.text(), file.size());
    } catch (const CTableException& e) {
      if (e.code != kTableCannotOpen) text = "(unreadable, code " + std::to_string(e.code) + ")";
    }
    auto in = [&](const TableSet& set) {
      auto it = set.find(name);
      return it == set.end() ? !text : text && *text == it->second;
    };
    bool isOld = in(oldSet), isNew = in(newSet);
    read.labels[name] = isOld && isNew ? "both" : isOld ? "old" : isNew ? "new" : "neither";
    allOld = allOld && isOld;
    allNew = allNew && isNew;
  }
  read.version = allOld ? "old" : allNew ? "new" : "mixed";
  return read;
}

}  // namespace zorvex::test
