#include "sim/axis.h"

#include <algorithm>
#include <cmath>

namespace kav::sim {

void Axis::Configure(double maxSpeed, double maxAccel, double minPosition, double maxPosition, double sampleSeconds) {
  m_maxSpeed = maxSpeed;
  m_maxAccel = maxAccel;
  m_min = minPosition;
  m_max = maxPosition;
  m_dt = sampleSeconds;
  // The settling gain stays well inside what one sample period can follow.
  m_gain = std::min(200.0, 0.5 / sampleSeconds);
}

void Axis::Step(double target, double targetSpeed) {
  // Error against where the target's own speed alone would carry the axis in this sample.
  const double e = target - m_position - targetSpeed * m_dt;
  const double ae = std::fabs(e);
  // Largest speed from which the axis still stops at the target when braking at full
  // deceleration, counted in whole samples.
  const double adt = m_maxAccel * m_dt;
  const double braking = adt * (std::sqrt(0.25 + 2.0 * ae / (adt * m_dt)) - 0.5);
  const double feedback = std::min({m_maxSpeed, braking, m_gain * ae});
  Apply(targetSpeed + (e < 0.0 ? -feedback : feedback));
}

void Axis::Brake() { Apply(0.0); }

void Axis::Apply(double wantedSpeed) {
  const double wanted = std::clamp(wantedSpeed, -m_maxSpeed, m_maxSpeed);
  const double adt = m_maxAccel * m_dt;
  m_speed += std::clamp(wanted - m_speed, -adt, adt);
  m_position += m_speed * m_dt;
  m_atLimit = false;
  if (m_position < m_min || m_position > m_max) {
    m_position = std::clamp(m_position, m_min, m_max);
    m_speed = 0.0;
    m_atLimit = true;
  }
}

}  // namespace kav::sim
