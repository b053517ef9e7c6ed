/*
 * Connects to a D-Bus bus through sd-bus and keeps a copy of oFono's state: one chosen modem's
 * power, online, voice-call and registration values, and the calls that modem reports, keyed by
 * object path. Signals from the bus daemon and from org.ofono reach Signal, which re-reads or
 * patches that copy. SetModem, UpdateCall and RemoveCall compare against what is held and tell the
 * listener only of differences. Dial blocks for its answer, while Hangup and SendTones go out
 * asynchronously and complete in OnReply, or in Process when the bus refused or dropped them. The
 * owner polls Fd with PollEvents and TimeoutMs and then calls Process, which also reopens a lost
 * bus.
 */
#include "device/phone/ofono_link.h"

#include <systemd/sd-bus.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace zorvex::phone {

namespace {

constexpr const char* kService = "org.ofono";
constexpr const char* kManager = "org.ofono.Manager";
constexpr const char* kModemInterface = "org.ofono.Modem";
constexpr const char* kCallManager = "org.ofono.VoiceCallManager";
constexpr const char* kCallInterface = "org.ofono.VoiceCall";
constexpr const char* kRegistration = "org.ofono.NetworkRegistration";
// Every question to the bus is answered within these times, or counts as failed.
constexpr uint64_t kCallTimeoutUs = 5'000'000;
// Dial may wait twice as long as any other question before it counts as failed.
constexpr uint64_t kDialTimeoutUs = 10'000'000;
// The wait before a lost or unopenable bus is tried again.
constexpr uint64_t kReconnectUs = 1'000'000;
// Added to SendTones' time-out once per tone, on top of kCallTimeoutUs.
constexpr uint64_t kTimePerToneUs = 500'000;

// The monotonic clock, the one sd_bus_get_timeout reports its deadlines on, so TimeoutMs can
// subtract the two and a wall-clock change moves no deadline.
uint64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

// Holds one message reference and drops it at scope end; sd_bus_message_unref accepts null, so an
// unfilled Message is harmless.
struct Message {
  sd_bus_message* m = nullptr;
  ~Message() { sd_bus_message_unref(m); }
};

struct BusError {
  sd_bus_error e = SD_BUS_ERROR_NULL;
  ~BusError() { sd_bus_error_free(&e); }
  // When the bus gave no error name, the generic Failed name stands in, and the message falls back
  // to the text of the negated return code.
  OfonoError Get(int r) const {
    return {e.name ? e.name : "org.freedesktop.DBus.Error.Failed",
            e.message ? e.message : std::strerror(-r)};
  }
};

// One property value of the kinds oFono's properties use here.
struct Value {
  // Only the member matching the variant's signature is filled: b sets flag, s and o set text, as
  // sets list; any other kind leaves all three at their defaults.
  bool flag = false;
  std::string text;
  std::vector<std::string> list;
};
using Properties = std::map<std::string, Value>;

// Reads the variant at the current position and leaves the message just past it; unknown
// signatures are skipped so the next dictionary entry still lines up. False on any read error.
bool ReadVariant(sd_bus_message* m, Value* v) {
  char type = 0;
  const char* contents = nullptr;
  if (sd_bus_message_peek_type(m, &type, &contents) < 0 || type != 'v' || !contents) return false;
  std::string signature = contents;
  if (sd_bus_message_enter_container(m, 'v', contents) < 0) return false;
  int r;
  if (signature == "b") {
    int flag = 0;
    r = sd_bus_message_read_basic(m, 'b', &flag);
    v->flag = flag != 0;
  } else if (signature == "s" || signature == "o") {
    const char* text = nullptr;
    r = sd_bus_message_read_basic(m, signature[0], &text);
    if (r >= 0 && text) v->text = text;
  } else if (signature == "as") {
    char** strv = nullptr;
    r = sd_bus_message_read_strv(m, &strv);
    for (char** s = strv; r >= 0 && s && *s; ++s) v->list.emplace_back(*s);
    // sd_bus_message_read_strv hands over a newly allocated null-terminated array, so each string
    // and then the array are freed, even when the read failed part way.
    for (char** s = strv; s && *s; ++s) free(*s);
    free(strv);
  } else {
    r = sd_bus_message_skip(m, contents);
  }
  return r >= 0 && sd_bus_message_exit_container(m) >= 0;
}

// An a{sv} dictionary at the message's current position.
bool ReadProperties(sd_bus_message* m, Properties* out) {
  // Adds to *out rather than replacing it; on a malformed entry it returns false and keeps the
  // entries read before it.
  if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return false;
  int r;
  // enter_container returns 0 at the end of the array and a negative value on error; r keeps which
  // of the two ended the loop.
  while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read_basic(m, 's', &key) < 0 || !key) return false;
    // operator[] creates the entry before the read, so a failed read still leaves a default value
    // under that key.
    if (!ReadVariant(m, &(*out)[key])) return false;
    if (sd_bus_message_exit_container(m) < 0) return false;
  }
  return r >= 0 && sd_bus_message_exit_container(m) >= 0;
}

