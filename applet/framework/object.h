// The root of the applet's class library: every class derives from CObject, so that the
// garbage collector and the owned arrays can delete any object through its destructor.
#pragma once

namespace zorvex::applet {

class CObject {
 public:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
  virtual ~CObject() = default;
};

}  // namespace zorvex::applet
