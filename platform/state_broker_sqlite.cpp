#include "platform/state_broker_sqlite.h"

#include <fcntl.h>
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

// Changes read from the journal per statement; a busy watcher catches up in rounds.
constexpr size_t kChangesPerRead = 1024;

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
  std::vector<uint8_t> Read(Hive hive, const std::u16string& key, const std::u16string& name);

  std::unique_ptr<SqliteRegistry> registry_;
  SubscriptionList subscriptions_;
  std::filesystem::path notifyPath_;
  // Held while the journal is read and while a subscription takes its baseline, so that
  // every change is either in a baseline or read after the subscription exists.
  std::mutex readMu_;
  uint64_t lastSeq_ = 0;
  int inotify_ = -1;
  int watch_ = -1;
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
  if (stop_ < 0) return fail("cannot set up the watcher");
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
  if (inotify_ >= 0) close(inotify_);
  if (stop_ >= 0) close(stop_);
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

void SqliteStateBroker::Watcher::Check() {
  auto read = [this](Hive h, const std::u16string& k, const std::u16string& n) {
    return Read(h, k, n);
  };
  {
    std::lock_guard lock(readMu_);
    for (;;) {
      std::vector<RegChange> changes;
      bool gap = false;
      if (registry_->ChangesSince(lastSeq_, kChangesPerRead, &changes, &gap) != RegResult::Ok) {
        break;  // the database is busy or gone: the next signal tries again
      }
      if (gap) {
        // Pruned before this watcher read them: the values as they are now stand in.
        auto last = registry_->LastChange();
        if (!last) break;
        subscriptions_.Resync(read);
        lastSeq_ = *last;
        continue;
      }
      if (changes.empty()) break;
      subscriptions_.Queue(changes, read);
      lastSeq_ = changes.back().seq;
      if (changes.size() < kChangesPerRead) break;
    }
  }
  subscriptions_.Deliver();
}

void SqliteStateBroker::Watcher::Run() {
  for (;;) {
    pollfd fds[2] = {{stop_, POLLIN, 0}, {inotify_, POLLIN, 0}};
    int n = poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // cannot happen with valid descriptors; nothing sensible left to do
    }
    if (fds[0].revents) return;
    if (DrainEvents()) Check();
  }
}

NotifyHandle SqliteStateBroker::Watcher::Subscribe(Hive hive, std::u16string_view key,
                                                   std::u16string_view valueName, uint32_t mask,
                                                   StateCallback callback) {
  if (!callback) return kNoNotify;
  std::lock_guard lock(readMu_);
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