bool Has(const std::vector<std::string>& list, const char* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// A call's properties as the bridge reads them.
void ApplyCallProperty(const std::string& name, const Value& v, OfonoCall* call) {
  // Both checks run for every name; any other call property is ignored.
  if (name == "State") call->state = v.text;
  if (name == "LineIdentification") call->lineIdentification = v.text;
}

void ApplyRegistrationProperty(const std::string& name, const Value& v, OfonoModem* modem) {
  if (name == "Status") modem->registration = v.text;
  if (name == "MobileCountryCode") modem->mcc = v.text;
  if (name == "MobileNetworkCode") modem->mnc = v.text;
}

// Compares daemon, path, powered, online, voice calls, registration, mcc and mnc, so a change
// confined to any other field does not reach the listener through SetModem.
bool Same(const OfonoModem& a, const OfonoModem& b) {
  return a.daemon == b.daemon && a.path == b.path && a.powered == b.powered &&
         a.online == b.online && a.voiceCalls == b.voiceCalls && a.registration == b.registration &&
         a.mcc == b.mcc && a.mnc == b.mnc;
}

// A method call with up to two string arguments, waiting at most timeoutUs for the answer.
int CallMethod(sd_bus* bus, const char* destination, const std::string& path, const char* interface,
               const char* member, uint64_t timeoutUs, BusError* error, Message* reply,
               const char* first = nullptr, const char* second = nullptr) {
  // Each step runs only if the one before it succeeded, and the first negative code is what is
  // returned; string arguments are appended only when given.
  Message call;
  int r =
      sd_bus_message_new_method_call(bus, &call.m, destination, path.c_str(), interface, member);
  if (r >= 0 && first) r = sd_bus_message_append_basic(call.m, 's', first);
  if (r >= 0 && second) r = sd_bus_message_append_basic(call.m, 's', second);
  if (r >= 0) r = sd_bus_call(bus, call.m, timeoutUs, &error->e, &reply->m);
  return r;
}

}  // namespace

// An asynchronous request under way: its completion, and the link to report to when the bus
// goes away before the answer (the completion then still runs, with an error).
struct OfonoLinkPending {
  // Lets the slot's destroy callback, which receives only this entry, reach Forget on the right
  // link.
  OfonoLink* link;
  OfonoPort::Done done;
};

OfonoLink::OfonoLink(std::string address, std::string busName)
    : address_(std::move(address)), busName_(std::move(busName)) {}

std::unique_ptr<OfonoLink> OfonoLink::Connect(const std::string& address, std::string* error) {
  // "system" picks the system bus; any other text is used as a bus address.
  std::string name = address == "system" ? "the system bus" : "the bus " + address;
  std::unique_ptr<OfonoLink> link(new OfonoLink(address, name));
  if (!link->Open(error)) return nullptr;
  link->Refresh();
  return link;
}

// closing_ is set first, so the pending requests that Close discards are deleted in Forget without
// queueing completions on a link that is going away.
OfonoLink::~OfonoLink() {
  closing_ = true;
  Close();
}

