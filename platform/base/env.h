// The environment a piece of product logic runs in: the platform services it may use, passed
// in, never reached as globals from deep code. Entry points (main, the service exports, the
// setup hooks) bind the process's default environment; tests bind fakes.
//
// A member that a piece of logic does not need may be null; each user states what it needs.
#pragma once

namespace zorvex::platform {

class Registry;
class Clock;
class FileSystem;
class Secrets;
class Telephony;
class StateBroker;
class Phone;
class CallLog;
class Processes;
class ProgramLog;

struct Env {
  Registry* registry = nullptr;
  Clock* clock = nullptr;
  FileSystem* files = nullptr;
  Secrets* secrets = nullptr;
  Telephony* telephony = nullptr;
  StateBroker* broker = nullptr;   // registry change notifications
  Phone* phone = nullptr;          // make a call, key events
  CallLog* callLog = nullptr;      // the phone's call-log database
  Processes* processes = nullptr;  // start programs, load libraries
  ProgramLog* log = nullptr;       // the program's own log (run/<program>.log on a device)
};

}  // namespace zorvex::platform
