// Targets, soft limits and servo commands shared by every jog.
//
// Angles of the host's records are relative to the home position (the frame of m_curEl/m_curAz);
// the controller takes absolute axis positions in the order elevation, azimuth, second elevation,
// second azimuth, so absolute moves add the home position of the parameter record.

#include <cstring>

#include "core/errors.h"
#include "kavtracker/tracker2.h"
#include "realtime/constants.h"
#include "velcore/matrix.h"

using kav::realtime::kParamAzZero;
using kav::realtime::kParamElZero;

namespace {


// Limits are inclusive. Written as "not within" so that a NaN target fails the check instead of
// slipping through every comparison.
bool AbovePositive(double value, double maximum) { return !(value <= maximum); }
bool BelowNegative(double value, double minimum) { return !(value >= minimum); }

}  // namespace

// First failure in the order 39, 40, 41, 42; the second axes share the errors of their first axis.
int CTracker2::JogSoftLimitError(double az, double el, bool fourAxes, double az2, double el2) const {
  if (AbovePositive(az, m_softLimits[0]) || (fourAxes && AbovePositive(az2, m_softLimits2[0]))) return kav::kErrAzPositiveLimit;
  if (BelowNegative(az, m_softLimits[1]) || (fourAxes && BelowNegative(az2, m_softLimits2[1]))) return kav::kErrAzNegativeLimit;
  if (AbovePositive(el, m_softLimits[2]) || (fourAxes && AbovePositive(el2, m_softLimits2[2]))) return kav::kErrElPositiveLimit;
  if (BelowNegative(el, m_softLimits[3]) || (fourAxes && BelowNegative(el2, m_softLimits2[3]))) return kav::kErrElNegativeLimit;
  return 0;
}

// Where an angle target will end: the record's angles, or the offsets added to where the gimbal
// points now.
int CTracker2::JogAimAngles(bool absolute, float az, float el, bool fourAxes, float az2, float el2) {
  float targetAz2 = az2;
  float targetEl2 = el2;
  if (absolute) {
    m_jogAzTarget = az;
    m_jogElTarget = el;
  } else {
    m_jogAzTarget = static_cast<float>(az + m_curAz);
    m_jogElTarget = static_cast<float>(el + m_curEl);
    targetAz2 = az2 + m_curAz2;
    targetEl2 = el2 + m_curEl2;
  }
  return JogSoftLimitError(m_jogAzTarget, m_jogElTarget, fourAxes, targetAz2, targetEl2);
}

// A point in the jog frame becomes tracker angles. The frame is the identity in this library; a
// frame that cannot be inverted fails the jog instead of commanding a meaningless direction.
int CTracker2::JogAimPoint(double x, double y, double z, float az2, float el2) {
  std::memcpy(m_jogFrameInverse, m_jogFrame, sizeof m_jogFrameInverse);
  if (!MatrixInverse(m_jogFrameInverse, 3)) return kav::kErrArgument;
  const double point[3] = {x, y, z};
  double tracker[3];
  MatrixMultiply(m_jogFrameInverse, point, 3, 3, 1, tracker);
  RESET_CARTESIAN converted = {};
  converted.x = static_cast<float>(tracker[0]);
  converted.y = static_cast<float>(tracker[1]);
  converted.z = static_cast<float>(tracker[2]);
  ConvertCartesianToSphericalCoordinates(&converted);
  m_jogConverted[0] = converted.x;
  m_jogConverted[1] = converted.y;
  m_jogConverted[2] = converted.z;
  m_jogAzTarget = m_jogConverted[0];
  m_jogElTarget = m_jogConverted[1];
  return JogSoftLimitError(m_jogAzTarget, m_jogElTarget, true, az2, el2);
}

void CTracker2::JogServoMode() {
  if (m_rtLive.status != kModeServo) m_pTracker->TckServo();
}

// Absolute: the angles relative to home, so the home position is added; relative: offsets from
// where the gimbal points now. Second axes are commanded as given (zero for two-axis records).
void CTracker2::JogMoveAngles(bool absolute, float az, float el, float az2, float el2) {
  if (absolute) {
    const FVECTOR4 to = {{static_cast<float>(m_pParams[kParamElZero] + static_cast<double>(el)),
                          static_cast<float>(m_pParams[kParamAzZero] + static_cast<double>(az)), el2, az2}};
    m_pTracker->TckServoMoveTo(to);
  } else {
    const FVECTOR4 by = {{el, az, el2, az2}};
    m_pTracker->TckServoMoveBy(by);
  }
}

// The place the in-position check waits for, in the frame of m_curEl/m_curAz.
void CTracker2::JogWaitFor(bool absolute, float az, float el, float az2, float el2) {
  m_jogWaitTarget[0] = el;
  m_jogWaitTarget[1] = az;
  m_jogWaitTarget[2] = el2;
  m_jogWaitTarget[3] = az2;
  if (!absolute) {
    m_jogWaitTarget[0] += m_curEl;
    m_jogWaitTarget[1] += m_curAz;
    m_jogWaitTarget[2] += m_curEl2;
    m_jogWaitTarget[3] += m_curAz2;
  }
}

// The controller positions raw encoder angles, while the host means encoder-corrected ones: one
// fixed-point step, raw = 2 E - c(E), puts the corrected angle on the target. The in-position check
// compares the uncorrected current angles, so it waits for the raw position that was commanded.
void CTracker2::JogMoveEncoderCorrected(float az, float el) {
  const double homeEl = m_pParams[kParamElZero];
  const double homeAz = m_pParams[kParamAzZero];
  const double rawEl = homeEl + el;
  const double rawAz = homeAz + az;
  const double commandEl = 2.0 * rawEl - calibrate_encoder(rawEl, m_encCountEl, m_encTableEl);
  const double commandAz = 2.0 * rawAz - calibrate_encoder(rawAz, m_encCountAz, m_encTableAz);
  const FVECTOR4 to = {{static_cast<float>(commandEl), static_cast<float>(commandAz), 0.0f, 0.0f}};
  m_pTracker->TckServoMoveTo(to);
  m_jogWaitTarget[0] = static_cast<double>(to.v[0]) - homeEl;
  m_jogWaitTarget[1] = static_cast<double>(to.v[1]) - homeAz;
  m_jogWaitTarget[2] = m_jogWaitTarget[3] = 0.0;
}
