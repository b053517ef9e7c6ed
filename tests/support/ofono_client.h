// Another D-Bus client of a device's oFono, as a second dialer on the phone would be: places a
// call with VoiceCallManager.Dial and switches the modem's power, over sd-bus.
#pragma once

#include <string>

namespace zorvex::test {

// VoiceCallManager.Dial(number, "") on oFono's first modem on the bus at address. The new
// call's path, or "error: NAME: MESSAGE".
std::string OfonoDial(const std::string& address, const std::string& number);
// org.ofono.Modem.SetProperty(name, value) on oFono's first modem; "" or "error: ...".
std::string SetModemFlag(const std::string& address, const std::string& name, bool value);

}  // namespace zorvex::test
