// The phone's link to the oFono modem daemon over D-Bus (sd-bus from libsystemd): follows the
// daemon on the bus, its first modem (power, online, network registration) and the modem's
// voice calls, and carries the bridge's requests to it. It never changes the modem's power:
// that is the business of whoever owns the modem (the device's oFono stack, the phone's
// system); the bridge only reports what it finds.
//
// When the bus goes away the link reports oFono gone and connects again every second.
// Not safe for concurrent use: the owner's poll loop calls Process() when Fd() is ready or
// TimeoutMs() has passed; listener events come from there.
#pragma once

#include <systemd/sd-bus.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/phone/ofono_port.h"

namespace zorvex::phone {

struct OfonoLinkPending;

class OfonoLink : public OfonoPort {
 public:
  // address: a D-Bus address ("unix:path=..."), or "system" for the system bus (which
  // honours DBUS_SYSTEM_BUS_ADDRESS). nullptr with a message in *error when the bus cannot be
  // reached. The state of oFono is read before this returns.
  static std::unique_ptr<OfonoLink> Connect(const std::string& address, std::string* error);
  ~OfonoLink() override;
  OfonoLink(const OfonoLink&) = delete;
  OfonoLink& operator=(const OfonoLink&) = delete;

  void SetListener(OfonoListener* listener) { listener_ = listener; }

  // For the owner's poll: the descriptor (-1 while disconnected), its poll events, and the
  // milliseconds until Process() must run anyway (-1: no limit).
  int Fd() const;
  short PollEvents() const;
  int TimeoutMs() const;
  // Handles everything that has arrived; reconnects when the bus was lost.
  void Process();

  std::string BusName() const override { return busName_; }
  const OfonoModem& Modem() const override { return modem_; }
  std::vector<OfonoCall> Calls() const override;
  OfonoError Dial(const std::string& number, std::string* path) override;
  void Hangup(const std::string& callPath, Done done) override;
  void SendTones(const std::string& tones, Done done) override;

 private:
  OfonoLink(std::string address, std::string busName);
  bool Open(std::string* error);
  void Close();
  void LostBus();

  // Reads the daemon's presence, its modem and the calls afresh; tells the listener what
  // changed.
  void Refresh();
  void RefreshModem();
  void RefreshRegistration();
  void RefreshCalls();
  void SetModem(const OfonoModem& modem);
  void ForgetCalls();
  void UpdateCall(const OfonoCall& call);
  void RemoveCall(const std::string& path);
  void Async(const std::string& path, const char* interface, const char* member, Done done,
             const std::string& argument, bool withArgument, uint64_t timeoutUs);
  friend struct OfonoLinkPending;
  void Forget(OfonoLinkPending* pending);

  static int OnSignal(sd_bus_message* m, void* self, sd_bus_error* error);
  void Signal(sd_bus_message* m);

  std::string address_;
  std::string busName_;
  sd_bus* bus_ = nullptr;
  OfonoListener* listener_ = nullptr;
  OfonoModem modem_;
  std::map<std::string, OfonoCall> calls_;
  uint64_t reconnectAt_ = 0;  // CLOCK_MONOTONIC microseconds; 0: connected
  // Completions of requests the bus dropped, run by the next Process().
  std::vector<std::pair<Done, OfonoError>> finished_;
  bool closing_ = false;
};

}  // namespace zorvex::phone
