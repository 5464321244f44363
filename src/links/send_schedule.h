#pragma once
// The fixed schedule of the network data server's packets: packet k is due at start + k periods,
// whatever each send and wake-up cost, so the rate does not drift below five a second. A sender
// that wakes late sends at once, but the next packet always keeps at least half a period from it:
// deadlines that would come sooner are skipped rather than caught up, so packets never come in a
// burst, and the schedule stays on its grid.

#include <cmath>

namespace kav::links {

class SendSchedule {
 public:
  SendSchedule(double startMs, double periodMs) : m_due(startMs), m_period(periodMs) {}

  // The deadline of the next packet, once the one due now has gone out at `nowMs`.
  double Next(double nowMs) {
    m_due += m_period;
    const double gap = m_due - nowMs;
    const double leastGap = 0.5 * m_period;
    if (gap < leastGap) m_due += std::ceil((leastGap - gap) / m_period) * m_period;
    return m_due;
  }

 private:
  double m_due;
  double m_period;
};

}  // namespace kav::links
