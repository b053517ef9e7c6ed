// The resources of one module (a program or a library), compiled into it: string table, dialog
// templates, menus and GIF images (icons are GIF images too). A module instance handle is a
// pointer to its resources, so every resource load names the module it reads from.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ui/dialog_template.h"

namespace zorvex::platform::ui {

struct ModuleResources {
  std::u16string name;  // for messages: "Zorvex.cpl"
  std::map<int, std::u16string> strings;
  std::map<int, DialogTemplate> dialogs;
  std::map<int, MenuTemplate> menus;
  std::map<int, std::vector<uint8_t>> images;  // GIF files
  std::map<int, std::vector<uint8_t>> icons;   // GIF files
};

// A module instance handle; null is "no module".
using Hinstance = const ModuleResources*;

// Resource lookups; null when the module or the resource is missing.
const std::u16string* FindStringResource(Hinstance module, int id);
const DialogTemplate* FindDialogResource(Hinstance module, int id);
const MenuTemplate* FindMenuResource(Hinstance module, int id);
const std::vector<uint8_t>* FindImageResource(Hinstance module, int id);
const std::vector<uint8_t>* FindIconResource(Hinstance module, int id);

}  // namespace zorvex::platform::ui
