#pragma once
// What every subsystem asks of the object's state before it acts: whether the object is ready for
// operations. Reads the fields of "Controller link and connection state".

#include "kavtracker/tracker2.h"

namespace kav::core {

class Core {
 public:
  explicit Core(const CTracker2& tracker) : t(tracker) {}

  // Initialised and not yet closed: closing keeps the state and the controller object.
  bool IsReady() const { return t.m_systemState == 1 && !t.m_closed; }

 private:
  const CTracker2& t;
};

}  // namespace kav::core
