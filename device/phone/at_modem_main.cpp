// zorvex-modem: the AT modem of an oFono device. The simulated radio answers AT commands on a
// loopback TCP port (the modem daemon's phonesim driver connects there) and takes control
// requests on run/modem.sock: its record, the operator it reports, how calls connect.
// One per device (run/modem.pid holds a lock); SIGTERM or SIGINT end it cleanly.
//
// The record of what it received holds the tones of every card call, the PIN among them: it
// stays in this process's memory and goes only to the device's own user over the socket.
// Nothing of it is written to the log.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <iostream>
#include <random>
#include <string>

#include "device/phone/at_modem.h"
#include "device/phone/modem_wire.h"
#include "platform/base/device.h"
#include "platform/base/text.h"
#include "platform/ipc/line_requests.h"
#include "platform/ipc/line_socket.h"
#include "platform/phone/phone_protocol.h"
#include "platform/process/daemon.h"

namespace {

using namespace zorvex;
namespace wire = platform::phone_wire;
namespace ipc = platform::ipc;
namespace control = phone::modem_wire;

constexpr const char* kProgram = "zorvex-modem";
// Passed to LineRequests as the time a control client has to finish its request line; its
// MsUntilDeadline also bounds how long the loop may sleep in poll.
constexpr std::chrono::milliseconds kRequestDeadline{2000};

void Say(const std::string& line) { std::cerr << kProgram << ": " << line << std::endl; }

// Returns 1 after logging, so Run can return it as the exit code directly, and ParseOptions adds 1
// to make 2.
int Fail(const std::string& message) {
  Say(message);
  return 1;
}

void PrintHelp() {
  std::cout << "usage: " << kProgram
            << " [--port N] [--connect-ms N] [--failure-percent P] [--network MCCMNC]\n\n"
            << "The AT modem of the device named by ZORVEX_DEVICE: the simulated radio behind\n"
            << "3GPP TS 27.007 commands on 127.0.0.1, for the oFono daemon's phonesim driver.\n"
            << "Control requests come over run/modem.sock (see 'zorvex-device modem'). Ends on\n"
            << "SIGTERM.\n\n"
            << "  --port N             the TCP port (default 0: any free port; 'zorvex-device'\n"
            << "                       asks the modem which)\n"
            << "  --connect-ms N       time a call takes to connect (default 1500)\n"
            << "  --failure-percent P  chance 0-100 that a call never connects (default 0)\n"
            << "  --network MCCMNC     the operator the modem is registered with (default\n"
            << "                       26201; 'none': not registered)\n";
}

// Takes the text only if all of it is decimal digits and the value fits `max`. For example, "12x"
// fails the end check, "" fails, and "70000" with max 65535 is parsed but fails the bound. In that
// last case *out already holds the value, and each caller gives up then.
bool ParseUint(const std::string& text, uint32_t max, uint32_t* out) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return !text.empty() && ec == std::errc() && ptr == text.data() + text.size() && *out <= max;
}

// Port 0 lets the kernel pick a free port; the network defaults to a registered operator.
struct Options {
  uint32_t port = 0;
  phone::RadioSettings settings;
  std::u16string network = u"26201";
};

// 0 to go on, -1 after --help, otherwise the exit code.
int ParseOptions(int argc, char** argv, Options* o) {
  // Each option takes one value. A --help stops parsing where it stands, but an error in an
  // earlier option is reported first.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      PrintHelp();
      return -1;
    }
    // An option in last place has no value and is rejected here, whether it is known or not.
    if (i + 1 >= argc) return Fail("unknown or incomplete option '" + a + "' (see --help)") + 1;
    std::string v = argv[++i];
    if (a == "--port") {
      if (!ParseUint(v, 65535, &o->port)) return Fail("--port wants 0-65535") + 1;
    } else if (a == "--connect-ms") {
      if (!ParseUint(v, 600000, &o->settings.connectDelayMs)) {
        return Fail("--connect-ms wants 0-600000") + 1;
      }
    } else if (a == "--failure-percent") {
      if (!ParseUint(v, 100, &o->settings.failurePercent)) {
        return Fail("--failure-percent wants 0-100") + 1;
      }
    } else if (a == "--network") {
      // "none" clears the operator. An empty argument also yields an empty code, which skips the
      // format check and likewise means not registered.
      o->network = v == "none" ? u"" : platform::Utf8ToUtf16(v);
      if (!o->network.empty() && !platform::IsOperatorCode(o->network)) {
        return Fail("--network wants MCC+MNC (5 or 6 digits) or none") + 1;
      }
    } else {
      return Fail("unknown option '" + a + "' (see --help)") + 1;
    }
  }
  return 0;
}

