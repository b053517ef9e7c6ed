// CGarbageCollector: owns short-lived objects (chiefly strings that library functions return)
// and frees them in bulk. Callers use what they are handed and never free it; the module's
// collector is emptied by CApp::ExitInstance and CApp::OnIdle.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "applet/framework/cstring.h"
#include "applet/framework/object.h"

namespace zorvex::applet {

class CGarbageCollector : public CObject {
 public:
  CGarbageCollector() = default;
  CGarbageCollector(const CGarbageCollector&) = delete;
  CGarbageCollector& operator=(const CGarbageCollector&) = delete;
  ~CGarbageCollector() override { Collect(); }

  // Memory for one object of size bytes that the caller constructs at once; the collector
  // owns it from then on. Null when the list entry cannot be allocated (nothing is owned);
  // a failed object block leaves an empty entry that Collect skips.
  void* Allocate(size_t size);
  // Deletes every owned object, newest first, through its destructor.
  void Collect();
  size_t Count() const;

  // Allocate + construct; null on failure.
  template <typename T, typename... Args>
  T* Make(Args&&... args) {
    void* memory = Allocate(sizeof(T));
    if (!memory) return nullptr;
    T* object = nullptr;
    try {
      object = new (memory) T(std::forward<Args>(args)...);
    } catch (...) {
      Abandon();
      throw;
    }
    head_->object = object;  // the CObject part, wherever it lies in T
    return object;
  }

 private:
  struct Entry {
    Entry* next;
    CObject* object;
    void* memory;
  };
  // Frees the newest entry's block, whose object was never constructed.
  void Abandon();

  Entry* head_ = nullptr;
};

// The module's collector.
CGarbageCollector& ModuleGarbage();

// Garbage-collected strings of the module's collector; null when allocation fails.
CString* GcString(int room);
CString* GcCopy(const CString& s);
CString* GcText(const char16_t* text);

}  // namespace zorvex::applet