bool OfonoLink::Open(std::string* error) {
  int r;
  if (address_ == "system") {
    r = sd_bus_open_system(&bus_);
  } else {
    r = sd_bus_new(&bus_);
    if (r >= 0) r = sd_bus_set_address(bus_, address_.c_str());
    // Makes the connection a client of a bus daemon, which NameHasOwner and the match rules below
    // need.
    if (r >= 0) r = sd_bus_set_bus_client(bus_, 1);
    if (r >= 0) r = sd_bus_start(bus_);
  }
  // oFono's daemon coming and going, and everything it says.
  if (r >= 0) {
    r = sd_bus_add_match(bus_, nullptr,
                         "type='signal',sender='org.freedesktop.DBus',"
                         "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
                         "arg0='org.ofono'",
                         &OfonoLink::OnSignal, this);
  }
  if (r >= 0) {
    r = sd_bus_add_match(bus_, nullptr, "type='signal',sender='org.ofono'", &OfonoLink::OnSignal,
                         this);
  }
  // Any failure closes whatever was opened, so bus_ ends up null and Process will retry.
  if (r < 0) {
    if (error) *error = "cannot connect to " + busName_ + ": " + std::strerror(-r);
    Close();
    return false;
  }
  return true;
}

void OfonoLink::Close() {
  // sd_bus_flush_close_unref returns null, which leaves bus_ empty.
  if (bus_) bus_ = sd_bus_flush_close_unref(bus_);
}

void OfonoLink::LostBus() {
  Close();
  // The reopen waits one second; the empty modem and the removed calls are reported to the
  // listener at once.
  reconnectAt_ = NowUs() + kReconnectUs;
  OfonoModem gone;
  SetModem(gone);
  ForgetCalls();
}

int OfonoLink::Fd() const { return bus_ ? sd_bus_get_fd(bus_) : -1; }

short OfonoLink::PollEvents() const {
  if (!bus_) return 0;
  int events = sd_bus_get_events(bus_);
  return static_cast<short>(events < 0 ? 0 : events);
}

// 0 while completions are queued, so poll returns at once; -1 means no deadline. Otherwise the
// wait is rounded up to whole milliseconds and capped at a minute: 1,500 µs to go gives (1,500 +
// 999) / 1000 = 2 ms.
int OfonoLink::TimeoutMs() const {
  if (!finished_.empty()) return 0;
  uint64_t at = 0;
  if (!bus_) {
    at = reconnectAt_;
  } else if (sd_bus_get_timeout(bus_, &at) < 0 || at == UINT64_MAX) {
    return -1;
  }
  uint64_t now = NowUs();
  if (at <= now) return 0;
  return static_cast<int>(std::min<uint64_t>((at - now + 999) / 1000, 60000));
}

void OfonoLink::Process() {
  // Completions of requests the bus dropped run here, never inside the request itself.
  auto finished = std::move(finished_);
  // A completion that starts a new request and fails at once queues into the now-empty finished_,
  // so it runs on the next Process and not inside this loop.
  finished_.clear();
  for (auto& [done, error] : finished) {
    if (done) done(error);
  }
  if (!bus_) {
    if (NowUs() < reconnectAt_) return;
    // A failed reopen waits another second; a successful one reads oFono's whole state again,
    // since signals may have been missed meanwhile.
    if (!Open(nullptr)) {
      reconnectAt_ = NowUs() + kReconnectUs;
      return;
    }
    reconnectAt_ = 0;
    Refresh();
    return;
  }
  while (bus_) {
    // Each sd_bus_process call handles at most one message; it returns 0 once nothing is left, and
    // a negative value means the connection is broken.
    int r = sd_bus_process(bus_, nullptr);
    if (r < 0) {
      LostBus();
      return;
    }
    if (r == 0) break;
  }
}

std::vector<OfonoCall> OfonoLink::Calls() const {
  std::vector<OfonoCall> out;
  for (const auto& [path, call] : calls_) out.push_back(call);
  return out;
}

// If the question itself fails, owned stays 0 and oFono counts as absent: the modem is cleared and
// every call removed.
void OfonoLink::Refresh() {
  BusError error;
  Message reply;
  int owned = 0;
  if (CallMethod(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "NameHasOwner", kCallTimeoutUs, &error, &reply, kService) >= 0) {
    sd_bus_message_read_basic(reply.m, 'b', &owned);
  }
  if (!owned) {
    SetModem(OfonoModem{});
    ForgetCalls();
    return;
  }
  RefreshModem();
}

