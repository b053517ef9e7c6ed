// HTTP downloads through libcurl. Redirects are followed by hand so that each hop can be
// checked: only to the same scheme, host and port, never from https down to http.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/http/http.h"

namespace zorvex::platform {
namespace {

// Shared between Get and OnData for one transfer: OnData fills body and sets the flags, which Get
// reads once the transfer ends.
struct Sink {
  CURL* handle;
  std::vector<uint8_t>* body;
  uint64_t maxBytes;
  bool tooLarge = false;
  bool notOk = false;  // the answer is not a 2xx: its body (an error page) is not wanted
};

// Called by libcurl for each piece of the body. Returning fewer bytes than were offered makes
// libcurl stop the transfer with a write error.
size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  // The status is known before the first byte of the body: an error page, however long, is
  // reported by its status, never as a document that is too large.
  long status = 0;
  curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status >= 300) {
    sink->notOk = true;
    return 0;  // ends the transfer; the status is reported below
  }
  // Counts what is already kept plus this piece: with maxBytes 65535, 65000 bytes kept and 1000
  // arriving, the sum 66000 is refused.
  if (sink->body->size() + n > sink->maxBytes) {
    sink->tooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  sink->body->insert(sink->body->end(), data, data + n);
  return n;
}

// ASCII only; other bytes stay as they are, which is enough for schemes and host names compared
// here.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

bool ParseOrigin(const std::string& url, Origin* out) {
  CURLU* u = curl_url();
  if (!u) return false;
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  // Once one step fails, ok stays false and the later parts are not read.
  auto part = [&](CURLUPart what, std::string* into, unsigned flags) {
    char* text = nullptr;
    if (!ok || curl_url_get(u, what, &text, flags) != CURLUE_OK) {
      ok = false;
      return;
    }
    *into = Lower(text);
    curl_free(text);
  };
  part(CURLUPART_SCHEME, &out->scheme, 0);
  part(CURLUPART_HOST, &out->host, 0);
  part(CURLUPART_PORT, &out->port, CURLU_DEFAULT_PORT);
  curl_url_cleanup(u);
  return ok && (out->scheme == "http" || out->scheme == "https");
}

HttpResponse Failure(HttpError error, long status, std::string detail) {
  HttpResponse r;
  r.error = error;
  r.status = status;
  r.detail = std::move(detail);
  return r;
}

// curl_global_init must run once per process before handles are made; call_once keeps two
// constructors on different threads from running it twice.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string AddressForLog(std::string_view url) {
  std::string out(url);
  size_t start = out.find("://");
  if (start != std::string::npos) {
    start += 3;
    size_t end = out.find_first_of("/?#", start);
    if (end == std::string::npos) end = out.size();
    size_t at = out.rfind('@', end - 1);
    if (at != std::string::npos && at >= start && end > start) out.erase(start, at + 1 - start);
  }
  // A log line stays one line whatever the server sent.
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

CurlHttp::CurlHttp() { InitCurlOnce(); }
CurlHttp::~CurlHttp() = default;

HttpResponse CurlHttp::Get(std::string_view url, const HttpLimits& limits) {
  using Clock = std::chrono::steady_clock;
  std::string current(url);
  Origin origin;
  if (!ParseOrigin(current, &origin)) {
    return Failure(HttpError::BadAddress, 0,
                   "not an http:// or https:// address: " + AddressForLog(current));
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(limits.totalTimeoutMs);
  // Rounded up to whole seconds, at least one: 1500 ms gives 2 s, 0 gives 1 s.
  const long stallSeconds = std::max<long>(1, (limits.stallTimeoutMs + 999) / 1000);

  for (int hop = 0;; ++hop) {
    // Measured again before each hop, so redirects spend from the same total rather than each
    // getting a fresh one.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return Failure(HttpError::TimedOut, 0, "time-out fetching " + AddressForLog(current));
    }
    HttpResponse response;
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* c = curl_easy_init();
    if (!c) return Failure(HttpError::Transport, 0, "cannot start a transfer");
    Sink sink{c, &response.body, limits.maxBytes};
    curl_easy_setopt(c, CURLOPT_URL, current.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // libcurl must not follow redirects itself; each Location is checked against the first origin
    // below.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // libcurl otherwise may use signals for its time-outs, which a program with other threads
    // cannot share.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    // A transfer slower than 1 byte per second for stallSeconds is ended as a time-out.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    // A body whose announced length is already over the cap is refused before any of it arrives.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Zorvex-Update/1");
    CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    // libcurl gives the address a redirect points to even though it was not followed; it belongs
    // to the handle, so it is copied before cleanup.
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
    std::string next = location ? location : "";
    curl_easy_cleanup(c);

    const std::string where = AddressForLog(current);
    const bool statusOk = status >= 200 && status < 300;
    // An answer that is not a 2xx is judged by its status below, whatever its body was.
    if (sink.notOk || (status != 0 && !statusOk && rc == CURLE_FILESIZE_EXCEEDED)) rc = CURLE_OK;
    // A 2xx too large is reported by whichever check caught it: OnData's count or libcurl's
    // announced length.
    if (statusOk && (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)) {
      return Failure(HttpError::TooLarge, status,
                     where + ": larger than " + std::to_string(limits.maxBytes) + " bytes");
    }
    // The more specific kinds are matched after Transport, so an unlisted code stays Transport.
    if (rc != CURLE_OK) {
      std::string why = errorText[0] ? errorText : curl_easy_strerror(rc);
      HttpError kind = HttpError::Transport;
      if (rc == CURLE_OPERATION_TIMEDOUT) kind = HttpError::TimedOut;
      if (rc == CURLE_PARTIAL_FILE) kind = HttpError::Truncated;
      if (rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_CONNECT)
        kind = HttpError::Connect;
      if (rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_URL_MALFORMAT) {
        kind = HttpError::BadAddress;
      }
      return Failure(kind, status, where + ": " + AddressForLog(why));
    }
    // A 3xx without a Location falls through to the status check below.
    if (status >= 300 && status < 400 && !next.empty()) {
      Origin target;
      if (!ParseOrigin(next, &target) || !(target == origin)) {
        return Failure(HttpError::Redirect, status,
                       where + ": redirect to " + AddressForLog(next) +
                           " refused (another scheme, host or port)");
      }
      // With maxRedirects 3, hops 0 to 2 may redirect; a fourth redirect, at hop 3, is refused.
      if (hop >= limits.maxRedirects) {
        return Failure(HttpError::Redirect, status, where + ": too many redirects");
      }
      current = next;
      continue;
    }
    if (status < 200 || status >= 300) {
      return Failure(HttpError::Status, status,
                     where + ": the server answered HTTP " + std::to_string(status));
    }
    response.status = status;
    return response;
  }
}

}  // namespace zorvex::platform
