/*
 * Starts, finds and stops services described under the LocalMachine services key, where each
 * subkey names a library (Dll), a three-letter Prefix and an Index 0-9 that together form an
 * instance name such as "ABC0:". Activate loads the library through Processes, finds its
 * Prefix_Init and Prefix_Deinit exports and calls Init. It then keeps the library, Deinit and
 * Init's returned context in running_ under a new handle. Deregister calls Deinit and only then
 * releases the library. Answer maps text requests onto these calls, and StopAll, also run by the
 * destructor, deregisters whatever is still running.
 */
#include "device/services-host/services_host.h"

#include <charconv>

#include "platform/base/text.h"
#include "platform/phone/phone_protocol.h"
#include "platform/registry/reg_key.h"

namespace zorvex::services_host {

namespace {

namespace wire = platform::phone_wire;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

// Result code of every error line this host sends; the text after it carries the reason.
constexpr int32_t kRefused = -1;
// Longest Dll or Prefix string read from a service key.
constexpr size_t kMaxNameChars = 259;

// The name "Foo" gives kServicesKey + "\Foo". Activate refuses names holding a backslash, so a
// name cannot reach a deeper key.
std::u16string ServiceKey(std::u16string_view name) {
  return std::u16string(platform::kServicesKey) + u"\\" + std::u16string(name);
}

// Only exactly three ASCII letters pass: "AB1" and "ABCD" fail. The prefix forms both the instance
// name and the export names.
bool IsPrefix(std::u16string_view prefix) {
  if (prefix.size() != 3) return false;
  for (char16_t c : prefix) {
    bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    if (!letter) return false;
  }
  return true;
}

// Same whole-number rule as the phone program: empty text, a sign, trailing characters or overflow
// fail.
bool ParseUint(const std::string& text, uint32_t* out) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace

ServicesHost::ServicesHost(platform::Registry& registry, platform::Processes& processes, Log log)
    : registry_(registry), processes_(processes), log_(std::move(log)) {}

// Whatever is still running gets its Deinit here; when main has already called StopAll, nothing is
// left to stop.
ServicesHost::~ServicesHost() { StopAll(); }

std::vector<std::u16string> ServicesHost::Registered() {
  std::vector<std::u16string> names;  // none when the key is missing or cannot be read
  registry_.ListSubkeys(platform::Hive::LocalMachine, platform::kServicesKey, &names);
  return names;
}

// A missing Flags value reads as 0, so the service starts. A service that fails to start is logged
// and the remaining ones are still tried.
void ServicesHost::AutoActivate() {
  for (const auto& name : Registered()) {
    auto key = platform::RegKey::Open(registry_, platform::Hive::LocalMachine, ServiceKey(name));
    if (!key) continue;
    uint32_t flags = key->ReadDword(platform::kServiceFlags).value_or(0);
    if (flags & platform::kServiceNoAutoLoad) continue;
    std::string error;
    // Automatic starts pass context 0; a handle of 0 means the start failed.
    if (Activate(name, 0, &error) == 0) {
      log_("cannot start " + Utf16ToUtf8(name) + ": " + error);
    }
  }
}

platform::ServiceHandle ServicesHost::Activate(std::u16string_view name, uint32_t context,
                                               std::string* error) {
  const std::string shown = Utf16ToUtf8(name);
  // Empty names and names with a backslash are refused before any registry lookup.
  if (name.empty() || name.find(u'\\') != std::u16string_view::npos) {
    *error = "'" + shown + "' is not a service name";
    return 0;
  }
  auto key = platform::RegKey::Open(registry_, platform::Hive::LocalMachine, ServiceKey(name));
  if (!key) {
    *error = "no service '" + shown + "' is registered";
    return 0;
  }
  auto dll = key->ReadString(platform::kServiceDll, kMaxNameChars);
  auto prefix = key->ReadString(platform::kServicePrefix, kMaxNameChars);
  // A missing Index reads as 0. Refusing anything above 9 keeps the instance to the prefix plus
  // one digit.
  uint32_t index = key->ReadDword(platform::kServiceIndex).value_or(0);
  if (!dll || dll->empty() || !prefix || !IsPrefix(*prefix) || index > 9) {
    *error = "service '" + shown + "' has no usable Dll, Prefix (three letters) or Index (0-9)";
    return 0;
  }
  // Prefix "ABC" with Index 2 gives the instance "ABC2:".
  std::u16string instance = *prefix + platform::Utf8ToUtf16(std::to_string(index)) + u":";
  // Refuses a second start of the same service name, or a different service claiming the same
  // instance; both comparisons ignore case.
  for (const auto& [handle, r] : running_) {
    if (platform::EqualsNoCase(r.info.name, name) ||
        platform::EqualsNoCase(r.info.instance, instance)) {
      *error = "service '" + shown + "' (" + Utf16ToUtf8(instance) + ") is already running";
      return 0;
    }
  }

  // On failure the message left in `error` is whatever LoadLibrary wrote.
  auto library = processes_.LoadLibrary(*dll, u"", error);
  if (!library) return 0;
  std::string p = Utf16ToUtf8(*prefix);
  // Exports are named from the prefix as read, e.g. "ABC_Init" and "ABC_Deinit". Both must exist
  // before Init runs, so every started service has a Deinit to stop it with.
  auto init = reinterpret_cast<platform::ServiceInitFn>(library->FindExport(p + "_Init"));
  auto deinit = reinterpret_cast<platform::ServiceDeinitFn>(library->FindExport(p + "_Deinit"));
  if (!init || !deinit) {
    *error = Utf16ToUtf8(*dll) + " lacks " + p + (init ? "_Deinit" : "_Init");
    return 0;
  }
  // Init receives the caller's context. A returned 0 means failure: nothing is recorded and Deinit
  // is not called.
  uint32_t instanceContext = init(context);
  if (instanceContext == 0) {
    *error = p + "_Init of " + Utf16ToUtf8(*dll) + " failed";
    return 0;
  }
  // Each successful start takes the next value of nextHandle_.
  platform::ServiceHandle handle = nextHandle_++;
  running_[handle] = {
      {std::u16string(name), instance, handle, *dll}, std::move(library), deinit, instanceContext};
  log_("started " + shown + " as " + Utf16ToUtf8(instance));
  return handle;
}

// Matching ignores case, so "abc2:" finds "ABC2:"; the info is returned by value.
std::optional<platform::ServiceInstanceInfo> ServicesHost::FindInstance(
    std::u16string_view instance) const {
  for (const auto& [handle, r] : running_) {
    if (platform::EqualsNoCase(r.info.instance, instance)) return r.info;
  }
  return std::nullopt;
}

bool ServicesHost::Deregister(platform::ServiceHandle handle, std::string* error) {
  auto it = running_.find(handle);
  if (it == running_.end()) {
    *error = "no running service has handle " + std::to_string(handle);
    return false;
  }
  // The entry leaves running_ before Deinit runs, so List and FindInstance no longer show the
  // service during Deinit.
  Running r = std::move(it->second);
  running_.erase(it);
  r.deinit(r.instanceContext);
  r.library.reset();  // unloads the library, after its Deinit has returned
  log_("stopped " + Utf16ToUtf8(r.info.name));
  return true;
}

std::vector<platform::ServiceInstanceInfo> ServicesHost::List() const {
  std::vector<platform::ServiceInstanceInfo> out;
  for (const auto& [handle, r] : running_) out.push_back(r.info);
  return out;
}

// Each round deregisters the last entry of running_ until none is left. The error is dropped
// because the handle was just taken from the map.
void ServicesHost::StopAll() {
  while (!running_.empty()) {
    std::string error;
    Deregister(std::prev(running_.end())->first, &error);
  }
}

std::string Answer(ServicesHost& host, const std::vector<std::string>& request) {
  namespace sw = platform::services_wire;
  if (request.empty()) return wire::ErrorLine(kRefused, "empty request");
  const std::string& verb = request[0];
  std::string error;
  if (verb == sw::kActivate && request.size() == 3) {
    uint32_t context = 0;
    // The context must be a whole uint32_t, as ParseUint requires.
    if (!ParseUint(request[2], &context)) return wire::ErrorLine(kRefused, "bad context");
    auto handle = host.Activate(Utf8ToUtf16(request[1]), context, &error);
    if (handle == 0) return wire::ErrorLine(kRefused, error);
    // The new instance name is found by scanning List for the handle Activate returned.
    auto info = host.List();
    std::string instance;
    for (const auto& i : info) {
      if (i.handle == handle) instance = Utf16ToUtf8(i.instance);
    }
    // The answer fields are the handle and then the instance, e.g. "7" and "ABC2:".
    return wire::OkLine({std::to_string(handle), instance});
  }
  if (verb == sw::kHandle && request.size() == 2) {
    auto info = host.FindInstance(Utf8ToUtf16(request[1]));
    if (!info) return wire::ErrorLine(kRefused, "no running instance '" + request[1] + "'");
    // Answers the handle and the library path of the matching instance.
    return wire::OkLine({std::to_string(info->handle), Utf16ToUtf8(info->dll)});
  }
  if (verb == sw::kDeregister && request.size() == 2) {
    uint32_t handle = 0;
    if (!ParseUint(request[1], &handle)) return wire::ErrorLine(kRefused, "bad handle");
    if (!host.Deregister(handle, &error)) return wire::ErrorLine(kRefused, error);
    return wire::OkLine();
  }
  if (verb == sw::kList && request.size() == 1) {
    std::vector<std::string> fields;
    // Each running service adds four fields in a fixed order (name, instance, handle, dll), so a
    // client reads them in groups of four.
    for (const auto& i : host.List()) {
      fields.push_back(Utf16ToUtf8(i.name));
      fields.push_back(Utf16ToUtf8(i.instance));
      fields.push_back(std::to_string(i.handle));
      fields.push_back(Utf16ToUtf8(i.dll));
    }
    return wire::OkLine(fields);
  }
  // Known verbs with the wrong number of fields also end here.
  return wire::ErrorLine(kRefused, "unknown request '" + verb + "'");
}

}  // namespace zorvex::services_host