void OfonoLink::RefreshModem() {
  OfonoModem m;
  // The daemon answered, so it is marked present even when no modem is found.
  m.daemon = true;
  BusError error;
  Message reply;
  struct Found {
    std::string path;
    Properties properties;
  };
  std::vector<Found> modems;
  if (CallMethod(bus_, kService, "/", kManager, "GetModems", kCallTimeoutUs, &error, &reply) >= 0 &&
      sd_bus_message_enter_container(reply.m, 'a', "(oa{sv})") >= 0) {
    // Reading stops at the first malformed entry, keeping the modems read before it.
    while (sd_bus_message_enter_container(reply.m, 'r', "oa{sv}") > 0) {
      const char* path = nullptr;
      Found f;
      if (sd_bus_message_read_basic(reply.m, 'o', &path) < 0 || !path ||
          !ReadProperties(reply.m, &f.properties)) {
        break;
      }
      f.path = path;
      modems.push_back(std::move(f));
      sd_bus_message_exit_container(reply.m);
    }
  }
  // The modem in use stays; otherwise the first that offers voice calls, else the first.
  const Found* chosen = nullptr;
  // The first pass keeps the modem already in use, so a newly added modem does not take over a
  // running call.
  for (const auto& f : modems) {
    if (f.path == modem_.path) chosen = &f;
  }
  for (auto& f : modems) {
    if (!chosen && Has(f.properties["Interfaces"].list, kCallManager)) chosen = &f;
  }
  if (!chosen && !modems.empty()) chosen = &modems.front();
  bool registration = false;
  if (chosen) {
    Properties p = chosen->properties;  // a copy: reading an absent property adds it
    m.path = chosen->path;
    m.powered = p["Powered"].flag;
    m.online = p["Online"].flag;
    m.voiceCalls = Has(p["Interfaces"].list, kCallManager);
    registration = Has(p["Interfaces"].list, kRegistration);
  }
  // Without the NetworkRegistration interface, registration, mcc and mnc stay empty.
  if (registration) {
    BusError e;
    Message r;
    Properties p;
    if (CallMethod(bus_, kService, m.path, kRegistration, "GetProperties", kCallTimeoutUs, &e,
                   &r) >= 0 &&
        ReadProperties(r.m, &p)) {
      for (const auto& [name, value] : p) ApplyRegistrationProperty(name, value, &m);
    }
  }
  SetModem(m);
  // A modem without voice calls keeps no calls, so the listener sees each one removed.
  if (m.voiceCalls) {
    RefreshCalls();
  } else {
    ForgetCalls();
  }
}

void OfonoLink::RefreshCalls() {
  BusError error;
  Message reply;
  std::map<std::string, OfonoCall> now;
  // When GetCalls fails, or an entry is malformed, the held calls are left untouched rather than
  // half updated.
  if (CallMethod(bus_, kService, modem_.path, kCallManager, "GetCalls", kCallTimeoutUs, &error,
                 &reply) < 0 ||
      sd_bus_message_enter_container(reply.m, 'a', "(oa{sv})") < 0) {
    return;
  }
  while (sd_bus_message_enter_container(reply.m, 'r', "oa{sv}") > 0) {
    const char* path = nullptr;
    Properties p;
    if (sd_bus_message_read_basic(reply.m, 'o', &path) < 0 || !path ||
        !ReadProperties(reply.m, &p)) {
      return;
    }
    OfonoCall call{path, "", ""};
    for (const auto& [name, value] : p) ApplyCallProperty(name, value, &call);
    now[call.path] = call;
    sd_bus_message_exit_container(reply.m);
  }
  std::vector<std::string> gone;
  for (const auto& [path, call] : calls_) {
    if (!now.count(path)) gone.push_back(path);
  }
  // Removals are reported before additions and changes; UpdateCall then reports only calls that
  // are new or differ.
  for (const auto& path : gone) RemoveCall(path);
  for (const auto& [path, call] : now) UpdateCall(call);
}