// The loopback listener of the AT interface; its port in *port.
int ListenTcp(uint32_t wanted, uint32_t* port, std::string* error) {
  // SO_REUSEADDR lets a restarted modem bind a port still held by old connections. getsockname
  // reads back the port the kernel chose when `wanted` is 0.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("cannot create a TCP socket: ") + std::strerror(errno);
    return -1;
  }
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(wanted));
  socklen_t len = sizeof(addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    *error = "cannot listen on 127.0.0.1:" + std::to_string(wanted) + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

// Loops over partial sends. MSG_NOSIGNAL makes a vanished host give an error instead of a SIGPIPE
// that would end the process. EINTR is retried, and any other failure or a zero-byte send returns
// false.
bool SendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A record entry as one protocol field: "MS TEXT", control characters shown as "?".
std::string Field(const phone::ModemRecordEntry& e) {
  // Bytes below 0x20 (tab, CR, LF and the rest) would split the tab-separated answer or end its
  // line, so each becomes "?".
  std::string text = e.text;
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  return std::to_string(e.ms) + " " + text;
}

// `from` is an absolute entry number. With 100 entries dropped, 50 held and from = 20, the page
// starts at entry 100, and a full page ends with "150" in the first field. A `from` past the end
// returns no entries and echoes `from`.
std::string LogAnswer(const phone::AtModem& modem, const std::string& fromText) {
  uint32_t from = 0;
  if (!ParseUint(fromText, 0xFFFFFFFFu, &from)) {
    return wire::ErrorLine(platform::kPhoneBadRequest, "log wants the number of the first entry");
  }
  const auto& record = modem.Record();
  uint64_t first = modem.RecordDropped();
  uint64_t at = std::max<uint64_t>(from, first);
  // Slot 0 is held for the number of the next page and filled once the loop ends.
  std::vector<std::string> fields{""};
  size_t bytes = 0;
  while (at < first + record.size()) {
    std::string f = Field(record[static_cast<size_t>(at - first)]);
    // The first entry always goes in, even one longer than the limit, so paging moves forward on
    // each request.
    if (bytes + f.size() + 1 > control::kLogAnswerBytes && fields.size() > 1) break;
    bytes += f.size() + 1;
    fields.push_back(std::move(f));
    ++at;
  }
  fields[0] = std::to_string(at);  // where the next page starts
  return wire::OkLine(fields);
}

std::string ControlAnswer(phone::AtModem& modem, uint32_t port,
                          const std::vector<std::string>& request) {
  // A verb matches only with its exact count of arguments; anything else falls through to "unknown
  // request".
  const std::string verb = request.empty() ? "" : request[0];
  size_t args = request.empty() ? 0 : request.size() - 1;
  if (verb == control::kLog && args == 1) return LogAnswer(modem, request[1]);
  if (verb == control::kPort && args == 0) return wire::OkLine({std::to_string(port)});
  if (verb == control::kOperator && args == 1) {
    std::u16string code = platform::Utf8ToUtf16(request[1]);
    // An empty code clears the operator. SetOperator rejects anything but 5 or 6 digits.
    if (!modem.SetOperator(code)) {
      return wire::ErrorLine(platform::kPhoneBadRequest,
                             "an operator code is MCC+MNC, 5 or 6 digits (or empty: none)");
    }
    Say("operator " + (code.empty() ? std::string("none") : request[1]));
    return wire::OkLine();
  }
  if (verb == control::kOperator && args == 0) {
    return wire::OkLine({platform::Utf16ToUtf8(modem.Operator())});
  }
  if (verb == control::kConfig && args == 2) {
    // The settings start from their defaults and both fields are parsed, so Configure replaces the
    // whole set.
    phone::RadioSettings s;
    if (!ParseUint(request[1], 600000, &s.connectDelayMs) ||
        !ParseUint(request[2], 100, &s.failurePercent)) {
      return wire::ErrorLine(platform::kPhoneBadRequest,
                             "config wants a connect delay (0-600000 ms) and a failure chance "
                             "(0-100)");
    }
    modem.Configure(s);
    return wire::OkLine();
  }
  // Only "on" and "off" are taken; any other value ends as "unknown request".
  if (verb == control::kRefuse && args == 1 && (request[1] == "on" || request[1] == "off")) {
    modem.SetRefuseCalls(request[1] == "on");
    Say(std::string("calls are ") + (request[1] == "on" ? "refused" : "accepted"));
    return wire::OkLine();
  }
  return wire::ErrorLine(platform::kPhoneBadRequest, "unknown request");
}

// The pid file is locked before any socket is opened, so a second modem for the same device stops
// before it takes the port or the control socket.
int Run(const Options& options) {
  std::string error;
  auto device = platform::OpenDeviceFromEnvironment(&error);
  if (!device) return Fail(error);
  int pidFd =
      platform::LockPidFile(control::PidPath(*device), "the AT modem of this device", &error);
  if (pidFd < 0) return Fail(error);

  uint32_t port = 0;
  int tcpFd = ListenTcp(options.port, &port, &error);
  if (tcpFd < 0) return Fail(error);
  int sigFd = platform::BlockStopSignals();
  int controlFd = ipc::Listen(control::SocketPath(*device), &error);
  if (controlFd < 0 || sigFd < 0) return Fail(controlFd < 0 ? error : "cannot watch signals");

  platform::SystemClock clock;
  std::mt19937 random{std::random_device{}()};
  // The record's milliseconds count from this moment. The percent lambda refers to `random`, which
  // lives until Run returns.
  phone::AtModem modem(
      clock.Now(), [&] { return static_cast<uint32_t>(random() % 100); }, Say);
  modem.Configure(options.settings);
  modem.SetOperator(options.network);
  if (!platform::WritePid(pidFd)) return Fail("cannot write " + control::PidPath(*device).string());
  Say("AT interface on 127.0.0.1:" + std::to_string(port) + " (pid " + std::to_string(getpid()) +
      ")");

  // While no host is connected, slot 2 holds -1, which poll ignores. This keeps slots 0 to 2 fixed
  // and the control clients' descriptors from slot 3 on.
  int terminal = -1;  // the host connected to the AT interface
  std::string input;
  {
    ipc::LineRequests requests(controlFd, kRequestDeadline);
    std::vector<pollfd> fds;
    while (true) {
      // Rebuilt on every pass because LineRequests adds and drops client descriptors between
      // passes.
      fds.assign({{sigFd, POLLIN, 0}, {tcpFd, POLLIN, 0}, {terminal, POLLIN, 0}});
      requests.AddPollFds(&fds);
      int timeout = requests.MsUntilDeadline();
      if (auto next = modem.NextEvent()) {
        // The time difference is in ticks, 10000 to a millisecond, and is rounded up so the loop
        // does not wake just before the event. For example, 15,000,001 ticks give 1501 ms; an
        // event already past gives 0.
        int64_t ms = std::clamp<int64_t>((*next - clock.Now() + 9999) / 10000, 0, 60000);
        // A timeout of -1 from LineRequests means it has no deadline, so the modem's event alone
        // sets the sleep.
        timeout = timeout < 0 ? static_cast<int>(ms) : std::min(timeout, static_cast<int>(ms));
      }
      int rc = ::poll(fds.data(), fds.size(), timeout);
      // EINTR just runs the loop again; any other poll failure leads to the same orderly shutdown
      // as a signal.
      if (rc < 0 && errno != EINTR) break;
      // The stop signal is checked before anything else, so input waiting at that moment is left
      // unread.
      if (rc > 0 && (fds[0].revents & POLLIN)) break;
      // This is an else-if with the host read below: after a new connection replaces `terminal`,
      // the revents in slot 2 belong to the old descriptor. Data from the new host is read on the
      // next pass.
      if (rc > 0 && (fds[1].revents & POLLIN)) {
        int fd = ::accept4(tcpFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          // An answer goes out at once, as a serial line would carry it, not held back to
          // gather more (the host waits for each final result before its next command).
          int one = 1;
          ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
          // One host at a time: a new connection is the host starting over.
          if (terminal >= 0) ::close(terminal);
          terminal = fd;
          input.clear();
          Say("host connected");
        }
      } else if (rc > 0 && terminal >= 0 && fds[2].revents) {
        char buf[4096];
        ssize_t n = ::recv(terminal, buf, sizeof buf, 0);
        if (n <= 0) {
          ::close(terminal);
          terminal = -1;
          Say("host disconnected");
        } else {
          // A command can arrive split across reads, so input is kept until a '\r'. For example,
          // "AT\rATD1" runs "AT" and keeps "ATD1".
          input.append(buf, static_cast<size_t>(n));
          size_t cr;
          while ((cr = input.find('\r')) != std::string::npos) {
            std::string line = input.substr(0, cr);
            input.erase(0, cr + 1);
            std::string answer = modem.Execute(line, clock.Now());
            if (!answer.empty()) SendAll(terminal, answer);
          }
          // Text without a '\r' beyond 64 KiB is thrown away, so the buffer stays bounded.
          if (input.size() > 65536) input.clear();  // no host sends such a line
        }
      }
      // Asked on every pass, including wake-ups set by NextEvent, so a call that ends on its own
      // is reported about on time.
      std::string reports = modem.Unsolicited(clock.Now());
      if (!reports.empty() && terminal >= 0) SendAll(terminal, reports);
      // Collect returns complete request lines from the clients in slots 3 on; each connection
      // carries one request and is closed after its answer.
      for (const auto& request : requests.Collect(fds.data() + 3, fds.size() - 3)) {
        ipc::WriteLine(request.fd, ControlAnswer(modem, port, wire::Split(request.line)));
        ::close(request.fd);
        // A control request can change what the network reports, such as a new operator, so
        // pending reports go to the host straight away.
        reports = modem.Unsolicited(clock.Now());
        if (!reports.empty() && terminal >= 0) SendAll(terminal, reports);
      }
    }
  }
  // The socket and pid file are unlinked while the pid lock is still held; closing pidFd then
  // releases the lock.
  if (terminal >= 0) ::close(terminal);
  ::close(tcpFd);
  ::close(controlFd);
  ::unlink(control::SocketPath(*device).c_str());
  ::unlink(control::PidPath(*device).c_str());
  ::close(pidFd);
  Say("stopped");
  return 0;
}

}  // namespace

// Exit codes: 0 after --help, 2 for a bad command line, and 1 when Run fails or throws.
int main(int argc, char** argv) {
  Options options;
  int rc = ParseOptions(argc, argv, &options);
  if (rc == -1) return 0;
  if (rc != 0) return 2;
  try {
    return Run(options);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
