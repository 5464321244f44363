// Latched data: the sample the controller latched at a trigger, converted into a compensated
// position, and its text line for the serial output port.

#include <cmath>
#include <cstdio>

#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "realtime/constants.h"

namespace {

using kav::realtime::kDegToRad;
using kav::realtime::kHalfPi;
using kav::realtime::kMaxBeamOffset;
using kav::realtime::kParamAzZero;
using kav::realtime::kParamBeamScaleX;
using kav::realtime::kParamBeamScaleY;
using kav::realtime::kParamElZero;

constexpr float kMaxLatchedDistance = 50000.0f;  // mm; beyond it (or below 0) the distance is not valid

// Raw sample words w2..w8 at their indices in LATCHED_RAW::w.
constexpr int kBeamX = 1;      // w3
constexpr int kBeamY = 3;      // w5
constexpr int kElevation = 4;  // w6
constexpr int kAzimuth = 5;    // w7
constexpr int kIfm = 6;        // w8

bool WithinBeamRange(double offset) { return offset >= -kMaxBeamOffset && offset <= kMaxBeamOffset; }

// "\r\n" first, so that each line sent follows the previous one; the status reads 0x00000001 when
// the interferometer was not valid (bit 0 clear).
void WriteLatchedLine(char* buffer, std::size_t size, const LATCHED_DATA& d) {
  std::snprintf(buffer, size, "\r\n%u\t%10.4f\t%10.4f\t%10.4f\t%10s\t", static_cast<unsigned>(d.timeStamp), d.x, d.y,
                d.z, (d.status & 0x01u) ? "0x00000000" : "0x00000001");
}

}  // namespace

bool CTracker2::TrackerGetLatchedData(LATCHED_DATA* data) {
  kav::TrackerLock lock(m_cs);
  LATCHED_RAW raw{};
  if (!data || !m_pTracker || !m_pParams || !m_pTracker->getLatchedData(&raw) || raw.valid == 0) return false;

  data->timeStamp = raw.timeStamp;
  double* kept[6] = {&data->x, &data->y, &data->z, &data->beamOffsetRaw, &data->elevationRaw, &data->azimuthRaw};
  for (int i = 0; i < 6; ++i) *kept[i] = raw.w[i];
  data->status = raw.status;

  double v = calibrate_encoder(raw.w[kElevation], m_encCountEl, m_encTableEl) - m_pParams[kParamElZero];
  double h = calibrate_encoder(raw.w[kAzimuth], m_encCountAz, m_encTableAz) - m_pParams[kParamAzZero];
  const double p = static_cast<double>(raw.w[kBeamX]) * m_pParams[kParamBeamScaleX] + m_calParams[7];
  const double q = static_cast<double>(raw.w[kBeamY]) * m_pParams[kParamBeamScaleY] + m_calParams[8];
  float distance = raw.w[kIfm] + m_distanceBase;
  if (!(distance >= 0.0f && distance <= kMaxLatchedDistance)) distance = 0.0f;

  v *= kDegToRad;
  h *= kDegToRad;
  // The model divides by the distance: a distance that is not valid (0) stays a zero position
  // instead of becoming NaN.
  double d = distance;
  double dh = 0.0;
  double dv = 0.0;
  if (distance > 0.0f) {
    CalibrationProcedure(&distance, &h, &v, m_calParams);
    d = distance;
    if (WithinBeamRange(p) && WithinBeamRange(q)) {
      dh = std::atan(p / (2.0 * d));
      d = std::sqrt(d * d + (p * p + q * q) * 0.25);
      dv = std::asin(q / (2.0 * d));
    }
  }
  const double phi = v + dv;
  const double theta = h + dh + kHalfPi;
  data->x = d * std::cos(phi) * std::cos(theta);
  data->y = d * std::cos(phi) * std::sin(theta);
  data->z = d * std::sin(phi);
  data->distance = static_cast<float>(d);

  WriteLatchedLine(m_sendBuf, sizeof m_sendBuf, *data);
  m_pSendPos = m_sendBuf;
  return true;
}
