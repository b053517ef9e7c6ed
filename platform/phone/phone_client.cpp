/*
 * Implements Phone by sending each call as one request line through phone_wire::Ask to the socket
 * path fixed at construction. Every method goes through Request, which keeps the answer's error
 * text for LastError.
 */
#include "platform/phone/phone_client.h"

#include "platform/base/text.h"
#include "platform/phone/phone_protocol.h"

namespace zorvex::platform {

namespace wire = phone_wire;

PhoneClient::PhoneClient(const Device& device) : socket_(wire::SocketPath(device)) {}

int32_t PhoneClient::Request(const std::vector<std::string>& request,
                             std::vector<std::string>* fields) {
  auto answer = wire::Ask(socket_, request);
  // Overwritten by every request; an "ok" answer carries no error text, so after a success it is
  // empty.
  lastError_ = answer.error;
  if (fields) *fields = std::move(answer.fields);
  return answer.code;
}

int32_t PhoneClient::MakeCall(std::u16string_view dialString) {
  // The dial string goes out as UTF-8 without further checks; Ask refuses it if it holds a tab,
  // line break or NUL.
  return Request({std::string(wire::kDial), Utf16ToUtf8(dialString)}, nullptr);
}

int32_t PhoneClient::KeyEvent(uint8_t virtualKey, uint32_t flags) {
  // The key and flags travel as decimal text.
  return Request({std::string(wire::kKey), std::to_string(virtualKey), std::to_string(flags)},
                 nullptr);
}

int32_t PhoneClient::HangUp() { return Request({std::string(wire::kHangUp)}, nullptr); }

int32_t PhoneClient::Continue() { return Request({std::string(wire::kContinue)}, nullptr); }

int32_t PhoneClient::SendTones(std::u16string_view tones) {
  return Request({std::string(wire::kTones), Utf16ToUtf8(tones)}, nullptr);
}

int32_t PhoneClient::SetNetworkOperator(std::u16string_view mccMnc) {
  return Request({std::string(wire::kNetwork), Utf16ToUtf8(mccMnc)}, nullptr);
}

std::optional<PhoneStatus> PhoneClient::Status() {
  std::vector<std::string> fields;
  // When the phone is unreachable or answers an error, the result is nullopt, and lastError_
  // already holds the reason.
  if (Request({std::string(wire::kStatus)}, &fields) != kPhoneOk) return std::nullopt;
  auto status = wire::DecodeStatus(fields);
  // A successful answer that does not decode still gives nullopt.
  if (!status) lastError_ = "the phone answered an unreadable status";
  return status;
}

int32_t PhoneClient::Configure(uint32_t connectDelayMs, uint32_t failurePercent) {
  return Request(
      {std::string(wire::kConfig), std::to_string(connectDelayMs), std::to_string(failurePercent)},
      nullptr);
}

}  // namespace zorvex::platform
