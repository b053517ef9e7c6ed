/*
 * Holds the single Module value and loads string resources into strings owned by the module's
 * collector.
 */
#include "applet/framework/module.h"

#include "applet/framework/garbage_collector.h"

namespace zorvex::applet {

Module& TheModule() {
  static Module module;
  return module;
}

CString* GcLoadString(int id) {
  CString* s = ModuleGarbage().Make<CString>();
  if (s) s->LoadString(TheModule().instance, id);
  return s;
}

}  // namespace zorvex::applet
