// Gimbal motion by operating mode, and the mode changes that what the beam sees brings about.
#include <algorithm>
#include <cmath>

#include "sim/instrument.h"

namespace kav::sim {
namespace {

constexpr double kDegPerRad = 57.29577951308232;
constexpr double kTwoPi = 6.283185307179586;

}  // namespace

void Instrument::MoveAxes() {
  if (!m_enabled) {
    HoldAxes();
    return;
  }
  switch (m_mode) {
    case kModeServo:
      StepServo();
      break;
    case kModeTracking:
      StepTracking();
      break;
    case kModeIndexSearch:
      StepIndexSearch();
      break;
    case kModeTargetSearch:
      StepTargetSearch();
      break;
    case kModeAdmSearch:
      StepAdmSearch();
      break;
    default:  // idle, tracking without reflector: the servos hold where the gimbal comes to rest
      HoldAxes();
      break;
  }
}

void Instrument::HoldAxes() {
  for (Axis& axis : m_axes) axis.Brake();
  m_havePrevTarget = false;
}

void Instrument::StepServo() {
  for (int i = 0; i < 4; ++i) m_axes[i].Step(m_servoTarget[i], 0.0);
  m_trackError[0] = m_servoTarget[0] - m_axes[0].position();
  m_trackError[1] = m_servoTarget[1] - m_axes[1].position();
}

bool Instrument::IdealFor(int reflector, RawPose* raw) const {
  if (reflector < 0) return false;
  const Vec3& p = m_reflectors[static_cast<std::size_t>(reflector)].position;
  const double el = m_truth.CorrectedEl(m_axes[0].position());
  const double az = m_truth.CorrectedAz(m_axes[1].position());
  const Face face = FaceOf(el);
  *raw = m_truth.Ideal(p, face, az);
  // Past an azimuth limit the other turn of the same direction may still be reachable.
  const double lo = m_scene.azLimitsDeg[0];
  const double hi = m_scene.azLimitsDeg[1];
  if (raw->az < lo || raw->az > hi) {
    const RawPose other = m_truth.Ideal(p, face, az + (raw->az > hi ? -360.0 : 360.0));
    if (other.az >= lo && other.az <= hi) *raw = other;
  }
  return true;
}

void Instrument::FollowTarget(double el, double az) {
  // The loop estimates the target's speed from the photosensor over about 10 ms, so it lags a
  // little while the target speeds up or slows down; the photosensor offsets show that lag.
  constexpr double kSpeedTimeConstant = 0.01;
  const double k = std::min(1.0, m_dt / kSpeedTimeConstant);
  if (m_havePrevTarget) {
    m_targetSpeed[0] += ((el - m_prevTarget[0]) / m_dt - m_targetSpeed[0]) * k;
    m_targetSpeed[1] += ((az - m_prevTarget[1]) / m_dt - m_targetSpeed[1]) * k;
  } else {
    m_targetSpeed[0] = m_axes[0].speed();
    m_targetSpeed[1] = m_axes[1].speed();
  }
  m_axes[0].Step(el, m_targetSpeed[0]);
  m_axes[1].Step(az, m_targetSpeed[1]);
  m_axes[2].Brake();
  m_axes[3].Brake();
  m_prevTarget[0] = el;
  m_prevTarget[1] = az;
  m_havePrevTarget = true;
  m_trackError[0] = el - m_axes[0].position();
  m_trackError[1] = az - m_axes[1].position();
}

void Instrument::ServoTo(double el, double az) {
  m_axes[0].Step(el, 0.0);
  m_axes[1].Step(az, 0.0);
  m_axes[2].Brake();
  m_axes[3].Brake();
  m_prevTarget[0] = el;
  m_prevTarget[1] = az;
  m_trackError[0] = el - m_axes[0].position();
  m_trackError[1] = az - m_axes[1].position();
}

void Instrument::StepTracking() {
  RawPose ideal;
  if (!IdealFor(m_locked, &ideal)) {
    HoldAxes();
    return;
  }
  FollowTarget(ideal.el, ideal.az);
}

void Instrument::BeginServoHold() {
  m_mode = kModeServo;
  m_modeSamples = 0;
  for (int i = 0; i < 4; ++i) m_servoTarget[i] = m_axes[i].position();
  m_servoTarget[0] = m_prevTarget[0];
  m_servoTarget[1] = m_prevTarget[1];
  m_havePrevTarget = false;
}

void Instrument::StepIndexSearch() {
  HoldAxes();
  if (static_cast<double>(m_modeSamples) * m_dt < m_scene.indexSearchSeconds) return;
  if (m_scene.indexSearchFails) {
    m_mode = kModeIdle;
    m_modeSamples = 0;
    return;
  }
  m_indexed = true;
  m_prevTarget[0] = m_axes[0].position();
  m_prevTarget[1] = m_axes[1].position();
  BeginServoHold();
}

void Instrument::StepTargetSearch() {
  Spiral& s = m_spiral;
  const double elapsed = static_cast<double>(m_modeSamples) * m_dt;
  const bool minimumOver = elapsed >= m_scene.searchMinSeconds;
  if (s.found >= 0) {
    // Centre on the reflector the scan came across, then report the end of the scan in servo mode.
    RawPose ideal;
    IdealFor(s.found, &ideal);
    FollowTarget(ideal.el, ideal.az);
    if (minimumOver && AxesSettled()) BeginServoHold();
    return;
  }
  if (s.failed) {
    HoldAxes();
    if (minimumOver) {
      m_mode = kModeIdle;
      m_modeSamples = 0;
    }
    return;
  }
  const double accel = m_scene.axisAccelDegS2 / kDegPerRad;
  const double distance = m_searchDistance > 0.0 ? m_searchDistance
                          : m_initDistance > 0.0 ? m_initDistance
                                                 : m_scene.defaultSearchDistanceMm;
  const double radius = std::max(s.pitch * s.theta / kTwoPi, s.pitch / 8.0);
  // Beam speed along the spiral: the scan speed, what the acceleration allows on this turn, and no
  // more than most of the capture range per sample so that a reflector cannot slip between samples.
  const double speed = std::min({m_scene.scanSpeedDegS / kDegPerRad, std::sqrt(0.5 * accel * radius),
                                 0.8 * m_scene.captureRangeMm / distance / m_dt});
  s.theta += speed * m_dt / radius;
  const double r = s.pitch * s.theta / kTwoPi;
  if (r > s.reach) {
    s.failed = true;
    HoldAxes();
    return;
  }
  const double cosEl = std::max(0.05, std::cos(m_truth.CorrectedEl(s.centerEl) / kDegPerRad));
  FollowTarget(s.centerEl + r * std::sin(s.theta) * kDegPerRad,
               s.centerAz + r * std::cos(s.theta) * kDegPerRad / cosEl);
}

void Instrument::StepAdmSearch() {
  const double elapsed = static_cast<double>(m_modeSamples) * m_dt;
  RawPose ideal;
  const bool haveTarget = HasAdm() && m_admTarget >= 0 && m_reflectors[static_cast<std::size_t>(m_admTarget)].present;
  if (haveTarget && IdealFor(m_admTarget, &ideal)) {
    // Put the ADM beam, which points this much beside the interferometer beam, on the reflector.
    ServoTo(ideal.el - m_truth.AdmOffsetEl(), ideal.az - m_truth.AdmOffsetAz());
    if (elapsed >= m_scene.admSearchSeconds && AxesSettled()) BeginServoHold();
    return;
  }
  HoldAxes();
  if (elapsed >= m_scene.admSearchSeconds) {
    m_mode = kModeIdle;
    m_modeSamples = 0;
  }
}

bool Instrument::AxesSettled() const {
  return std::fabs(m_trackError[0]) < m_scene.inPositionDeg && std::fabs(m_trackError[1]) < m_scene.inPositionDeg;
}

void Instrument::UpdateModeFromSight() {
  switch (m_mode) {
    case kModeTracking:
      if (m_sight.index != m_locked) {
        // The reflector left the capture range, was blocked or went out of reach.
        m_mode = kModeTrackingNoReflector;
        m_modeSamples = 0;
        m_locked = -1;
      }
      break;
    case kModeTrackingNoReflector:
      if (m_sight.index >= 0) {
        m_mode = kModeTracking;
        m_modeSamples = 0;
        m_locked = m_sight.index;
        m_havePrevTarget = false;
      }
      break;
    case kModeTargetSearch:
      if (m_spiral.found < 0 && !m_spiral.failed && m_sight.index >= 0) {
        m_spiral.found = m_sight.index;
        m_havePrevTarget = false;
      }
      break;
    default:
      break;
  }
}

}  // namespace kav::sim
