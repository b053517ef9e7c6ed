#include "platform/notify/sqlite_state_broker.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

#include "platform/notify/subscriptions.h"
#include "platform/registry/sqlite_registry.h"

namespace zorvex::platform {
namespace {

// Changes read from the journal per statement; a busy watcher catches up in rounds.
constexpr size_t kChangesPerRead = 1024;
// The watcher acknowledges what it has read (which deletes the rows every reader has read) and
// then empties the WAL once no change has come for this long: the acknowledgement takes the
// write lock and the checkpoint holds writers off while it syncs, so neither runs while the
// device is busy writing. During a long busy spell it acknowledges at least every
// kMaxAckDelay, so that the journal stays short, but leaves the WAL to the quiet after it.
constexpr auto kQuiet = std::chrono::milliseconds(100);
constexpr auto kMaxAckDelay = std::chrono::milliseconds(1000);
// The longest wait before trying again what a writer's lock stopped: the acknowledgement, the
// WAL's truncation, the registration.
constexpr auto kMaxRetryDelay = std::chrono::milliseconds(1000);

using Steady = std::chrono::steady_clock;

}  // namespace

class SqliteStateBroker::Watcher {
 public:
  // The process's watcher of db, started when none is running.
  static std::shared_ptr<Watcher> ForDatabase(const std::filesystem::path& db, std::string* error);
  ~Watcher();

  NotifyHandle Subscribe(Hive hive, std::u16string_view key, std::u16string_view valueName,
                         uint32_t mask, StateCallback callback);
  SubscriptionList& subscriptions() { return subscriptions_; }

 private:
  Watcher() = default;
  bool Start(const std::filesystem::path& db, std::string* error);
  bool WatchNotifyFile();
  void Run();
  // Reads every pending inotify event; true when the notify file changed or was replaced.
  bool DrainEvents();
  // Queues the callbacks of the changes committed since the last look, then delivers them.
  void Check();
  // Compares every subscription with the values as they are now, and goes on after the last
  // change of that moment: for changes this watcher cannot read from the journal. False when
  // the database could not be read. REQUIRES: readMu_.
  bool ResyncLocked();
  // What is due of the journal's upkeep: registering again, acknowledging what was read,
  // emptying the WAL of the rows that acknowledgement deleted. Never waits for a lock.
  void Upkeep();
  // Milliseconds until the upkeep is due; -1 when nothing is.
  int MsUntilUpkeep() const;
  void Retry();  // the upkeep met a lock: again later, a little later each time
  void Wake();
  std::vector<uint8_t> Read(Hive hive, const std::u16string& key, const std::u16string& name);

  std::unique_ptr<SqliteRegistry> registry_;
  SubscriptionList subscriptions_;
  std::filesystem::path notifyPath_;
  // Held while the journal is read and while a subscription takes its baseline, so that
  // every change is either in a baseline or read after the subscription exists; and around
  // every other use of registry_, whose connection is this watcher's alone.
  std::mutex readMu_;
  uint64_t lastSeq_ = 0;
  // This process's registration as a reader of the journal, from the first subscription on
  // (0: none). Changes are journaled only while some reader is registered and deleted once
  // every reader has acknowledged them, so an unregistered watcher cannot rely on the
  // journal: it compares its subscriptions with the values at every wake-up instead.
  int64_t reader_ = 0;
  bool resync_ = false;  // registered anew while subscriptions exist
  uint64_t acked_ = 0;
  bool truncate_ = false;  // rows were deleted: the WAL still holds their old pages
  std::optional<Steady::time_point> upkeepAt_;
  std::optional<Steady::time_point> unackedSince_;  // read changes not yet acknowledged
  Steady::time_point lastChangeAt_;                 // when changes were last read
  std::chrono::milliseconds retryDelay_{0};
  int inotify_ = -1;
  int watch_ = -1;
  int stop_ = -1;
  int wake_ = -1;  // the upkeep's time changed from another thread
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
  registry_ = SqliteRegistry::Open(db, error);  // creates the notify file too
  if (!registry_) return false;
  auto fail = [&](const char* what) {
    if (error) *error = db.string() + ": " + what + ": " + std::strerror(errno);
    return false;
  };
  notifyPath_ = SqliteRegistry::NotifyPath(db);
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) return fail("cannot watch for changes");
  if (!WatchNotifyFile()) return fail("cannot watch the notify file");
  stop_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stop_ < 0 || wake_ < 0) return fail("cannot set up the watcher");
  // Taken after the watch is in place, so no commit falls between the two unseen.
  auto last = registry_->LastChange();
  if (!last) {
    if (error) *error = db.string() + ": cannot read the registry";
    return false;
  }
  lastSeq_ = *last;
  thread_ = std::thread([this] { Run(); });
  return true;
}

