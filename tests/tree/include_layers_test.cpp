// The include graph of the source tree, read from the files themselves (no build, no process):
// every include between folders runs down the layers below, no folders (and no files) include
// each other in a circle, and the platform includes nothing of the product or of the window
// system.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zorvex::test {
namespace {

namespace fs = std::filesystem;

// The layers, lowest first. A folder may include its own files, any folder of a lower layer, and
// of its own layer only what kSameLayer lists.
struct Layer {
  const char* name;
  std::vector<std::string> folders;
};
const Layer kLayers[] = {
    // Text, clock, environment, the device-path mapping, host file I/O: needs nothing of ours.
    {"platform base", {"platform/base"}},
    // One folder per service of the phone platform, each with its contract, implementations,
    // fake and wrappers; a service uses base and the services kSameLayer names.
    {"platform services",
     {"platform/ipc", "platform/files", "platform/registry", "platform/secrets", "platform/http",
      "platform/calllog", "platform/process", "platform/shell", "platform/notify", "platform/phone",
      "platform/services", "platform/faults"}},
    // The composition root: the one place that names the concrete services.
    {"platform composition root", {"platform"}},
    // The window system: model, controls, user actions, dump, headless renderer, remote.
    {"window system", {"ui"}},
    // The Qt renderer, loaded by programs that show windows on a display.
    {"Qt renderer", {"ui/qt"}},
    // The platform's own programs: the phone, the services host, the control panel. They know
    // nothing of the product they run.
    {"platform programs", {"device/phone", "device/services-host", "device/control-panel"}},
    // The product's rules: schema, tables, stores, dialing, publishing; no window.
    {"core", {"core"}},
    // The product: the service, the call-time dialog, the settings applet, setup, update, the
    // loader, the tools, and the resources of the dialog and the applet.
    {"product",
     {"resources/dialgate", "resources/applet", "service", "dialgate", "setup", "update", "loader",
      "applet/framework", "applet/pages", "applet/cpl", "tools", "tools/zorvex-data",
      "tools/gen-data"}},
    // The device's programs that know the product: the phone application (it hosts the
    // service's in-call menu) and zorvex-device (it creates devices and installs packages).
    {"device programs", {"device/phone-app", "device/zorvex-device"}},
};

// Includes between folders of one layer, each from the folder that needs the other.
const std::set<std::pair<std::string, std::string>> kSameLayer = {
    {"platform/process", "platform/files"},      // programs and libraries are files
    {"platform/shell", "platform/files"},        // the shell opens files
    {"platform/notify", "platform/registry"},    // notifications watch registry values
    {"platform/phone", "platform/ipc"},          // the phone's socket
    {"platform/phone", "platform/files"},        //
    {"platform/phone", "platform/registry"},     // the phone's state keys
    {"platform/services", "platform/ipc"},       // the services host's socket
    {"platform/services", "platform/phone"},     //
    {"platform/services", "platform/notify"},    //
    {"platform/services", "platform/registry"},  //
    {"platform/services", "platform/process"},   //
    // The fault injectors wrap the services they fail.
    {"platform/faults", "platform/files"},
    {"platform/faults", "platform/registry"},
    {"platform/faults", "platform/process"},
    {"platform/faults", "platform/calllog"},
    {"platform/faults", "platform/notify"},
    {"dialgate", "resources/dialgate"},
    {"applet/pages", "applet/framework"},
    {"applet/pages", "resources/applet"},
    {"applet/pages", "update"},  // the Update page starts the update tool
    {"applet/cpl", "applet/framework"},
    {"applet/cpl", "applet/pages"},
    {"applet/cpl", "resources/applet"},
    {"tools/zorvex-data", "tools"},
    {"tools/zorvex-data", "update"},  // update-* verbs
    {"tools/gen-data", "tools"},
};

const char* const kTopFolders[] = {"platform", "ui",        "core",   "service", "dialgate",
                                   "applet",   "setup",     "update", "loader",  "tools",
                                   "device",   "resources", "data",   "package"};

// The folder a file belongs to: a platform service, a device program, a tool, a part of the
// applet or of the resources, the Qt renderer; otherwise its top folder.
std::string FolderOf(const std::string& path) {
  size_t slash = path.find('/');
  std::string top = path.substr(0, slash);
  size_t next = slash == std::string::npos ? std::string::npos : path.find('/', slash + 1);
  if (next != std::string::npos && (top == "platform" || top == "device" || top == "tools" ||
                                    top == "applet" || top == "resources" || top == "ui")) {
    return path.substr(0, next);
  }
  return top;
}

struct Include {
  std::string from, to;  // paths from the top of the tree
};

// The name a line includes in quotes ('#include "a/b.h"', blanks allowed around the '#'),
// or empty. Written out by hand: std::regex trips GCC 12's warnings under the sanitizers.
std::string QuotedInclude(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return "";
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || line[i] != '"') return "";
  size_t end = line.find('"', i + 1);
  if (end == std::string::npos || end == i + 1) return "";
  return line.substr(i + 1, end - i - 1);
}

