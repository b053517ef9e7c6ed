// Fetching a document over HTTP or HTTPS, with the limits a download from an outside server
// needs: time-outs (connect, stall, whole transfer), a size cap, and redirects followed only
// to the same scheme, host and port.
//
// CurlHttp is the real implementation (libcurl, in its own small library so that only the
// programs that download link it); tests of product logic use a fake of Http.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvex::platform {

struct HttpLimits {
  uint32_t connectTimeoutMs = 20000;
  uint32_t stallTimeoutMs = 20000;   // no byte for this long ends the transfer (whole seconds)
  uint32_t totalTimeoutMs = 120000;  // the whole transfer, redirects included
  uint64_t maxBytes = 65535;         // a longer body is refused, not cut
  int maxRedirects = 3;
};

enum class HttpError {
  None,
  BadAddress,  // not an http:// or https:// address
  Connect,     // the host cannot be resolved or reached
  TimedOut,    // connect, stall or total time-out
  TooLarge,    // the body is longer than maxBytes
  Truncated,   // the connection closed before the announced length arrived
  Status,      // the server answered with a status other than 2xx
  Redirect,    // a redirect to another scheme, host or port, or too many redirects
  Transport,   // anything else (TLS failure, protocol error)
};

struct HttpResponse {
  HttpError error = HttpError::None;
  long status = 0;            // the last HTTP status seen, 0 when none
  std::vector<uint8_t> body;  // the whole body when error is None
  std::string detail;         // one line for a log; never holds a user name or password
};

class Http {
 public:
  virtual ~Http() = default;
  // GET url. Safe for concurrent use on different objects; one object serves one thread.
  virtual HttpResponse Get(std::string_view url, const HttpLimits& limits) = 0;
};

class CurlHttp : public Http {
 public:
  CurlHttp();
  ~CurlHttp() override;
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;

  HttpResponse Get(std::string_view url, const HttpLimits& limits) override;
};

// The address as a log may show it: any "user:password@" removed.
std::string AddressForLog(std::string_view url);

}  // namespace zorvex::platform
