#pragma once
// Object life: the defaults of a fresh object and the release of its work buffers, used by the
// constructors, Create, Destroy and copies. Works on every group of fields; it is the one place that
// sets them all.

#include "kavtracker/tracker2.h"

namespace kav::object {

class Lifetime {
 public:
  explicit Lifetime(CTracker2& tracker) : t(tracker) {}

  void SetDefaults();
  void ReleaseBuffers();

 private:
  CTracker2& t;
};

}  // namespace kav::object