std::vector<Include> ReadIncludes(const fs::path& root) {
  std::vector<Include> out;
  for (const char* top : kTopFolders) {
    if (!fs::exists(root / top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      const std::string from = entry.path().lexically_relative(root).generic_string();
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) {
        std::string to = QuotedInclude(line);
        if (to.empty()) continue;
        // A name without a folder is beside the file including it.
        if (to.find('/') == std::string::npos) {
          to = (fs::path(from).parent_path() / to).generic_string();
        }
        out.push_back({from, to});
      }
    }
  }
  return out;
}

class IncludeLayers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    includes_ = ReadIncludes(ZORVEX_SOURCE_DIR);
    for (size_t i = 0; i < std::size(kLayers); ++i) {
      for (const auto& folder : kLayers[i].folders) layerOf_[folder] = i;
    }
  }

  static std::vector<Include> includes_;
  static std::map<std::string, size_t> layerOf_;
};
std::vector<Include> IncludeLayers::includes_;
std::map<std::string, size_t> IncludeLayers::layerOf_;

TEST_F(IncludeLayers, TheTreeIsRead) {
  // Guards the checks below against reading nothing (a moved tree, a broken pattern).
  EXPECT_GT(includes_.size(), 500u);
  std::set<std::string> folders;
  for (const auto& i : includes_) folders.insert(FolderOf(i.from));
  for (const char* known : {"platform/base", "platform/registry", "ui", "core", "dialgate"}) {
    EXPECT_TRUE(folders.count(known)) << known;
  }
}

TEST_F(IncludeLayers, EveryFolderHasALayer) {
  std::set<std::string> missing;
  for (const auto& i : includes_) {
    if (!layerOf_.count(FolderOf(i.from))) missing.insert(FolderOf(i.from));
  }
  for (const auto& f : missing) ADD_FAILURE() << f << " is in no layer of this test";
}

TEST_F(IncludeLayers, IncludesRunDownTheLayers) {
  for (const auto& i : includes_) {
    const std::string from = FolderOf(i.from), to = FolderOf(i.to);
    if (from == to) continue;
    if (to == "tests" || to == "bench" || to == "fuzz") {
      ADD_FAILURE() << i.from << " includes " << i.to << ": shipped code uses no test code";
      continue;
    }
    auto a = layerOf_.find(from), b = layerOf_.find(to);
    if (a == layerOf_.end() || b == layerOf_.end()) continue;  // not ours (generated, system)
    if (b->second < a->second) continue;
    if (b->second == a->second && kSameLayer.count({from, to})) continue;
    ADD_FAILURE() << i.from << " includes " << i.to << ": " << from << " ("
                  << kLayers[a->second].name << ") may not include " << to << " ("
                  << kLayers[b->second].name << ")";
  }
}

TEST_F(IncludeLayers, ThePlatformIncludesNothingOfTheProductOrTheWindowSystem) {
  for (const auto& i : includes_) {
    const std::string from = FolderOf(i.from), to = FolderOf(i.to);
    if (from.rfind("platform", 0) != 0 || to.rfind("platform", 0) == 0) continue;
    if (!layerOf_.count(to)) continue;  // the standard library and system headers
    ADD_FAILURE() << i.from << " includes " << i.to;
  }
}

// Fails the test once for every circle in the graph (a node met again while it is still on
// the path of the depth-first search closes one).
void ReportCircles(const std::map<std::string, std::set<std::string>>& graph) {
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  std::set<std::string> reported;
  std::function<void(const std::string&)> visit = [&](const std::string& f) {
    state[f] = 1;
    path.push_back(f);
    if (auto edges = graph.find(f); edges != graph.end()) {
      for (const auto& next : edges->second) {
        if (state[next] == 1) {
          std::string circle;
          for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) {
            circle += *it + " -> ";
          }
          if (reported.insert(circle).second) ADD_FAILURE() << "circle: " << circle << next;
        } else if (state[next] == 0) {
          visit(next);
        }
      }
    }
    path.pop_back();
    state[f] = 2;
  };
  for (const auto& [node, _] : graph) {
    if (state[node] == 0) visit(node);
  }
}

TEST_F(IncludeLayers, NoFoldersIncludeEachOtherInACircle) {
  std::map<std::string, std::set<std::string>> graph;
  for (const auto& i : includes_) {
    const std::string from = FolderOf(i.from), to = FolderOf(i.to);
    if (from != to && layerOf_.count(to)) graph[from].insert(to);
  }
  ReportCircles(graph);
}

// Inside a folder too: a header and its source are one unit, and no unit needs, through any
// chain of includes, a unit that needs it back.
TEST_F(IncludeLayers, NoFilesIncludeEachOtherInACircle) {
  const auto unitOf = [](const std::string& path) {
    return (fs::path(path).parent_path() / fs::path(path).stem()).generic_string();
  };
  std::map<std::string, std::set<std::string>> graph;
  for (const auto& i : includes_) {
    if (!layerOf_.count(FolderOf(i.to))) continue;  // the standard library and system headers
    const std::string from = unitOf(i.from), to = unitOf(i.to);
    if (from != to) graph[from].insert(to);
  }
  ReportCircles(graph);
}

}  // namespace
}  // namespace zorvex::test
