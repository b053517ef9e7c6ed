/*
 * Turns one split request line into one answer line over a PhoneBackend. Prepare matches the verb
 * and its argument count, checks and parses the arguments, calls the backend and maps the result
 * code to an ok or error line. When the backend gives its own Refusal text, that text is used in
 * place of the generic one. Answer runs Prepare and then any deferred work, so a key event acts
 * only after its answer line is built. Status advances the backend to `now` before reading it.
 */
#include "device/phone/phone_server.h"

#include <charconv>

#include "device/phone/radio.h"
#include "platform/base/text.h"
#include "platform/phone/phone_protocol.h"

namespace zorvex::phone {

namespace wire = platform::phone_wire;

namespace {

// Accepts only a whole unsigned decimal that fits in uint32_t: empty text, a sign, trailing
// characters or overflow fail, e.g. "12x" stops at 'x' and is refused.
bool ParseUint(const std::string& text, uint32_t* out) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

// The answer to a result code; a refusal the backend explained is said in its words.
std::string Result(const PhoneBackend& phone, int32_t code) {
  // Refusal is read after the backend call that set it, so a refused request uses the backend's
  // own words ahead of the generic texts below.
  if (code != platform::kPhoneOk && !phone.Refusal().empty()) {
    return wire::ErrorLine(code, phone.Refusal());
  }
  switch (code) {
    case platform::kPhoneOk:
      return wire::OkLine();
    case platform::kPhoneBusy:
      return wire::ErrorLine(code, "a call is in progress");
    case platform::kPhoneNoCall:
      return wire::ErrorLine(code, "no call to act on");
    case platform::kPhoneStateFailed:
      return wire::ErrorLine(code, "the phone state cannot be written; no call was placed");
    default:
      return wire::ErrorLine(code, "request refused");
  }
}

std::string BadRequest(const std::string& text) {
  return wire::ErrorLine(platform::kPhoneBadRequest, text);
}

}  // namespace

std::string Answer(PhoneBackend& phone, const std::vector<std::string>& request,
                   platform::FileTime now) {
  Reply reply = Prepare(phone, request, now);
  // `then` is empty for every verb but key. For key it runs the backend's Key here, after the line
  // is built, and Key's result is dropped because the line already says ok.
  if (reply.then) reply.then();
  return reply.line;
}

Reply Prepare(PhoneBackend& phone, const std::vector<std::string>& request,
              platform::FileTime now) {
  // An empty request gets an empty verb, which matches no verb and ends at "unknown request".
  const std::string& verb = request.empty() ? std::string() : request[0];
  size_t args = request.empty() ? 0 : request.size() - 1;
  auto arity = [&](size_t n) { return args == n; };

  if (verb == wire::kDial && arity(1)) {
    int32_t rc = phone.Dial(platform::Utf8ToUtf16(request[1]), now);
    // This generic dial-string reason is used only when the backend gave none of its own;
    // otherwise Result below carries the backend's words.
    if (rc == platform::kPhoneBadRequest && phone.Refusal().empty()) {
      return BadRequest("not a dial string (empty number, control characters or too long)");
    }
    return Result(phone, rc);
  }
  if (verb == wire::kKey && arity(2)) {
    uint32_t vk, flags;
    // A key above 255 is refused here, so the uint8_t cast below never truncates; flags may be any
    // uint32_t.
    if (!ParseUint(request[1], &vk) || vk > 0xFF || !ParseUint(request[2], &flags)) {
      return BadRequest("key wants a virtual key (0-255) and flags");
    }
    return {wire::OkLine(),
            [&phone, vk, flags, now] { phone.Key(static_cast<uint8_t>(vk), flags, now); }};
  }
  if (verb == wire::kHangUp && arity(0)) return Result(phone, phone.HangUp(now));
  if (verb == wire::kContinue && arity(0)) {
    int32_t rc = phone.Continue(now);
    if (rc == platform::kPhoneNoCall) {
      return wire::ErrorLine(rc, "the call is not waiting for continue");
    }
    return Result(phone, rc);
  }
  if (verb == wire::kTones && arity(1)) {
    int32_t rc = phone.SendTones(platform::Utf8ToUtf16(request[1]), now);
    if (rc == platform::kPhoneNoCall) return wire::ErrorLine(rc, "no connected call");
    // The 259 in the text is the Radio's limit on tones still queued (kMaxDialChars).
    if (rc == platform::kPhoneBadRequest) {
      return BadRequest("tones are 0-9, *, #, A-D and ',' (at most 259 waiting)");
    }
    return Result(phone, rc);
  }
  if (verb == wire::kNetwork && arity(1)) {
    int32_t rc = phone.SetNetwork(platform::Utf8ToUtf16(request[1]));
    // A refusal the backend explained goes out in its words; any other failure is reported as a
    // malformed code. With Radio an empty argument is accepted and clears the network.
    if (rc != platform::kPhoneOk && !phone.Refusal().empty()) return Result(phone, rc);
    if (rc != platform::kPhoneOk) return BadRequest("an operator code is MCC+MNC, 5 or 6 digits");
    return wire::OkLine();
  }
  if (verb == wire::kStatus && arity(0)) {
    // Advancing first makes the status show connects, pauses and tones due by `now`, not those due
    // at the last request's time.
    phone.Advance(now);
    return wire::OkLine(wire::EncodeStatus(phone.Status()));
  }
  if (verb == wire::kConfig && arity(2)) {
    RadioSettings s;
    // Both numbers are checked before ConfigureCalls is called, e.g. "1500 101" is refused here
    // for its failure chance.
    if (!ParseUint(request[1], &s.connectDelayMs) || !ParseUint(request[2], &s.failurePercent) ||
        s.failurePercent > 100 || s.connectDelayMs > 600000) {
      return BadRequest("config wants a connect delay (0-600000 ms) and a failure chance (0-100)");
    }
    return Result(phone, phone.ConfigureCalls(s));
  }
  if (verb == wire::kLines && arity(0)) {
    std::vector<std::string> names;
    // kCellularLineId, 1, is the cellular line's position in this list.
    for (const auto& n : LineNames()) names.push_back(platform::Utf16ToUtf8(n));
    return wire::OkLine(names);
  }
  if (verb == wire::kOperator && arity(1)) {
    uint32_t id;
    if (!ParseUint(request[1], &id)) return BadRequest("operator wants a line device id");
    auto op = phone.Operator(id);
    // Any id without an operator, unknown ids included, answers kPhoneBadRequest.
    if (!op) return wire::ErrorLine(platform::kPhoneBadRequest, "no operator on that line");
    return wire::OkLine({platform::Utf16ToUtf8(*op)});
  }
  // Known verbs with the wrong number of arguments also end here.
  return BadRequest("unknown request");
}

}  // namespace zorvex::phone
