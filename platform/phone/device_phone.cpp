/*
 * Reads and writes a device's one-line "phone" file, which holds "radio" or "ofono BUS", and
 * checks kind names and bus values. A missing file reads as the radio, and any line
 * WriteDevicePhone would not write is refused with a message.
 */
#include "platform/phone/device_phone.h"

#include <fstream>
#include <sstream>

#include "platform/files/files.h"
#include "platform/files/host_files.h"

namespace zorvex::platform {

std::string_view PhoneKindName(PhoneKind kind) {
  // Any kind other than Ofono is named "radio".
  return kind == PhoneKind::Ofono ? "ofono" : "radio";
}

std::optional<PhoneKind> ParsePhoneKind(std::string_view name) {
  if (name == "radio") return PhoneKind::Radio;
  if (name == "ofono") return PhoneKind::Ofono;
  return std::nullopt;
}

bool IsOfonoBus(std::string_view bus) {
  // Otherwise the value needs a colon that is neither first nor last, with no spaces or control
  // characters: "unix:path=/x" passes, while ":x", "tcp:" and "a b:c" fail.
  if (bus == DevicePhone::kPrivateBus || bus == "system") return true;
  size_t colon = bus.find(':');
  if (colon == 0 || colon == std::string_view::npos || colon + 1 == bus.size()) return false;
  for (char c : bus) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::optional<DevicePhone> ReadDevicePhone(const Device& device, std::string* error) {
  std::filesystem::path file = DevicePhoneFile(device);
  std::error_code ec;
  // The error_code overload of exists gives false on an error too, so that also reads as the
  // radio.
  if (!std::filesystem::exists(file, ec)) return DevicePhone{};
  std::ifstream in(file);
  std::string line;
  // An empty file fails here as well.
  if (!in || !std::getline(in, line)) {
    if (error) *error = "cannot read " + file.string();
    return std::nullopt;
  }
  std::istringstream words(line);
  std::string kind, bus, extra;
  // Only the first line counts, split on whitespace. "ofono system" reads, while "radio system" (a
  // bus for the radio) and "ofono system x" (a third word) are refused.
  words >> kind >> bus >> extra;
  auto parsed = ParsePhoneKind(kind);
  bool ok =
      parsed && extra.empty() && (*parsed == PhoneKind::Radio ? bus.empty() : IsOfonoBus(bus));
  if (!ok) {
    if (error) *error = file.string() + " names no phone: '" + line + "'";
    return std::nullopt;
  }
  return DevicePhone{*parsed, bus};
}

bool WriteDevicePhone(const Device& device, const DevicePhone& phone, std::string* error) {
  std::string text(PhoneKindName(phone.kind));
  // The bus is written as given; only ReadDevicePhone checks it.
  if (phone.kind == PhoneKind::Ofono) text += " " + phone.ofonoBus;
  text += "\n";
  if (WriteHostFileAtomically(DevicePhoneFile(device),
                              {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, 0600)) {
    return true;
  }
  if (error) *error = "cannot write " + DevicePhoneFile(device).string();
  return false;
}

}  // namespace zorvex::platform