bool SqliteStateBroker::Watcher::WatchNotifyFile() {
  // Recreated when someone removed it; writers that still hold the old file keep signalling
  // it, which only delays their changes until the next commit of another writer.
  int fd = ::open(notifyPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  watch_ = inotify_add_watch(inotify_, notifyPath_.c_str(),
                             IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
  return watch_ >= 0;
}

SqliteStateBroker::Watcher::~Watcher() {
  if (thread_.joinable()) {
    uint64_t one = 1;
    [[maybe_unused]] auto n = write(stop_, &one, sizeof one);
    thread_.join();
  }
  // The rows kept for this reader alone go with it.
  if (reader_ != 0) registry_->UnregisterReader(reader_);
  if (inotify_ >= 0) close(inotify_);
  if (stop_ >= 0) close(stop_);
  if (wake_ >= 0) close(wake_);
}

void SqliteStateBroker::Watcher::Wake() {
  uint64_t one = 1;
  [[maybe_unused]] auto n = write(wake_, &one, sizeof one);
}

bool SqliteStateBroker::Watcher::DrainEvents() {
  alignas(inotify_event) char buffer[4096];
  bool changed = false, gone = false;
  for (;;) {
    ssize_t n = read(inotify_, buffer, sizeof buffer);
    if (n <= 0) break;  // EAGAIN: drained
    changed = true;
    for (char* p = buffer; p < buffer + n;) {
      auto* e = reinterpret_cast<inotify_event*>(p);
      if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) gone = true;
      p += sizeof(inotify_event) + e->len;
    }
  }
  if (gone) {
    inotify_rm_watch(inotify_, watch_);
    WatchNotifyFile();
  }
  return changed;
}

std::vector<uint8_t> SqliteStateBroker::Watcher::Read(Hive hive, const std::u16string& key,
                                                      const std::u16string& name) {
  RegValue v;
  if (registry_->QueryValue(hive, key, name, &v) != RegResult::Ok) return {};
  return std::move(v.data);
}

bool SqliteStateBroker::Watcher::ResyncLocked() {
  auto read = [this](Hive h, const std::u16string& k, const std::u16string& n) {
    return Read(h, k, n);
  };
  std::optional<uint64_t> last;
  registry_->ReadAtOneMoment([&] {
    last = registry_->LastChange();
    if (last) subscriptions_.Resync(read);
  });
  if (!last) return false;
  lastSeq_ = *last;
  return true;
}

void SqliteStateBroker::Watcher::Check() {
  auto read = [this](Hive h, const std::u16string& k, const std::u16string& n) {
    return Read(h, k, n);
  };
  {
    std::lock_guard lock(readMu_);
    uint64_t before = lastSeq_;
    if (resync_) {
      resync_ = false;
      ResyncLocked();
    }
    for (;;) {
      std::vector<RegChange> changes;
      bool gap = false;
      if (registry_->ChangesSince(lastSeq_, kChangesPerRead, &changes, &gap) != RegResult::Ok) {
        break;  // the database is busy or gone: the next signal tries again
      }
      if (gap) {
        // Pruned before this watcher read them: the values as they are now stand in.
        if (!ResyncLocked()) break;
        continue;
      }
      if (changes.empty()) break;
      subscriptions_.Queue(changes, read);
      lastSeq_ = changes.back().seq;
      if (changes.size() < kChangesPerRead) break;
    }
    // Not registered (a lock stopped it): nothing keeps the changes for this watcher.
    if (reader_ == 0 && !subscriptions_.Empty()) ResyncLocked();
    if (reader_ != 0 && lastSeq_ != before) {
      lastChangeAt_ = Steady::now();
      if (!unackedSince_) unackedSince_ = lastChangeAt_;
      upkeepAt_ = std::min(lastChangeAt_ + kQuiet, *unackedSince_ + kMaxAckDelay);
    }
  }
  subscriptions_.Deliver();
}

void SqliteStateBroker::Watcher::Retry() {
  retryDelay_ = std::clamp(retryDelay_ * 2, std::chrono::milliseconds(10), kMaxRetryDelay);
  upkeepAt_ = Steady::now() + retryDelay_;
}

int SqliteStateBroker::Watcher::MsUntilUpkeep() const {
  if (resync_) return 0;
  if (!upkeepAt_) return -1;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(*upkeepAt_ - Steady::now()).count();
  return static_cast<int>(std::clamp<int64_t>(ms, 0, kMaxRetryDelay.count()));
}

void SqliteStateBroker::Watcher::Upkeep() {
  std::lock_guard lock(readMu_);
  if (!upkeepAt_ || Steady::now() < *upkeepAt_) return;
  upkeepAt_.reset();
  if (reader_ == 0 && !subscriptions_.Empty()) {
    uint64_t position = 0;
    auto id = registry_->RegisterReader(&position, false);
    if (!id) return Retry();
    reader_ = *id;
    acked_ = position;
    resync_ = true;  // the changes before it may be gone: compared at the next look
  }
  if (reader_ != 0 && lastSeq_ > acked_) {
    int removed = 0;
    switch (registry_->AcknowledgeChanges(reader_, lastSeq_, &removed)) {
      case RegResult::Ok:
        acked_ = lastSeq_;
        unackedSince_.reset();
        if (removed > 0) truncate_ = true;
        break;
      case RegResult::NotFound:  // taken for gone by another process: register again
        reader_ = 0;
        upkeepAt_ = Steady::now();
        return;
      case RegResult::Failed:
        return Retry();
    }
  }
  if (truncate_) {
    if (Steady::now() < lastChangeAt_ + kQuiet) {
      upkeepAt_ = lastChangeAt_ + kQuiet;  // still busy: the WAL waits for the quiet
      return;
    }
    if (!registry_->TruncateWalNow()) return Retry();
    truncate_ = false;
  }
  retryDelay_ = std::chrono::milliseconds(0);
}

void SqliteStateBroker::Watcher::Run() {
  for (;;) {
    int timeout;
    {
      std::lock_guard lock(readMu_);
      timeout = MsUntilUpkeep();
    }
    pollfd fds[3] = {{stop_, POLLIN, 0}, {inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
    int n = poll(fds, 3, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // cannot happen with valid descriptors; nothing sensible left to do
    }
    if (fds[0].revents) return;
    if (fds[2].revents) {
      uint64_t count;
      [[maybe_unused]] auto r = read(wake_, &count, sizeof count);
    }
    bool changed = DrainEvents();
    bool resync;
    {
      std::lock_guard lock(readMu_);
      resync = resync_;
    }
    if (changed || resync) Check();
    Upkeep();
  }
}

NotifyHandle SqliteStateBroker::Watcher::Subscribe(Hive hive, std::u16string_view key,
                                                   std::u16string_view valueName, uint32_t mask,
                                                   StateCallback callback) {
  if (!callback) return kNoNotify;
  std::lock_guard lock(readMu_);
  if (reader_ == 0 && subscriptions_.Empty()) {
    // From now on the journal must keep every change until this watcher has read it. Nothing
    // was watched before, so the watcher goes on from here. A lock held past the busy timeout
    // leaves it unregistered for now: the upkeep tries again, and meanwhile every wake-up
    // compares the values.
    uint64_t position = 0;
    if (auto id = registry_->RegisterReader(&position, true)) {
      reader_ = *id;
      acked_ = position;
      lastSeq_ = std::max(lastSeq_, position);
    } else {
      upkeepAt_ = Steady::now();
      Wake();
    }
  }
  RegValue v;
  uint64_t since = 0;
  if (registry_->QueryValueForWatch(hive, key, valueName, &v, &since) == RegResult::Failed) {
    return kNoNotify;
  }
  return subscriptions_.Add(hive, key, valueName, mask, std::move(callback), v.data, since);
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
  auto h = watcher_->Subscribe(hive, key, valueName, mask, std::move(callback));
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
