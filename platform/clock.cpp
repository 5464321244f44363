/*
 * Keeps one process-wide clock whose time is a signed nanosecond count derived from an anchor
 * pair: a clock time and the steady-clock instant it was taken at. Every reading goes through
 * MonotonicNowNs, which holds m_mutex and never returns less than m_lastNs. Each mode switch first
 * computes the current time from the old mode, then re-anchors at that value, so time continues
 * across switches. Sleeps and wait deadlines turn clock spans into real steady-clock deadlines,
 * while manual mode moves the anchor instead of sleeping.
 */
#include "platform/clock.h"

#include <algorithm>
#include <cmath>

#include "platform/wait.h"
#include "sync_core.h"

namespace plat {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int64_t kNsPerMs = 1000000;
// Caps a converted span (about 31 years) so that deadline arithmetic cannot overflow, whatever the
// factor.
constexpr double kMaxRealNs = 1e18;

// Clamps before multiplying, so any ms above INT64_MAX / 1000000 (about 9.2e12 ms) yields the
// largest whole-millisecond count instead of overflowing.
int64_t MsToNs(uint64_t ms) { return static_cast<int64_t>(std::min<uint64_t>(ms, INT64_MAX / kNsPerMs)) * kNsPerMs; }

// Forces the clock into existence when the library is loaded: clock time counts from then.
[[maybe_unused]] const bool g_clockStarted = (Clock::Instance(), true);

}  // namespace

Clock& Clock::Instance() {
  // Never destroyed: threads that outlive main may still read the clock during exit.
  static auto* clock = new Clock;
  return *clock;
}

Clock::Clock() : m_anchorReal(SteadyClock::now()) {}

// Caller holds m_mutex. In scaled mode with factor 2, 500 ms of real time since the anchor adds
// 1000 ms to m_anchorClockNs. The result is not clamped by m_lastNs; callers apply that
// themselves.
int64_t Clock::NowNsLocked(SteadyClock::time_point realNow) const {
  if (m_mode == Mode::kManual) return m_anchorClockNs;
  const int64_t realNs = std::chrono::duration_cast<std::chrono::nanoseconds>(realNow - m_anchorReal).count();
  if (m_mode == Mode::kReal) return m_anchorClockNs + realNs;
  return m_anchorClockNs + static_cast<int64_t>(static_cast<double>(realNs) * m_factor);
}

// Raising m_lastNs here keeps later readings from falling below the new anchor, which callers
// already set to at least the previous highest value.
void Clock::Reanchor(Mode mode, double factor, int64_t clockNs, SteadyClock::time_point realNow) {
  m_mode = mode;
  m_factor = factor;
  m_anchorClockNs = clockNs;
  m_anchorReal = realNow;
  m_lastNs = std::max(m_lastNs, clockNs);
}

// The max with m_lastNs hides any drop, such as truncation in the scaled product, so successive
// readings never decrease.
int64_t Clock::MonotonicNowNs() {
  std::lock_guard<std::mutex> guard(m_mutex);
  const int64_t now = std::max(NowNsLocked(SteadyClock::now()), m_lastNs);
  m_lastNs = now;
  return now;
}

void Clock::SetReal() {
  std::lock_guard<std::mutex> guard(m_mutex);
  const auto realNow = SteadyClock::now();
  Reanchor(Mode::kReal, 1.0, std::max(NowNsLocked(realNow), m_lastNs), realNow);
}

bool Clock::SetScaled(double factor) {
  // NaN and infinities fail isfinite, and zero or negative factors would stop or reverse time or
  // divide by zero in the deadline conversions.
  if (!std::isfinite(factor) || factor <= 0.0) return false;
  std::lock_guard<std::mutex> guard(m_mutex);
  const auto realNow = SteadyClock::now();
  Reanchor(Mode::kScaled, factor, std::max(NowNsLocked(realNow), m_lastNs), realNow);
  return true;
}

void Clock::SetManual(uint64_t startMs) {
  std::lock_guard<std::mutex> guard(m_mutex);
  const auto realNow = SteadyClock::now();
  const int64_t now = std::max(NowNsLocked(realNow), m_lastNs);
  // The start only ever moves time forward: SetManual(0) after 5 s of running keeps 5000 ms.
  Reanchor(Mode::kManual, 0.0, std::max(now, MsToNs(startMs)), realNow);
}

Clock::Mode Clock::mode() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_mode;
}

double Clock::Factor() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_factor;
}

