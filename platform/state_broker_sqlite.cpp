#include "platform/state_broker_sqlite.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

#include "platform/registry_sqlite.h"
#include "platform/state_broker_subscriptions.h"

namespace zorvex::platform {
namespace {

// After a wake-up that showed no new commit, look again after these waits (ms): the WAL is
// written (and inotify fires) before the commit becomes visible in the shared index, so the
// last write before a quiet spell would otherwise be missed.
constexpr int kRecheckMs[] = {1, 2, 4, 8, 16};
constexpr int kRechecks = sizeof(kRecheckMs) / sizeof(kRecheckMs[0]);

}  // namespace

class SqliteStateBroker::Watcher {
 public:
  // The process's watcher of db, started when none is running.
  static std::shared_ptr<Watcher> ForDatabase(const std::filesystem::path& db, std::string* error);
  ~Watcher();

  SqliteRegistry& registry() { return *registry_; }
  SubscriptionList& subscriptions() { return subscriptions_; }

 private:
  Watcher() = default;
  bool Start(const std::filesystem::path& db, std::string* error);
  void Run(uint64_t lastVersion);
  // Reads every pending inotify event; true when one concerns the database's files.
  bool DrainEvents();

  std::unique_ptr<SqliteRegistry> registry_;
  SubscriptionList subscriptions_;
  std::string dbName_;
  int inotify_ = -1;
  int stop_ = -1;
  std::thread thread_;
};

std::shared_ptr<SqliteStateBroker::Watcher> SqliteStateBroker::Watcher::ForDatabase(
    const std::filesystem::path& db, std::string* error) {
  static std::mutex mu;
  static std::map<std::filesystem::path, std::weak_ptr<Watcher>> running;
  std::error_code ec;
  auto id = std::filesystem::weakly_canonical(std::filesystem::absolute(db), ec);
  if (ec) id = std::filesystem::absolute(db).lexically_normal();

  std::lock_guard lock(mu);
  if (auto it = running.find(id); it != running.end()) {
    if (auto w = it->second.lock()) return w;
  }
  std::erase_if(running, [](const auto& entry) { return entry.second.expired(); });
  std::shared_ptr<Watcher> w(new Watcher());
  if (!w->Start(id, error)) return nullptr;
  running[id] = w;
  return w;
}

bool SqliteStateBroker::Watcher::Start(const std::filesystem::path& db, std::string* error) {
  registry_ = SqliteRegistry::Open(db, error);
  if (!registry_) return false;
  auto fail = [&](const char* what) {
    if (error) *error = db.string() + ": " + what + ": " + std::strerror(errno);
    return false;
  };
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) return fail("cannot watch for changes");
  if (inotify_add_watch(inotify_, db.parent_path().c_str(),
                        IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
    return fail("cannot watch the device directory");
  }
  stop_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stop_ < 0) return fail("cannot set up the watcher");
  dbName_ = db.filename().string();
  // Taken before any subscription reads its baseline, so no commit falls between the two.
  auto version = registry_->DataVersion();
  if (!version) {
    if (error) *error = db.string() + ": cannot read the registry";
    return false;
  }
  thread_ = std::thread([this, v = *version] { Run(v); });
  return true;
}

SqliteStateBroker::Watcher::~Watcher() {
  if (thread_.joinable()) {
    uint64_t one = 1;
    [[maybe_unused]] auto n = write(stop_, &one, sizeof one);
    thread_.join();
  }
  if (inotify_ >= 0) close(inotify_);
  if (stop_ >= 0) close(stop_);
}

bool SqliteStateBroker::Watcher::DrainEvents() {
  alignas(inotify_event) char buffer[4096];
  bool relevant = false;
  for (;;) {
    ssize_t n = read(inotify_, buffer, sizeof buffer);
    if (n <= 0) break;  // EAGAIN: drained
    for (char* p = buffer; p < buffer + n;) {
      auto* e = reinterpret_cast<inotify_event*>(p);
      if (e->mask & IN_Q_OVERFLOW) relevant = true;
      // "registry.db", "registry.db-wal", "registry.db-shm", "registry.db-journal".
      if (e->len > 0 && std::strncmp(e->name, dbName_.c_str(), dbName_.size()) == 0) {
        relevant = true;
      }
      p += sizeof(inotify_event) + e->len;
    }
  }
  return relevant;
}

void SqliteStateBroker::Watcher::Run(uint64_t lastVersion) {
  int recheck = -1;  // index into kRecheckMs while re-checking; -1 sleeps until woken
  for (;;) {
    pollfd fds[2] = {{stop_, POLLIN, 0}, {inotify_, POLLIN, 0}};
    int n = poll(fds, 2, recheck < 0 ? -1 : kRecheckMs[recheck]);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // cannot happen with valid descriptors; nothing sensible left to do
    }
    if (fds[0].revents) return;
    bool woken = (fds[1].revents & POLLIN) && DrainEvents();
    if (n > 0 && !woken) continue;  // another file of the directory changed
    auto version = registry_->DataVersion();
    if (version && *version != lastVersion) {
      lastVersion = *version;
      subscriptions_.Refresh(*registry_);
      recheck = 0;  // more commits may be on their way behind this one
    } else if (woken) {
      recheck = 0;
    } else {
      recheck = recheck + 1 < kRechecks ? recheck + 1 : -1;
    }
  }
}

std::unique_ptr<SqliteStateBroker> SqliteStateBroker::Open(const std::filesystem::path& db,
                                                           std::string* error) {
  auto watcher = Watcher::ForDatabase(db, error);
  if (!watcher) return nullptr;
  return std::unique_ptr<SqliteStateBroker>(new SqliteStateBroker(std::move(watcher)));
}

SqliteStateBroker::SqliteStateBroker(std::shared_ptr<Watcher> watcher)
    : watcher_(std::move(watcher)) {}

SqliteStateBroker::~SqliteStateBroker() {
  std::set<NotifyHandle> mine;
  {
    std::lock_guard lock(mu_);
    mine.swap(mine_);
  }
  for (auto h : mine) watcher_->subscriptions().Remove(h);
}

NotifyHandle SqliteStateBroker::Subscribe(Hive hive, std::u16string_view key,
                                          std::u16string_view valueName, uint32_t mask,
                                          StateCallback callback) {
  auto h = watcher_->subscriptions().Add(watcher_->registry(), hive, key, valueName, mask,
                                         std::move(callback));
  if (h != kNoNotify) {
    std::lock_guard lock(mu_);
    mine_.insert(h);
  }
  return h;
}

void SqliteStateBroker::Close(NotifyHandle handle) {
  {
    std::lock_guard lock(mu_);
    if (mine_.erase(handle) == 0) return;
  }
  watcher_->subscriptions().Remove(handle);
}

}  // namespace zorvex::platform