void OfonoLink::SetModem(const OfonoModem& modem) {
  if (Same(modem, modem_)) return;
  modem_ = modem;
  if (listener_) listener_->ModemChanged();
}

void OfonoLink::ForgetCalls() {
  while (!calls_.empty()) RemoveCall(calls_.begin()->first);
}

void OfonoLink::UpdateCall(const OfonoCall& call) {
  auto it = calls_.find(call.path);
  if (it == calls_.end()) {
    calls_[call.path] = call;
    if (listener_) listener_->CallAdded(call);
    return;
  }
  // Only state and line identification count; an unchanged call raises no event.
  if (it->second.state == call.state && it->second.lineIdentification == call.lineIdentification) {
    return;
  }
  it->second = call;
  if (listener_) listener_->CallChanged(call);
}

void OfonoLink::RemoveCall(const std::string& path) {
  // Reports only an actual erase, so removing an unknown or already removed path is silent.
  if (calls_.erase(path) && listener_) listener_->CallRemoved(path);
}

int OfonoLink::OnSignal(sd_bus_message* m, void* self, sd_bus_error*) {
  static_cast<OfonoLink*>(self)->Signal(m);
  // Returning 0 lets sd-bus offer the message to any other matching handler.
  return 0;
}

void OfonoLink::Signal(sd_bus_message* m) {
  const char* interface = sd_bus_message_get_interface(m);
  const char* member = sd_bus_message_get_member(m);
  const char* pathText = sd_bus_message_get_path(m);
  if (!interface || !member || !pathText) return;
  std::string i = interface, name = member, path = pathText;

  if (i == "org.freedesktop.DBus" && name == "NameOwnerChanged") {
    const char *owned = nullptr, *before = nullptr, *after = nullptr;
    if (sd_bus_message_read(m, "sss", &owned, &before, &after) < 0) return;
    // A non-empty new owner means oFono started or changed hands, so everything is read again; an
    // empty one means it left the bus.
    if (after && *after) {
      Refresh();
    } else {
      SetModem(OfonoModem{});
      ForgetCalls();
    }
    return;
  }
  if (i == kManager) {
    RefreshModem();  // a modem came or went
    return;
  }
  if (i == kModemInterface && name == "PropertyChanged") {
    // With no modem chosen yet, a change on any modem can produce one.
    if (modem_.path.empty() || path == modem_.path) RefreshModem();
    return;
  }
  // A registration change patches the held modem with the one property instead of asking oFono
  // again.
  if (i == kRegistration && name == "PropertyChanged" && path == modem_.path) {
    const char* property = nullptr;
    Value v;
    if (sd_bus_message_read_basic(m, 's', &property) < 0 || !property || !ReadVariant(m, &v)) {
      return;
    }
    OfonoModem changed = modem_;
    ApplyRegistrationProperty(property, v, &changed);
    SetModem(changed);
    return;
  }
  if (i == kCallManager && path == modem_.path) {
    const char* call = nullptr;
    // Every call-manager signal must start with an object path; signals of other shapes fail here
    // and are ignored.
    if (sd_bus_message_read_basic(m, 'o', &call) < 0 || !call) return;
    if (name == "CallRemoved") {
      RemoveCall(call);
    } else if (name == "CallAdded") {
      Properties p;
      if (!ReadProperties(m, &p)) return;
      OfonoCall added{call, "", ""};
      for (const auto& [property, value] : p) ApplyCallProperty(property, value, &added);
      UpdateCall(added);
    }
    return;
  }
  if (i == kCallInterface && name == "PropertyChanged") {
    auto it = calls_.find(path);
    // Changes to calls not held are dropped; they arrive through CallAdded or the next refresh.
    if (it == calls_.end()) return;
    const char* property = nullptr;
    Value v;
    if (sd_bus_message_read_basic(m, 's', &property) < 0 || !property || !ReadVariant(m, &v)) {
      return;
    }
    OfonoCall changed = it->second;
    ApplyCallProperty(property, v, &changed);
    UpdateCall(changed);
  }
}

