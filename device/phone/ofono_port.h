// The oFono modem daemon as the phone's bridge sees it: the modem it uses (powered, online,
// registered with which operator), the voice calls, and the operations of its published D-Bus
// API that the bridge needs (VoiceCallManager.Dial and SendTones, VoiceCall.Hangup).
// OfonoLink implements it over D-Bus; the bridge's tests use a fake.
//
// Events reach the listener on the owner's thread, from the owner's event loop; an operation
// may be started from inside an event. Not safe for concurrent use.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zorvex::phone {

// What oFono shows of its modem. Property names follow oFono's: org.ofono.Modem "Powered",
// "Online"; org.ofono.NetworkRegistration "Status", "MobileCountryCode", "MobileNetworkCode".
struct OfonoModem {
  bool daemon = false;  // the name org.ofono has an owner on the bus
  std::string path;     // the modem used ("/phonesim"); empty: oFono has none
  bool powered = false;
  bool online = false;
  bool voiceCalls = false;   // it offers org.ofono.VoiceCallManager
  std::string registration;  // "registered", "roaming", "searching", ...; empty: unknown
  std::string mcc, mnc;

  bool Registered() const { return registration == "registered" || registration == "roaming"; }
};

// A voice call: its object path, "State" ("dialing", "alerting", "active", "held",
// "incoming", "waiting", "disconnected") and "LineIdentification" (the other party).
struct OfonoCall {
  std::string path;
  std::string state;
  std::string lineIdentification;
};

// A D-Bus error ("org.ofono.Error.Failed" and its message); an empty name is success.
struct OfonoError {
  std::string name;
  std::string message;
  explicit operator bool() const { return !name.empty(); }
  // oFono's answer while another request of the same kind is under way: worth a retry.
  bool Busy() const { return name == "org.ofono.Error.InProgress"; }
};

class OfonoListener {
 public:
  virtual ~OfonoListener() = default;
  // Anything of OfonoPort::Modem() changed (oFono came or went, power, registration).
  virtual void ModemChanged() = 0;
  virtual void CallAdded(const OfonoCall& call) = 0;
  virtual void CallChanged(const OfonoCall& call) = 0;
  virtual void CallRemoved(const std::string& path) = 0;
};

class OfonoPort {
 public:
  using Done = std::function<void(const OfonoError&)>;

  virtual ~OfonoPort() = default;

  // Where oFono is reached, for messages ("the system bus", "unix:path=...").
  virtual std::string BusName() const = 0;
  virtual const OfonoModem& Modem() const = 0;
  // The calls oFono has now, as last reported.
  virtual std::vector<OfonoCall> Calls() const = 0;

  // VoiceCallManager.Dial(number, "") on the modem: waits for oFono's answer, at most a few
  // seconds; on success the new call's path is in *path.
  virtual OfonoError Dial(const std::string& number, std::string* path) = 0;
  // VoiceCall.Hangup; done runs with the answer, later, from the event loop.
  virtual void Hangup(const std::string& callPath, Done done) = 0;
  // VoiceCallManager.SendTones; done runs once oFono has played them.
  virtual void SendTones(const std::string& tones, Done done) = 0;
};

}  // namespace zorvex::phone
