#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/export.h"

namespace plat {

// The one process-wide clock. Every time stamp, tick count, sleep and wait time-out of the library
// and of the simulator goes through it, so that tests and demos can run time faster than real time
// (scaled) or drive it by hand (manual) without touching the code that uses it.
//
// Clock time starts at 0 when the platform library is loaded and never runs backwards: switching
// modes continues from the current clock time.
//
// Waits measure their time-outs in clock time. Real and scaled modes turn a time-out into a real
// deadline (scaled: time-out / factor). Manual mode keeps unit tests deterministic: a finite wait that
// is not satisfied at once advances the clock by its time-out and reports a time-out; an infinite wait
// blocks in real time exactly as in real mode (it only returns when the object is signalled), so a
// test that waits for ever on an event that nobody sets hangs as it would in production.
class PLAT_API Clock {
 public:
  enum class Mode { kReal, kScaled, kManual };

  // How a wait of some clock-time time-out maps onto real time, taken at one instant.
  struct WaitDeadline {
    bool infinite = false;  // no time-out: wait until satisfied
    bool manual = false;    // manual mode: a finite wait that is not satisfied at once times out at once
    uint32_t timeoutMs = 0;
    std::chrono::steady_clock::time_point real;  // real and scaled modes, finite time-outs
  };

  static Clock& Instance();

  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  void SetReal();
  // factor > 0: clock time runs factor times faster than real time. Anything else is refused.
  bool SetScaled(double factor);
  // Time stops and moves only by Advance and SleepMs. It starts at startMs when that lies ahead of
  // the current clock time, else it continues from the current time (never backwards).
  void SetManual(uint64_t startMs = 0);
  Mode mode() const;
  // Clock ms per real ms: 1 in real mode, the factor in scaled mode, 0 in manual mode.
  double Factor() const;

  uint64_t NowMs();
  double NowMsPrecise();
  // 32-bit milliseconds that wrap: the clock time plus an offset.
  uint32_t TickCount();
  void SetTickOffset(uint32_t offset);
  uint32_t TickOffset() const;
  // Chooses the offset so that TickCount() reads `ticks` now (tests start just before a wrap).
  void SetTickCount(uint32_t ticks);
  // Milliseconds since the process (the platform library) started, in clock time; not CPU time.
  uint32_t ProcessMs();

  // Real and scaled modes: sleeps ms / factor real time; a thread of this layer that is asked to
  // terminate wakes early. Manual mode: advances the clock by ms and returns.
  void SleepMs(uint32_t ms);
  // Sleeps until the clock reads clockMs (returns at once when it already does), so that a thread
  // keeping a fixed schedule does not drift by the rounding of each sleep. Wakes early like SleepMs;
  // manual mode advances the clock to clockMs.
  void SleepUntilMs(double clockMs);
  // Manual mode only; false (and nothing happens) in the other modes.
  bool Advance(uint64_t ms);

  // Real duration of a clock-time span in the current mode (manual mode: zero).
  std::chrono::nanoseconds ToRealDuration(uint64_t clockMs) const;
  // The deadline of a wait that starts now with a time-out in clock ms (kInfinite: none).
  WaitDeadline DeadlineFor(uint32_t timeoutMs) const;

 private:
  Clock();
  int64_t NowNsLocked(std::chrono::steady_clock::time_point realNow) const;
  void Reanchor(Mode mode, double factor, int64_t clockNs, std::chrono::steady_clock::time_point realNow);
  int64_t MonotonicNowNs();
  std::chrono::nanoseconds ToRealDurationLocked(uint64_t clockMs) const;

  mutable std::mutex m_mutex;
  Mode m_mode = Mode::kReal;
  double m_factor = 1.0;
  // Clock time at m_anchorReal; in manual mode the current clock time itself.
  int64_t m_anchorClockNs = 0;
  std::chrono::steady_clock::time_point m_anchorReal;
  int64_t m_lastNs = 0;  // highest value handed out, so that readers never see time run backwards
  uint32_t m_tickOffset = 0;
};

// Shorthands for the process clock.
PLAT_API uint64_t NowMs();
PLAT_API double NowMsPrecise();
PLAT_API uint32_t TickCount();
PLAT_API uint32_t ProcessMs();
PLAT_API void SleepMs(uint32_t ms);

}  // namespace plat
