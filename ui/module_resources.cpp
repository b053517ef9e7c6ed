/*
 * Resolves resource ids against one module's tables: each Find function checks the handle, then
 * looks the id up in the map for its resource kind.
 */
#include "ui/module_resources.h"

namespace zorvex::platform::ui {

namespace {

template <typename T>
const T* Lookup(const std::map<int, T>& table, int id) {
  // The pointer returned points into the map itself, so it lives as long as the module's resources
  // do; an id that is absent gives null.
  auto it = table.find(id);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace

const std::u16string* FindStringResource(Hinstance module, int id) {
  return module ? Lookup(module->strings, id) : nullptr;
}

const DialogTemplate* FindDialogResource(Hinstance module, int id) {
  return module ? Lookup(module->dialogs, id) : nullptr;
}

const MenuTemplate* FindMenuResource(Hinstance module, int id) {
  return module ? Lookup(module->menus, id) : nullptr;
}

const std::vector<uint8_t>* FindImageResource(Hinstance module, int id) {
  return module ? Lookup(module->images, id) : nullptr;
}

const std::vector<uint8_t>* FindIconResource(Hinstance module, int id) {
  return module ? Lookup(module->icons, id) : nullptr;
}

}  // namespace zorvex::platform::ui
