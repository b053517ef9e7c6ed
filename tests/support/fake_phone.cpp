#include "tests/support/fake_phone.h"

namespace zorvex::platform {

FakePhone::FakePhone(Registry& registry, CallLog& callLog, ManualClock& clock)
    : shared_(std::make_shared<Shared>()), clock_(clock) {
  Shared* s = shared_.get();
  s->radio = std::make_unique<phone::Radio>(
      registry, callLog, [s] { return static_cast<uint32_t>(s->random() % 100); },
      [](const std::string&) {});
  s->radio->Start();
  // The clock keeps its hooks for good, so the hook holds the phone weakly.
  std::weak_ptr<Shared> weak = shared_;
  clock.OnSleep([weak](FileTime now) {
    if (auto shared = weak.lock()) {
      std::lock_guard<std::recursive_mutex> lock(shared->mu);
      shared->radio->Advance(now);
    }
  });
}

FakePhone::~FakePhone() = default;

int32_t FakePhone::MakeCall(std::u16string_view dialString) {
  FileTime now = clock_.Now();
  std::lock_guard<std::recursive_mutex> lock(shared_->mu);
  int32_t rc = shared_->radio->Dial(dialString, now);
  requests_.push_back({std::u16string(dialString), now, rc});
  return rc;
}

int32_t FakePhone::KeyEvent(uint8_t virtualKey, uint32_t flags) {
  FileTime now = clock_.Now();
  std::lock_guard<std::recursive_mutex> lock(shared_->mu);
  keys_.emplace_back(virtualKey, flags);
  return shared_->radio->Key(virtualKey, flags, now);
}

int32_t FakePhone::HangUp() {
  FileTime now = clock_.Now();
  std::lock_guard<std::recursive_mutex> lock(shared_->mu);
  return shared_->radio->HangUp(now);
}

int32_t FakePhone::Continue() {
  FileTime now = clock_.Now();
  std::lock_guard<std::recursive_mutex> lock(shared_->mu);
  return shared_->radio->Continue(now);
}

int32_t FakePhone::SendTones(std::u16string_view tones) {
  FileTime now = clock_.Now();
  std::lock_guard<std::recursive_mutex> lock(shared_->mu);
  return shared_->radio->SendTones(tones, now);
}

int32_t FakePhone::SetNetworkOperator(std::u16string_view mccMnc) {
  std::lock_guard<std::recursive_mutex> lock(shared_->mu);
  return shared_->radio->SetNetwork(mccMnc);
}

std::optional<PhoneStatus> FakePhone::Status() {
  FileTime now = clock_.Now();
  std::lock_guard<std::recursive_mutex> lock(shared_->mu);
  shared_->radio->Advance(now);
  return shared_->radio->Status();
}

void FakePhone::SetConnectDelayMs(uint32_t ms) {
  std::lock_guard<std::recursive_mutex> lock(shared_->mu);
  auto s = shared_->radio->settings();
  s.connectDelayMs = ms;
  shared_->radio->Configure(s);
}

void FakePhone::SetFailurePercent(uint32_t percent) {
  std::lock_guard<std::recursive_mutex> lock(shared_->mu);
  auto s = shared_->radio->settings();
  s.failurePercent = percent;
  shared_->radio->Configure(s);
}

std::vector<FakePhone::DialRequest> FakePhone::Requests() const {
  std::lock_guard<std::recursive_mutex> lock(shared_->mu);
  return requests_;
}

std::vector<std::u16string> FakePhone::Dialed() const {
  std::lock_guard<std::recursive_mutex> lock(shared_->mu);
  std::vector<std::u16string> out;
  for (const auto& r : requests_) out.push_back(r.dialString);
  return out;
}

std::vector<std::pair<uint8_t, uint32_t>> FakePhone::Keys() const {
  std::lock_guard<std::recursive_mutex> lock(shared_->mu);
  return keys_;
}

}  // namespace zorvex::platform
