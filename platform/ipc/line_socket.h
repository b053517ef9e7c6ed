// The one way the device's programs reach each other: unix stream sockets in the device's
// run/ directory, one line of text per request. Every server and client (the phone, the
// services host, telephony, a process's ui socket) makes and reaches its socket here, so they
// all take the same paths and give the same protection:
//
//   - a path longer than a socket address holds is still reached, through a descriptor of its
//     directory (a device may live deep in the host's tree);
//   - a socket is owner-only from the moment it exists (never widened, then narrowed);
//   - a peer of another user is refused (SO_PEERCRED).
//
// Descriptors are close-on-exec.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorvex::platform::ipc {

// The longest request line a reader takes (without its "\n").
inline constexpr size_t kMaxLine = 4096;

// Connections a listening socket queues before they are accepted.
inline constexpr int kBacklog = 16;

// Listens on path, replacing a stale socket there, with mode 0600 from the start. The caller
// guards against a live server at the same path (a locked pid file). -1 with the reason in
// *error ("cannot listen on PATH: why") when the socket cannot be made.
int Listen(const std::filesystem::path& path, std::string* error, int backlog = kBacklog);

// A blocking connection to the socket at path; -1 with errno's reason in *error when nothing
// listens there or the path cannot be reached.
int Connect(const std::filesystem::path& path, std::string* error);

// True when the process at the other end runs as this process's user.
bool PeerIsSameUser(int fd);

// Send and receive time-outs of the descriptor, in milliseconds.
void SetIoTimeouts(int fd, int ms);

// One line without its "\n"; nullopt on end of file, an error or time-out, or a line over
// maxLine bytes.
std::optional<std::string> ReadLine(int fd, size_t maxLine = kMaxLine);

// Writes all of data (never raising SIGPIPE); false when the peer went away or a time-out
// passed first.
bool WriteAll(int fd, std::string_view data);
// line and its "\n".
bool WriteLine(int fd, std::string_view line);

}  // namespace zorvex::platform::ipc
