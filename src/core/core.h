#pragma once
// Object life: the defaults of a fresh object, the release of its work buffers, and whether it is
// ready for operations. Works on the fields of "Controller link and connection state" and on the
// buffers every group owns.

#include <cstdint>

#include "kavtracker/tracker2.h"

namespace kav::core {

class Core {
 public:
  explicit Core(CTracker2& tracker) : t(tracker) {}

  void SetDefaults();
  void ReleaseBuffers();
  // Initialised and not yet closed: closing keeps the state and the controller object.
  bool IsReady() const { return t.m_systemState == 1 && !t.m_closed; }

 private:
  CTracker2& t;
};

}  // namespace kav::core
