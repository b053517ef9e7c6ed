/*
 * Turns the environment into a renderer kind and a screen, and loads the Qt renderer library only
 * when asked. Both choosers return nullopt for an unknown value and write the reason through
 * error, so callers must pass a valid string. LoadQtRenderer finds the library, resolves its entry
 * point and takes ownership of the renderer it creates. The library handle is never closed.
 */
#include "ui/renderer_choice.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace zorvex::platform::ui {

namespace {

// An empty value counts as unset, so DISPLAY= with nothing after it does not choose Qt.
bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// The directory this library was loaded from.
std::filesystem::path OwnDirectory() {
  Dl_info info{};
  // dladdr on the address of a function defined here gives the file of the shared object that
  // holds it. On failure the path is empty, and the library name alone is later handed to dlopen,
  // which then searches its usual paths.
  if (dladdr(reinterpret_cast<void*>(&LoadQtRenderer), &info) && info.dli_fname) {
    return std::filesystem::path(info.dli_fname).parent_path();
  }
  return {};
}

}  // namespace

std::optional<RendererKind> RendererFromEnvironment(std::string* error) {
  const char* v = std::getenv("ZORVEX_UI");
  std::string_view choice = v ? v : "";
  if (choice == "qt") return RendererKind::kQt;
  if (choice == "headless") return RendererKind::kHeadless;
  // A set but unknown value is an error rather than a fallback, so a misspelt choice never quietly
  // picks the other renderer.
  if (!choice.empty()) {
    *error = "ZORVEX_UI must be qt or headless, not '" + std::string(choice) + "'";
    return std::nullopt;
  }
  // Only whether these variables are set is checked, not whether a display can be opened.
  bool display = Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM");
  return display ? RendererKind::kQt : RendererKind::kHeadless;
}

std::optional<Screen> ScreenFromEnvironment(std::string* error) {
  const char* v = std::getenv("ZORVEX_UI_SCREEN");
  std::string_view screen = v ? v : "";
  // Unset and empty both give the 240x320 screen.
  if (screen.empty() || screen == "240x320") return Screen::Portrait96();
  if (screen == "480x640") return Screen::Portrait192();
  *error = "ZORVEX_UI_SCREEN must be 240x320 or 480x640, not '" + std::string(screen) + "'";
  return std::nullopt;
}

std::unique_ptr<Renderer> LoadQtRenderer(std::string* error) {
  std::filesystem::path lib = Set("ZORVEX_UI_QT_LIBRARY")
                                  ? std::filesystem::path(std::getenv("ZORVEX_UI_QT_LIBRARY"))
                                  : OwnDirectory() / "libzorvex_ui_qt.so";
  // Kept loaded for the life of the process: Qt does not support being unloaded.
  void* handle = dlopen(lib.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    // dlerror holds the loader's reason; when it has none, the path that was tried is reported
    // instead.
    const char* why = dlerror();
    *error = "cannot load the Qt renderer: " + std::string(why ? why : lib.string());
    return nullptr;
  }
  using Create = Renderer* (*)();
  // dlsym looks the entry point up by its plain, unmangled name.
  auto create = reinterpret_cast<Create>(dlsym(handle, "ZorvexCreateQtRenderer"));
  if (!create) {
    *error = "the Qt renderer library has no entry point: " + lib.string();
    return nullptr;
  }
  // The unique_ptr owns the renderer from here on; a null result is returned as is, with the
  // reason set.
  std::unique_ptr<Renderer> renderer(create());
  if (!renderer) *error = "the Qt renderer could not start (no display?)";
  return renderer;
}

}  // namespace zorvex::platform::ui
