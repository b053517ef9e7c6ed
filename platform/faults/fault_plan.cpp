#include "platform/faults/fault_plan.h"

#include <charconv>
#include <vector>

namespace zorvex::platform {

namespace {

constexpr std::array<std::string_view, kFaultOpCount> kNames = {
    "registry-write", "file-write", "file-read", "file-rename", "file-remove", "registry-list"};

bool ParseCount(std::string_view text, int* out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size() && *out > 0;
}

}  // namespace

std::string_view FaultOpName(FaultOp op) { return kNames[static_cast<size_t>(op)]; }

bool ParseFaultOp(std::string_view name, FaultOp* out) {
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) {
      *out = static_cast<FaultOp>(i);
      return true;
    }
  }
  return false;
}

void FaultPlan::Arm(FaultOp op, int n, int failures) {
  std::lock_guard lock(mu_);
  Counter& c = counters_[static_cast<size_t>(op)];
  c = Counter{};
  if (n > 0 && failures != 0) {
    c.failAt = n;
    c.failures = failures;
  }
}

void FaultPlan::ArmKill(FaultOp op, int n) {
  Arm(op, n, kTransient);
  std::lock_guard lock(mu_);
  counters_[static_cast<size_t>(op)].kill = n > 0;
}

bool FaultPlan::Kills(FaultOp op) const {
  std::lock_guard lock(mu_);
  return counters_[static_cast<size_t>(op)].kill;
}

void FaultPlan::Disarm() {
  std::lock_guard lock(mu_);
  for (Counter& c : counters_) c.failAt = 0;
}

void FaultPlan::Disarm(FaultOp op) {
  std::lock_guard lock(mu_);
  counters_[static_cast<size_t>(op)].failAt = 0;
}

bool FaultPlan::ShouldFail(FaultOp op) {
  int call = 0;
  std::function<void(FaultOp, int)> hook;
  {
    std::lock_guard lock(mu_);
    Counter& c = counters_[static_cast<size_t>(op)];
    ++c.calls;
    if (c.failAt == 0 || c.calls < c.failAt || c.failures == 0) return false;
    if (c.failures > 0) --c.failures;
    ++c.injected;
    call = c.calls;
    hook = onInjected_;
  }
  if (hook) hook(op, call);
  return true;
}

void FaultPlan::OnInjected(std::function<void(FaultOp, int)> hook) {
  std::lock_guard lock(mu_);
  onInjected_ = std::move(hook);
}

int FaultPlan::Calls(FaultOp op) const {
  std::lock_guard lock(mu_);
  return counters_[static_cast<size_t>(op)].calls;
}

int FaultPlan::Injected(FaultOp op) const {
  std::lock_guard lock(mu_);
  return counters_[static_cast<size_t>(op)].injected;
}

int FaultPlan::InjectedTotal() const {
  std::lock_guard lock(mu_);
  int n = 0;
  for (const Counter& c : counters_) n += c.injected;
  return n;
}

bool FaultPlan::ArmFromText(std::string_view text, std::string* error) {
  struct Item {
    FaultOp op;
    int n, failures;
    bool kill = false;
  };
  std::vector<Item> items;
  for (size_t start = 0;;) {
    size_t comma = text.find(',', start);
    std::string_view item = text.substr(start, comma - start);
    size_t colon = item.find(':');
    Item parsed{FaultOp::FileWrite, 0, kTransient};
    std::string_view rest = colon == std::string_view::npos ? "" : item.substr(colon + 1);
    std::string_view count = rest.substr(0, rest.find(':'));
    std::string_view mode =
        rest.find(':') == std::string_view::npos ? "" : rest.substr(rest.find(':') + 1);
    if (!ParseFaultOp(item.substr(0, colon), &parsed.op) || !ParseCount(count, &parsed.n) ||
        !(mode.empty() || mode == "transient" || mode == "persistent" || mode == "kill")) {
      if (error) {
        *error = "fault '" + std::string(item) +
                 "' is not OPERATION:N[:transient|persistent|kill] (operations: registry-write, "
                 "file-write, file-read, file-rename)";
      }
      return false;
    }
    if (mode == "persistent") parsed.failures = kPersistent;
    parsed.kill = mode == "kill";
    items.push_back(parsed);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  for (const Item& i : items) {
    if (i.kill) {
      ArmKill(i.op, i.n);
    } else {
      Arm(i.op, i.n, i.failures);
    }
  }
  return true;
}

}  // namespace zorvex::platform