// Blocks for up to ten seconds. On success returns an empty error and sets *path; the call itself
// enters the held calls only when oFono reports it.
OfonoError OfonoLink::Dial(const std::string& number, std::string* path) {
  if (!bus_ || modem_.path.empty()) {
    return {"org.ofono.Error.NotAvailable", "oFono cannot be reached on " + busName_};
  }
  BusError error;
  Message reply;
  int r = CallMethod(bus_, kService, modem_.path, kCallManager, "Dial", kDialTimeoutUs, &error,
                     &reply, number.c_str(), "");
  if (r < 0) return error.Get(r);
  const char* made = nullptr;
  if (sd_bus_message_read_basic(reply.m, 'o', &made) < 0 || !made) {
    return {"org.freedesktop.DBus.Error.InvalidArgs", "oFono answered Dial without a call"};
  }
  *path = made;
  return {};
}

namespace {

int OnReply(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* pending = static_cast<OfonoLinkPending*>(userdata);
  OfonoError result;
  if (const sd_bus_error* e = sd_bus_message_get_error(m)) {
    result.name = e->name ? e->name : "org.freedesktop.DBus.Error.Failed";
    result.message = e->message ? e->message : "";
  }
  // done is taken out before it runs, so when the slot is destroyed afterwards Forget finds
  // nothing and queues nothing: each completion runs once.
  auto done = std::move(pending->done);
  pending->done = nullptr;
  if (done) done(result);
  return 0;
}

}  // namespace

// Runs as the slot is destroyed; after OnReply done is already empty, so only requests dropped
// unanswered queue a Disconnected error, and none while the link closes.
void OfonoLink::Forget(OfonoLinkPending* pending) {
  // Dropped unanswered (the bus went away): the requester still learns the outcome.
  if (pending->done && !closing_) {
    finished_.emplace_back(
        std::move(pending->done),
        OfonoError{"org.freedesktop.DBus.Error.Disconnected", "the bus connection was lost"});
  }
  delete pending;
}

void OfonoLink::Async(const std::string& path, const char* interface, const char* member, Done done,
                      const std::string& argument, bool withArgument, uint64_t timeoutUs) {
  // One entry per request, freed by Forget or right here on failure.
  auto* pending = new OfonoLinkPending{this, std::move(done)};
  Message call;
  sd_bus_slot* slot = nullptr;
  int r = bus_ ? sd_bus_message_new_method_call(bus_, &call.m, kService, path.c_str(), interface,
                                                member)
               : -ENOTCONN;
  if (r >= 0 && withArgument) r = sd_bus_message_append_basic(call.m, 's', argument.c_str());
  if (r >= 0) r = sd_bus_call_async(bus_, &slot, call.m, &OnReply, pending, timeoutUs);
  // A request that cannot be built or sent still completes, from the next Process and never inside
  // Async, so callers see one path for results.
  if (r < 0) {
    finished_.emplace_back(std::move(pending->done),
                           OfonoError{"org.freedesktop.DBus.Error.Failed",
                                      "cannot reach oFono: " + std::string(std::strerror(-r))});
    delete pending;
    return;
  }
  // The bus owns the request from now on; whatever ends it (answer, time-out, a lost bus)
  // ends the pending entry with it.
  sd_bus_slot_set_destroy_callback(slot, [](void* userdata) {
    auto* p = static_cast<OfonoLinkPending*>(userdata);
    p->link->Forget(p);
  });
  // A floating slot is kept by the bus itself, so dropping this reference leaves the request
  // running.
  sd_bus_slot_set_floating(slot, 1);
  sd_bus_slot_unref(slot);
}

void OfonoLink::Hangup(const std::string& callPath, Done done) {
  // The call's own object path, with no argument and the ordinary five-second wait.
  Async(callPath, kCallInterface, "Hangup", std::move(done), "", false, kCallTimeoutUs);
}

void OfonoLink::SendTones(const std::string& tones, Done done) {
  // oFono answers once it has played them: each tone lasts as long as the modem says, and it
  // hands them to the modem eight at a time with up to a second between.
  uint64_t timeoutUs = kCallTimeoutUs + tones.size() * kTimePerToneUs;
  Async(modem_.path, kCallManager, "SendTones", std::move(done), tones, true, timeoutUs);
}

}  // namespace zorvex::phone
