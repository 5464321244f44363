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
#include "motion/motion.h"

using kav::motion::Motion;

using kav::realtime::kParamAzZero;
using kav::realtime::kParamElZero;

namespace {


// Limits are inclusive. Written as "not within" so that a NaN target fails the check instead of
// slipping through every comparison.
bool AbovePositive(double value, double maximum) { return !(value <= maximum); }
bool BelowNegative(double value, double minimum) { return !(value >= minimum); }

}  // namespace

// First failure in the order 39, 40, 41, 42; the second axes share the errors of their first axis.
int Motion::JogSoftLimitError(double az, double el, bool fourAxes, double az2, double el2) const {
  if (AbovePositive(az, t.m_softLimits[0]) || (fourAxes && AbovePositive(az2, t.m_softLimits2[0]))) return kav::kErrAzPositiveLimit;
  if (BelowNegative(az, t.m_softLimits[1]) || (fourAxes && BelowNegative(az2, t.m_softLimits2[1]))) return kav::kErrAzNegativeLimit;
  if (AbovePositive(el, t.m_softLimits[2]) || (fourAxes && AbovePositive(el2, t.m_softLimits2[2]))) return kav::kErrElPositiveLimit;
  if (BelowNegative(el, t.m_softLimits[3]) || (fourAxes && BelowNegative(el2, t.m_softLimits2[3]))) return kav::kErrElNegativeLimit;
  return 0;
}

// Where an angle target will end: the record's angles, or the offsets added to where the gimbal
// points now.
int Motion::JogAimAngles(bool absolute, float az, float el, bool fourAxes, float az2, float el2) {
  float targetAz2 = az2;
  float targetEl2 = el2;
  if (absolute) {
    t.m_jogAzTarget = az;
    t.m_jogElTarget = el;
  } else {
    t.m_jogAzTarget = static_cast<float>(az + t.m_curAz);
    t.m_jogElTarget = static_cast<float>(el + t.m_curEl);
    targetAz2 = az2 + t.m_curAz2;
    targetEl2 = el2 + t.m_curEl2;
  }
  return JogSoftLimitError(t.m_jogAzTarget, t.m_jogElTarget, fourAxes, targetAz2, targetEl2);
}

// A point in the jog frame becomes tracker angles. The frame is the identity in this library; a
// frame that cannot be inverted fails the jog instead of commanding a meaningless direction.
int Motion::JogAimPoint(double x, double y, double z, float az2, float el2) {
  std::memcpy(t.m_jogFrameInverse, t.m_jogFrame, sizeof t.m_jogFrameInverse);
  if (!MatrixInverse(t.m_jogFrameInverse, 3)) return kav::kErrArgument;
  const double point[3] = {x, y, z};
  double tracker[3];
  MatrixMultiply(t.m_jogFrameInverse, point, 3, 3, 1, tracker);
  RESET_CARTESIAN converted = {};
  converted.x = static_cast<float>(tracker[0]);
  converted.y = static_cast<float>(tracker[1]);
  converted.z = static_cast<float>(tracker[2]);
  t.ConvertCartesianToSphericalCoordinates(&converted);
  t.m_jogConverted[0] = converted.x;
  t.m_jogConverted[1] = converted.y;
  t.m_jogConverted[2] = converted.z;
  t.m_jogAzTarget = t.m_jogConverted[0];
  t.m_jogElTarget = t.m_jogConverted[1];
  return JogSoftLimitError(t.m_jogAzTarget, t.m_jogElTarget, true, az2, el2);
}

void Motion::JogServoMode() {
  if (t.m_rtLive.status != kModeServo) t.m_pTracker->TckServo();
}

// Absolute: the angles relative to home, so the home position is added; relative: offsets from
// where the gimbal points now. Second axes are commanded as given (zero for two-axis records).
void Motion::JogMoveAngles(bool absolute, float az, float el, float az2, float el2) {
  if (absolute) {
    const FVECTOR4 to = {{static_cast<float>(t.m_pParams[kParamElZero] + static_cast<double>(el)),
                          static_cast<float>(t.m_pParams[kParamAzZero] + static_cast<double>(az)), el2, az2}};
    t.m_pTracker->TckServoMoveTo(to);
  } else {
    const FVECTOR4 by = {{el, az, el2, az2}};
    t.m_pTracker->TckServoMoveBy(by);
  }
}

// The place the in-position check waits for, in the frame of m_curEl/m_curAz.
void Motion::JogWaitFor(bool absolute, float az, float el, float az2, float el2) {
  t.m_jogWaitTarget[0] = el;
  t.m_jogWaitTarget[1] = az;
  t.m_jogWaitTarget[2] = el2;
  t.m_jogWaitTarget[3] = az2;
  if (!absolute) {
    t.m_jogWaitTarget[0] += t.m_curEl;
    t.m_jogWaitTarget[1] += t.m_curAz;
    t.m_jogWaitTarget[2] += t.m_curEl2;
    t.m_jogWaitTarget[3] += t.m_curAz2;
  }
}

// The controller positions raw encoder angles, while the host means encoder-corrected ones: one
// fixed-point step, raw = 2 E - c(E), puts the corrected angle on the target. The in-position check
// compares the uncorrected current angles, so it waits for the raw position that was commanded.
void Motion::JogMoveEncoderCorrected(float az, float el) {
  const double homeEl = t.m_pParams[kParamElZero];
  const double homeAz = t.m_pParams[kParamAzZero];
  const double rawEl = homeEl + el;
  const double rawAz = homeAz + az;
  const double commandEl = 2.0 * rawEl - t.calibrate_encoder(rawEl, t.m_encCountEl, t.m_encTableEl);
  const double commandAz = 2.0 * rawAz - t.calibrate_encoder(rawAz, t.m_encCountAz, t.m_encTableAz);
  const FVECTOR4 to = {{static_cast<float>(commandEl), static_cast<float>(commandAz), 0.0f, 0.0f}};
  t.m_pTracker->TckServoMoveTo(to);
  t.m_jogWaitTarget[0] = static_cast<double>(to.v[0]) - homeEl;
  t.m_jogWaitTarget[1] = static_cast<double>(to.v[1]) - homeAz;
  t.m_jogWaitTarget[2] = t.m_jogWaitTarget[3] = 0.0;
}
