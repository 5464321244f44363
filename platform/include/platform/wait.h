#pragma once

#include <cstdint>

namespace plat {

// A time-out that never expires.
constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// Outcome of every wait of this layer (events, threads).
enum class WaitResult {
  kSignaled,     // the object became signalled (for several objects: see the index)
  kTimeout,      // the time-out (in clock time) passed first
  kFailed,       // invalid arguments: null, closed or unknown handle, bad count
  kInterrupted,  // the calling thread was asked to terminate (see thread.h); it should return
};

}  // namespace plat
