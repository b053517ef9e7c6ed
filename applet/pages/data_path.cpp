/*
 * Reads the installation directory from the current user's settings key and, when a format is
 * given, joins a formatted file name onto it. The result is always handed out as a
 * garbage-collected copy.
 */
#include "applet/pages/data_path.h"

#include <string>

#include "applet/framework/garbage_collector.h"
#include "applet/framework/module.h"
#include "applet/framework/reg_key.h"
#include "core/registry_schema.h"

namespace zorvex::applet {

CString* ResolveDataPath(const char16_t* format, const std::vector<FormatArg>& args) {
  const platform::Env* env = TheModule().env;
  RootKey hkcu{env ? env->registry : nullptr, platform::Hive::CurrentUser};
  std::u16string settingsPath(schema::kSettingsKey.path);
  CRegKey key(hkcu, settingsPath.c_str());
  std::u16string installDir(schema::kInstallDir.name);
  CString directory;
  // The value is read into a 512-character buffer, and the string then takes its length from the
  // terminator.
  if (char16_t* p = directory.GetBuffer(512)) {
    key.Value(installDir.c_str()).GetString(p, 512, nullptr);
    directory.ReleaseBuffer(-1);
  }
  if (!format) return GcCopy(directory);
  // The file name is formatted with 255 as its length limit before being joined.
  std::u16string name = FormatWide(format, args, 255);
  CString path = PathJoin(directory, name.c_str());
  return GcCopy(path);
}

}  // namespace zorvex::applet