uint64_t Clock::NowMs() { return static_cast<uint64_t>(MonotonicNowNs() / kNsPerMs); }

double Clock::NowMsPrecise() { return static_cast<double>(MonotonicNowNs()) / static_cast<double>(kNsPerMs); }

uint32_t Clock::TickCount() {
  const auto ms = static_cast<uint32_t>(NowMs());
  return ms + TickOffset();  // unsigned: wraps like the 32-bit tick counter it stands for
}

void Clock::SetTickOffset(uint32_t offset) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_tickOffset = offset;
}

uint32_t Clock::TickOffset() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_tickOffset;
}

// Unsigned subtraction wraps: at 1000 ms, ticks 0xFFFFFF00 gives offset 0xFFFFFF00 - 1000 mod
// 2^32, so TickCount adds 1000 back and reads 0xFFFFFF00.
void Clock::SetTickCount(uint32_t ticks) {
  const auto ms = static_cast<uint32_t>(NowMs());
  SetTickOffset(ticks - ms);
}

uint32_t Clock::ProcessMs() { return static_cast<uint32_t>(NowMs()); }

void Clock::SleepMs(uint32_t ms) {
  SteadyClock::time_point deadline;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_mode == Mode::kManual) {
      // Manual mode sleeps take no real time; moving the anchor is what advances the clock.
      m_anchorClockNs += MsToNs(ms);
      return;
    }
    // The deadline is fixed under the lock but the sleep happens after releasing it, so other
    // threads can read or change the clock meanwhile.
    deadline = SteadyClock::now() + ToRealDurationLocked(ms);
  }
  detail::SleepUntil(deadline);
}

void Clock::SleepUntilMs(double clockMs) {
  SteadyClock::time_point deadline;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto realNow = SteadyClock::now();
    const int64_t now = std::max(NowNsLocked(realNow), m_lastNs);
    // Measured from the monotonic time, not the raw reading, so a target below a value already
    // handed out is treated as reached.
    const double aheadNs = clockMs * static_cast<double>(kNsPerMs) - static_cast<double>(now);
    // Written as a negation so that a NaN target also returns at once.
    if (!(aheadNs > 0.0)) return;
    const double spanNs = std::min(aheadNs, kMaxRealNs);
    if (m_mode == Mode::kManual) {
      m_anchorClockNs = now + static_cast<int64_t>(spanNs);
      return;
    }
    // Clock span divided by the factor gives the real span; both are capped by kMaxRealNs so the
    // int64 conversion and the deadline addition stay in range.
    deadline = realNow + std::chrono::nanoseconds(static_cast<int64_t>(std::min(spanNs / m_factor, kMaxRealNs)));
  }
  detail::SleepUntil(deadline);
}

bool Clock::Advance(uint64_t ms) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_mode != Mode::kManual) return false;
  m_anchorClockNs += MsToNs(ms);
  return true;
}

std::chrono::nanoseconds Clock::ToRealDurationLocked(uint64_t clockMs) const {
  if (m_mode == Mode::kManual) return std::chrono::nanoseconds(0);
  // Example: 1000 clock ms at factor 4 becomes 250 ms of real time.
  const double ns = std::min(static_cast<double>(MsToNs(clockMs)) / m_factor, kMaxRealNs);
  return std::chrono::nanoseconds(static_cast<int64_t>(ns));
}

std::chrono::nanoseconds Clock::ToRealDuration(uint64_t clockMs) const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return ToRealDurationLocked(clockMs);
}

Clock::WaitDeadline Clock::DeadlineFor(uint32_t timeoutMs) const {
  WaitDeadline deadline;
  deadline.timeoutMs = timeoutMs;
  deadline.infinite = timeoutMs == kInfinite;
  std::lock_guard<std::mutex> guard(m_mutex);
  deadline.manual = m_mode == Mode::kManual;
  // The real deadline is left default-constructed for infinite and manual waits, whose callers go
  // by the flags instead.
  if (!deadline.infinite && !deadline.manual) deadline.real = SteadyClock::now() + ToRealDurationLocked(timeoutMs);
  return deadline;
}

uint64_t NowMs() { return Clock::Instance().NowMs(); }
double NowMsPrecise() { return Clock::Instance().NowMsPrecise(); }
uint32_t TickCount() { return Clock::Instance().TickCount(); }
uint32_t ProcessMs() { return Clock::Instance().ProcessMs(); }
void SleepMs(uint32_t ms) { Clock::Instance().SleepMs(ms); }

}  // namespace plat
