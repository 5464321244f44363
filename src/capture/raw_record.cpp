// Conversion of one raw record of a controller capture into a FIFO_RECORD, with the corrections
// the real-time calculation applies to live samples: encoder tables and zero offsets, the
// interferometer base, the geometric model, the beam offset on the reflector, the level splines
// and the ADM curves.
//
// Raw words: 0 time stamp, 1 tracking state, 2 elevation, 3 azimuth, 4 interferometer, 6 and 8 the
// beam positions, 9 and 10 the level channels; then 11 the status word (ADM trackers and trackers
// that report it) and 12-17 the ADM channels (ADM trackers).

#include <cmath>
#include <cstring>

#include "kavtracker/tracker2.h"
#include "numeric/adm_model.h"
#include "numeric/encoder.h"
#include "numeric/geometry.h"
#include "realtime/constants.h"
#include "capture/capture.h"
#include "realtime/realtime.h"

using kav::capture::Capture;
using kav::realtime::RealTime;

using namespace kav::realtime;

namespace {

enum Word : int {
  kTime = 0,
  kState = 1,
  kElevation = 2,
  kAzimuth = 3,
  kIfm = 4,
  kBeamX = 6,
  kBeamY = 8,
  kLevelA = 9,
  kLevelB = 10,
  kStatusWord = 11,
  kAdmIntensity = 12,
  kAdmDistance = 13,
  kAdmChannel2 = 14,
  kAdmChannel3 = 15,
  kAdmChannel1 = 16,
  kAdmAux = 17,
};

constexpr std::uint32_t kWordsWithStatus = 12;
constexpr double kMaxRecordDistance = 50000.0;  // mm

// A raw word truncated toward zero, as an unsigned count (negative and non-finite values give 0).
std::uint32_t Truncated(float word) {
  if (!(word > 0.0f) || word >= 4294967296.0f) return 0;
  return static_cast<std::uint32_t>(word);
}

}  // namespace

void Capture::ConvertRawRecord(const float* raw, FIFO_RECORD& record) {
  record.timeStamp = Truncated(raw[kTime]);
  record.status = static_cast<std::uint8_t>(Truncated(raw[kState]));
  const bool statusWord = t.m_simRecordWords >= kWordsWithStatus;
  record.distanceError = statusWord && (Truncated(raw[kStatusWord]) & 1u) == 0 ? 1 : 0;

  // Angles in double precision, as in the real-time calculation.
  const double v =
      kav::numeric::calibrate_encoder_precise(raw[kElevation], t.m_encCountEl, t.m_encTableEl) - t.m_pParams[kParamElZero];
  const double h =
      kav::numeric::calibrate_encoder_precise(raw[kAzimuth], t.m_encCountAz, t.m_encTableAz) - t.m_pParams[kParamAzZero];
  const double p = raw[kBeamX] * t.m_pParams[kParamBeamScaleX] + t.m_beamOffsetBias[0];
  const double q = raw[kBeamY] * t.m_pParams[kParamBeamScaleY] + t.m_beamOffsetBias[1];

  // On ADM trackers the first level channel carries an ADM channel: the level is the second one.
  const float aux1Raw = t.m_admAvailable ? raw[kLevelB] : raw[kLevelA];
  const float aux2Raw = t.m_admAvailable ? raw[kLevelA] : raw[kLevelB];
  bool flag1 = false;
  bool flag2 = false;
  record.aux1 = t.CalcSpline(t.m_levelCalLoaded != 0, t.m_levelTable1.knots, t.m_levelTable1.coef, t.m_levelTable1.count - 1,
                           aux1Raw, &flag1) +
                t.m_calParams[0];
  record.aux2 = t.CalcSpline(t.m_levelCalLoaded != 0, t.m_levelTable2.knots, t.m_levelTable2.coef, t.m_levelTable2.count - 1,
                           aux2Raw, &flag2) +
                t.m_calParams[1];
  record.aux1Flag = flag1 ? 1 : 0;
  record.aux2Flag = flag2 ? 1 : 0;

  if (record.status == kModeTracking) {
    double distance = raw[kIfm] + static_cast<double>(t.m_distanceBase);
    if (distance < 0.0 || distance > kMaxRecordDistance) distance = 0.0;
    double az = h * kDegToRad;
    double el = v * kDegToRad;
    // The geometric model divides by the distance: too close (or zeroed as invalid), the angles
    // keep the encoder correction only.
    if (distance > kMinModelDistance) kav::numeric::CalibrationProcedure(&distance, &az, &el, t.m_calParams);
    double dAz = 0.0;
    double dEl = 0.0;
    if (distance > 0.0 && p >= -kMaxBeamOffset && p <= kMaxBeamOffset && q >= -kMaxBeamOffset && q <= kMaxBeamOffset) {
      dAz = std::atan(p / (2.0 * distance));
      distance = std::sqrt(distance * distance + (p * p + q * q) * 0.25);
      dEl = std::asin(q / (2.0 * distance));
    }
    record.distance = static_cast<float>(distance);
    record.azimuth = static_cast<float>((az + dAz) * kRadToDeg);
    record.elevation = static_cast<float>((el + dEl) * kRadToDeg);
    const double theta = az + dAz + kHalfPi;
    const double phi = el + dEl;
    record.x = static_cast<float>(distance * std::cos(phi) * std::cos(theta));
    record.y = static_cast<float>(distance * std::cos(phi) * std::sin(theta));
    record.z = static_cast<float>(distance * std::sin(phi));
  } else {
    record.elevation = static_cast<float>(v);
    record.azimuth = static_cast<float>(h);
  }

  if (t.m_admAvailable) {
    record.admIntensity = static_cast<float>(raw[kAdmIntensity] * kVoltsPerCount);
    record.admSignal2 = static_cast<float>(raw[kAdmChannel2] * kVoltsPerCount);
    record.admSignal3 = static_cast<float>(raw[kAdmChannel3] * kVoltsPerCount);
    record.admSignal1 = static_cast<float>(raw[kAdmChannel1] * kVoltsPerCount);
    record.admValue = static_cast<float>(raw[kAdmAux] * kAdmValuePerCount);
    record.admDistance = static_cast<float>(CapturedAdmDistance(raw[kAdmDistance], record.admIntensity));
  }
  // The air values of now: the controller does not store them with the record.
  record.pressure = t.m_rtLive.pressure;
  record.temperature = t.m_rtLive.temperature;
}

// The ADM curves and the linear correction for a captured distance. Neither the warm-up correction
// nor the bird-bath reference change applies: the record keeps neither the thermal channel's history
// nor the time of the reference.
double Capture::CapturedAdmDistance(double rawDistance, double intensity) const {
  kav::numeric::AdmCurves curves{};
  RealTime(t).FillAdmCurves(&curves);
  const double x = kav::numeric::AdmCurveDistance(curves, rawDistance, intensity);
  return x - (t.m_admParam[1] * x + static_cast<double>(t.m_admParam[0]));
}
