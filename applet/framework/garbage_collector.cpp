/*
 * Keeps a singly linked list of owned blocks, newest at the head. Make allocates through Allocate
 * and constructs in place, Abandon drops a block whose construction threw, and Collect destroys
 * and frees the whole list.
 */
#include "applet/framework/garbage_collector.h"

#include <cstdlib>

namespace zorvex::applet {

void* CGarbageCollector::Allocate(size_t size) {
  auto* entry = static_cast<Entry*>(std::malloc(sizeof(Entry)));
  if (!entry) return nullptr;
  entry->memory = std::malloc(size);
  // The caller constructs a CObject at the start of the block; the entry records it as such.
  entry->object = static_cast<CObject*>(entry->memory);
  entry->next = head_;
  head_ = entry;
  return entry->memory;
}

void CGarbageCollector::Abandon() {
  // Only the newest entry is touched, because Make calls this right after its own Allocate; the
  // entry stays in the list with a null block.
  std::free(head_->memory);
  head_->memory = nullptr;
}

void CGarbageCollector::Collect() {
  while (head_) {
    Entry* entry = head_;
    head_ = entry->next;
    if (entry->memory) {
      entry->object->~CObject();
      std::free(entry->memory);
    }
    std::free(entry);
  }
}

size_t CGarbageCollector::Count() const {
  size_t n = 0;
  // Empty entries left by failed or abandoned blocks are counted too.
  for (Entry* e = head_; e; e = e->next) ++n;
  return n;
}

CGarbageCollector& ModuleGarbage() {
  static CGarbageCollector collector;
  return collector;
}

CString* GcString(int room) {
  CString* s = ModuleGarbage().Make<CString>();
  if (s && s->GetBuffer(room)) s->ReleaseBuffer(0);
  return s;
}

CString* GcCopy(const CString& source) { return ModuleGarbage().Make<CString>(source); }

CString* GcText(const char16_t* text) { return ModuleGarbage().Make<CString>(text); }

}  // namespace zorvex::applet
