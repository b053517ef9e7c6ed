/*
 * Keeps the keys of all hives in one std::map keyed by (hive number, normalized path); each entry
 * holds the key's first spelling and its values in write order. All state is guarded by mu_. A
 * write changes the map and numbers its changes through Record while holding the lock, then
 * releases the lock and calls Notify. Notify copies the hook lists under the lock and calls the
 * hooks without it, so a hook can call back into this non-recursive mutex without deadlock.
 * Parents exist as explicit entries made by CreateIn, so existence and listing are plain map
 * walks.
 */
#include "platform/registry/memory_registry.h"

#include <algorithm>

#include "platform/base/text.h"

namespace zorvex::platform {

MemoryRegistry::Key* MemoryRegistry::FindIn(Map& keys, Hive hive, std::u16string_view key) {
  // Lookup normalizes first, so "Software\Foo" and "\SOFTWARE\foo\" find the same entry.
  auto it = keys.find({static_cast<int>(hive), NormalizeKeyPath(key)});
  return it == keys.end() ? nullptr : &it->second;
}

MemoryRegistry::Key* MemoryRegistry::Find(Hive hive, std::u16string_view key) {
  return FindIn(keys_, hive, key);
}

void MemoryRegistry::CreateIn(Map& keys, Hive hive, std::u16string_view key) {
  std::u16string display;
  size_t start = 0;
  // The <= lets the last part be processed, whether it follows a separator or the path has none.
  // Empty parts from leading or doubled separators are skipped.
  while (start <= key.size()) {
    size_t end = key.find(u'\\', start);
    if (end == std::u16string_view::npos) end = key.size();
    auto part = key.substr(start, end - start);
    if (!part.empty()) {
      if (!display.empty()) display.push_back(u'\\');
      display.append(part);
      // operator[] default-constructs a missing key with an empty display, and that empty display
      // is how a new key is recognized. Example: "A\b" and then "a\C" give "a" shown as "A", and
      // "a\c" shown as "A\C".
      auto& k = keys[{static_cast<int>(hive), NormalizeKeyPath(display)}];
      if (k.display.empty()) k.display = display;
      display = k.display;  // children extend the spelling their parent already has
    }
    start = end + 1;
  }
}

RegResult MemoryRegistry::CreateKey(Hive hive, std::u16string_view key) {
  std::lock_guard lock(mu_);
  if (failWrites_) return RegResult::Failed;
  // An empty normalized path is the hive itself, which exists without any entry, so this returns
  // Ok and makes nothing.
  if (!NormalizeKeyPath(key).empty()) CreateIn(keys_, hive, key);
  return RegResult::Ok;
}

bool MemoryRegistry::KeyExists(Hive hive, std::u16string_view key) {
  std::lock_guard lock(mu_);
  return NormalizeKeyPath(key).empty() || Find(hive, key) != nullptr;
}

RegResult MemoryRegistry::QueryIn(Map& keys, Hive hive, std::u16string_view key,
                                  std::u16string_view name, RegValue* out) {
  Key* k = FindIn(keys, hive, key);
  if (!k) return RegResult::NotFound;
  for (const auto& v : k->values) {
    if (EqualsNoCase(v.name, name)) {
      *out = v;
      return RegResult::Ok;
    }
  }
  return RegResult::NotFound;
}

RegResult MemoryRegistry::QueryValue(Hive hive, std::u16string_view key, std::u16string_view name,
                                     RegValue* out) {
  std::lock_guard lock(mu_);
  return QueryIn(keys_, hive, key, name, out);
}

RegResult MemoryRegistry::QueryValues(std::span<RegRead> reads) {
  std::lock_guard lock(mu_);
  // Each read gets its own result, and the call is Ok even when every result is NotFound. A single
  // lock hold makes all the reads one moment.
  for (RegRead& r : reads) r.result = QueryIn(keys_, r.hive, r.key, r.name, &r.value);
  return RegResult::Ok;
}

RegResult MemoryRegistry::Apply(std::span<const RegWrite> batch, uint32_t) {
  std::vector<RegChange> changes;
  std::vector<const RegWrite*> made;
  {
    std::lock_guard lock(mu_);
    if (failWrites_) return RegResult::Failed;
    // Made on a copy that replaces the keys only when every change went in.
    Map next = keys_;
    // Record advances seq_ as changes are made. Restoring seq_ on failure keeps the numbers
    // without gaps, since the copy holding those changes is discarded.
    const uint64_t seqBefore = seq_;
    for (const RegWrite& w : batch) {
      const std::u16string path = NormalizeKeyPath(w.key);
      if (w.op == RegWrite::Op::Set) {
        // A Set creates the key and its parents first, unlike SetValue, which requires an existing
        // key.
        if (!path.empty()) CreateIn(next, w.hive, w.key);
        Key* k = path.empty() ? nullptr : FindIn(next, w.hive, w.key);
        if (k == nullptr) {
          seq_ = seqBefore;  // a hive holds no values of its own: nothing was made
          return RegResult::Failed;
        }
        auto& values = k->values;
        auto it = std::find_if(values.begin(), values.end(),
                               [&](const RegValue& v) { return EqualsNoCase(v.name, w.name); });
        // A new name goes at the end, so ListValues keeps first-write order. An existing name
        // keeps its first spelling and its place.
        if (it == values.end()) it = values.insert(values.end(), RegValue{w.name, w.type, {}});
        it->type = w.type;
        it->data = w.data;
        // Record copies the bytes now, so a later insertion that reallocates this vector does not
        // affect the recorded change.
        changes.push_back(Record(w.hive, path, w.name, &*it));
        made.push_back(&w);
      } else if (Key* k = FindIn(next, w.hive, w.key)) {
        auto it = std::find_if(k->values.begin(), k->values.end(),
                               [&](const RegValue& v) { return EqualsNoCase(v.name, w.name); });
        if (it == k->values.end()) continue;
        k->values.erase(it);
        changes.push_back(Record(w.hive, path, w.name, nullptr));
        made.push_back(&w);
      }
    }
    // The copy replaces the keys only after every write has gone in. Copying the whole map costs
    // time in proportion to the number of keys on each batch.
    keys_ = std::move(next);
  }
  // made[i] pairs with changes[i] because both are pushed together. There is one Notify per
  // change, in batch order, after the lock is released.
  for (size_t i = 0; i < changes.size(); ++i) {
    Notify(made[i]->hive, made[i]->key, made[i]->name, {changes[i]}, true);
  }
  return RegResult::Ok;
}

// The caller must hold mu_, since this bumps seq_. The change stores the normalized path and the
// folded name, and a nullptr value records a deletion with no data.
RegChange MemoryRegistry::Record(Hive hive, const std::u16string& path, std::u16string_view name,
                                 const RegValue* value) {
  RegChange c;
  c.seq = ++seq_;
  c.hive = hive;
  c.path = path;
  c.name = FoldCase(name);
  c.deleted = value == nullptr;
  if (value) c.data = value->data;
  return c;
}

RegResult MemoryRegistry::SetValue(Hive hive, std::u16string_view key, std::u16string_view name,
                                   RegType type, std::span<const uint8_t> data) {
  RegChange change;
  {
    std::lock_guard lock(mu_);
    if (failWrites_) return RegResult::Failed;
    Key* k = Find(hive, key);
    // A missing key gives NotFound without creating it, as the contract requires.
    if (!k) return RegResult::NotFound;
    RegValue* target = nullptr;
    for (auto& v : k->values) {
      if (EqualsNoCase(v.name, name)) target = &v;
    }
    // A name matched without regard to case is overwritten in place; only a name not yet present
    // is appended.
    if (!target) {
      k->values.push_back({std::u16string(name), type, {}});
      target = &k->values.back();
    }
    target->type = type;
    target->data.assign(data.begin(), data.end());
    change = Record(hive, NormalizeKeyPath(key), name, target);
  }
  // The change hooks receive the caller's spelling of the key; the commit hooks receive the
  // normalized path inside the change.
  Notify(hive, key, name, {change}, true);
  return RegResult::Ok;
}

RegResult MemoryRegistry::DeleteValue(Hive hive, std::u16string_view key,
                                      std::u16string_view name) {
  RegChange change;
  {
    std::lock_guard lock(mu_);
    if (failWrites_) return RegResult::Failed;
    Key* k = Find(hive, key);
    if (!k) return RegResult::NotFound;
    auto it = std::find_if(k->values.begin(), k->values.end(),
                           [&](const RegValue& v) { return EqualsNoCase(v.name, name); });
    if (it == k->values.end()) return RegResult::NotFound;
    k->values.erase(it);
    change = Record(hive, NormalizeKeyPath(key), name, nullptr);
  }
  Notify(hive, key, name, {change}, true);
  return RegResult::Ok;
}

RegResult MemoryRegistry::DeleteKey(Hive hive, std::u16string_view key) {
  std::vector<RegChange> changes;
  // A unique_lock is used so that the lock can be released before Notify runs the hooks.
  std::unique_lock lock(mu_);
  if (failWrites_) return RegResult::Failed;
  auto norm = NormalizeKeyPath(key);
  // The hive itself cannot be deleted and gives Failed rather than NotFound.
  if (norm.empty()) return RegResult::Failed;
  bool found = false;
  for (auto it = keys_.begin(); it != keys_.end();) {
    const auto& [h, path] = it->first;
    // This matches the key and every descendant. The separator check keeps "ab" from counting as a
    // child of "a".
    bool under =
        h == static_cast<int>(hive) &&
        (path == norm || (path.size() > norm.size() && path.compare(0, norm.size(), norm) == 0 &&
                          path[norm.size()] == u'\\'));
    if (under) {
      found = true;
      // Each value of each removed key gets its own change number, in map order; a removed key
      // without values adds no change.
      for (const auto& v : it->second.values)
        changes.push_back(Record(hive, path, v.name, nullptr));
      it = keys_.erase(it);
    } else {
      ++it;
    }
  }
  lock.unlock();
  // The values that went with the keys are reported as deleted; the change hooks of tests
  // (OnChange) keep hearing of value writes only.
  Notify(hive, key, {}, changes, false);
  return found ? RegResult::Ok : RegResult::NotFound;
}

RegResult MemoryRegistry::ListValues(Hive hive, std::u16string_view key,
                                     std::vector<RegValue>* out) {
  // *out is cleared before anything else, so it is empty whenever the result is not Ok.
  out->clear();
  std::lock_guard lock(mu_);
  Key* k = Find(hive, key);
  // A hive has no entry but still answers Ok, with an empty list.
  if (!k) return NormalizeKeyPath(key).empty() ? RegResult::Ok : RegResult::NotFound;
  *out = k->values;
  return RegResult::Ok;
}

RegResult MemoryRegistry::ListSubkeys(Hive hive, std::u16string_view key,
                                      std::vector<std::u16string>* out) {
  out->clear();
  std::lock_guard lock(mu_);
  auto norm = NormalizeKeyPath(key);
  if (!norm.empty() && !Find(hive, key)) return RegResult::NotFound;
  for (const auto& [id, k] : keys_) {
    const auto& [h, path] = id;
    if (h != static_cast<int>(hive)) continue;
    // prefix is where a child's own part starts. For "a" it is 2, so "a\b" passes and "a\b\c" is
    // dropped by the separator search below. For a hive it is 0, and only single-part paths pass.
    size_t prefix = norm.empty() ? 0 : norm.size() + 1;
    if (!norm.empty() && (path.size() <= prefix || path.compare(0, norm.size(), norm) != 0 ||
                          path[norm.size()] != u'\\'))
      continue;
    if (path.find(u'\\', prefix) != std::u16string::npos) continue;
    // The child name is the last part of the stored display spelling. The map walks paths in
    // folded order, and since the paths share the parent's prefix, the children come in
    // folded-name order.
    auto slash = k.display.rfind(u'\\');
    out->push_back(slash == std::u16string::npos ? k.display : k.display.substr(slash + 1));
  }
  return RegResult::Ok;
}

RegResult MemoryRegistry::DisplayPath(Hive hive, std::u16string_view key, std::u16string* out) {
  out->clear();
  std::lock_guard lock(mu_);
  Key* k = Find(hive, key);
  // A hive answers Ok with an empty display path.
  if (!k) return NormalizeKeyPath(key).empty() ? RegResult::Ok : RegResult::NotFound;
  *out = k->display;
  return RegResult::Ok;
}

RegResult MemoryRegistry::Flush(Hive, std::u16string_view) {
  std::lock_guard lock(mu_);
  // Nothing needs to be made durable in memory; each call only counts, and FlushCount reports the
  // count.
  ++flushes_;
  return RegResult::Ok;
}

void MemoryRegistry::OnChange(
    std::function<void(Hive, const std::u16string&, const std::u16string&)> hook) {
  std::lock_guard lock(mu_);
  hooks_.push_back(std::move(hook));
}

uint64_t MemoryRegistry::OnCommit(std::function<void(const RegChange&)> hook) {
  std::lock_guard lock(mu_);
  commitHooks_.push_back(std::move(hook));
  // seq_ is read under the same lock that adds the hook. Every change numbered above the returned
  // value reaches the hook; some at or below it may reach it too.
  return seq_;
}

RegResult MemoryRegistry::QueryValueForWatch(Hive hive, std::u16string_view key,
                                             std::u16string_view name, RegValue* out,
                                             uint64_t* lastChange) {
  std::lock_guard lock(mu_);
  *lastChange = seq_;
  Key* k = Find(hive, key);
  if (!k) return RegResult::NotFound;
  for (const auto& v : k->values) {
    if (EqualsNoCase(v.name, name)) {
      *out = v;
      return RegResult::Ok;
    }
  }
  return RegResult::NotFound;
}

void MemoryRegistry::FailWrites(bool fail) {
  std::lock_guard lock(mu_);
  // The flag is checked under the same lock at the start of each write, so a write already past
  // that check still completes.
  failWrites_ = fail;
}

int MemoryRegistry::FlushCount() const {
  std::lock_guard lock(mu_);
  return flushes_;
}

void MemoryRegistry::Notify(Hive hive, std::u16string_view key, std::u16string_view name,
                            const std::vector<RegChange>& changes, bool valueWrite) {
  // Copies of the hook lists are taken so hooks run without mu_, and a hook added during delivery
  // is not called for this change.
  decltype(hooks_) hooks;
  decltype(commitHooks_) commitHooks;
  {
    std::lock_guard lock(mu_);
    hooks = hooks_;
    commitHooks = commitHooks_;
  }
  for (const auto& c : changes) {
    for (auto& h : commitHooks) h(c);
  }
  // Commit hooks run first for every change. The change hooks run only for value writes, so
  // DeleteKey reaches commit hooks alone.
  if (valueWrite) {
    std::u16string k(key), n(name);
    for (auto& h : hooks) h(hive, k, n);
  }
}

}  // namespace zorvex::platform
