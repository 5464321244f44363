// ADM beam-offset reading (step byte 15, shared with the ADM search) and the ADM referencing at
// the bird bath (step byte 16).
//
// Reading: step aside by 2 mm at the reflector, let the ADM search find the beam again, note how far
// it moved and what the ADM read, come back and track from the ADM distance.
// Referencing: the monitoring thread gathers 50 ADM distances 20 ms apart; the 5 lowest and 5
// highest are dropped and the mean of the rest, against the interferometer, is the ADM offset.

#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "platform/clock.h"
#include "realtime/constants.h"

using namespace kav::realtime;

namespace {

constexpr int kFailedQuietly = -1;  // ends the run without an error number
constexpr std::size_t kReadStepByte = 15;
constexpr std::size_t kReferenceStepByte = 16;

constexpr double kSidewaysDegMm = 114.59155902616;  // 2 mm at the reflector, in degrees times mm
constexpr std::uint32_t kServoPauseMs = 200;
constexpr std::uint32_t kMoveAsideMs = 2000;
constexpr std::uint32_t kSearchSettleMs = 1000;
constexpr std::int32_t kBackSettleMs = 1500;
constexpr std::uint32_t kTrackPauseMs = 50;
constexpr std::uint8_t kStatusServo = 1;
constexpr std::uint8_t kStatusTracking = 2;
constexpr std::uint8_t kStatusNoReflector = 3;
constexpr std::uint8_t kStatusAdmSearch = 8;

constexpr std::uint32_t kSamples = 50;
constexpr std::uint32_t kTrimmed = 5;  // dropped at each end
constexpr std::uint32_t kKept = kSamples - 2 * kTrimmed;
constexpr std::int32_t kFirstSampleMs = 5;
constexpr std::uint32_t kSamplingLimitMs = 5000;
constexpr float kReferenceMaxSpeed = 0.4f;  // mm/s: the reflector must rest in the nest

std::uint32_t Ticks() { return plat::Clock::Instance().TickCount(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
bool CTracker2::ReadADM(bool* done, bool stop, float* result, int* err) {
  kav::SetError(err, kav::kOk);
  kav::TrackerLock lock(m_cs);
  std::uint8_t& step = m_busy[kReadStepByte];
  const bool started = step != 0;  // the gimbal may have been moved aside
  const int error = done ? ReadAdmStep(done) : kav::kErrArgument;
  if (error || stop) {
    // A run refused at its start must not move the gimbal to where an earlier run began.
    if (started) DirectJogTo(m_admStartAz, m_admStartEl);
    step = 0;
    if (done) *done = true;
    m_settleCount = 0;
    m_distanceOpActive = 0;
  }
  if (done && *done) {
    if (result) {
      result[0] = m_admOffsetAz;
      result[1] = m_admOffsetEl;
    }
    m_settleCount = 0;
  }
  if (error) {
    kav::SetError(err, error);
    return false;
  }
  return true;
}

// The direct absolute jog; its own error number is not reported.
// Performs the current step; returns 0 or the error that ends the run.
int CTracker2::ReadAdmStep(bool* done) {
  std::uint8_t& step = m_busy[kReadStepByte];
  if (step != 0 && (!m_pTracker || !m_pParams)) return kav::kErrNotInitialized;  // closed during the run
  const std::uint32_t elapsed = Ticks() - m_stepTicks;
  const auto sinceStamp = static_cast<std::int32_t>(m_rtLive.timeStamp - static_cast<std::uint32_t>(m_stepStamp));
  switch (step) {
    case 0:
      if (*done) return kav::kErrOtherOperation;
      if (!IsReady() || !m_pTracker) return kav::kErrNotInitialized;
      m_distanceOpActive = 1;
      m_admStartAz = static_cast<float>(m_curAz);
      m_admStartEl = static_cast<float>(m_curEl);
      m_stepTicks = Ticks();
      if (!m_pParams) return kav::kErrNoParameters;
      if (m_pTracker->SetTckSearchDistance(m_rtLive.distance) == 0) return 0;
      break;
    case 1:
      if (elapsed <= kServoPauseMs) return 0;
      m_pTracker->TckServo();
      DirectJogTo(static_cast<float>(m_admStartAz + kSidewaysDegMm / m_rtLive.distance), m_admStartEl);
      m_stepTicks = Ticks();
      break;
    case 2:
      if (elapsed <= kMoveAsideMs) return 0;
      m_pTracker->TckADMSearch();
      break;
    case 3:
      if (m_rtLive.status != kStatusAdmSearch) return 0;
      break;
    case 4:
      if (m_rtLive.status == 0) return kav::kErrAdmSearch;
      if (m_rtLive.status != kStatusServo) return 0;
      m_stepTicks = Ticks();
      break;
    case 5:
      if (elapsed <= kSearchSettleMs) return 0;
      break;
    case 6:
      if (!(m_rtLive.admIntensity >= kAdmMinIntensity)) return kav::kErrAdmIntensityLow;
      m_admReading = m_rtLive.admDistance;
      m_admOffsetAz = static_cast<float>(m_admStartAz - m_curAz);
      m_admOffsetEl = static_cast<float>(m_admStartEl - m_curEl);
      DirectJogTo(m_admStartAz, m_admStartEl);
      m_stepStamp = static_cast<std::int32_t>(m_rtLive.timeStamp);
      break;
    case 7:
      if (!(std::fabs(m_admStartAz - m_rtLive.azimuth) < m_azTolerance &&
            std::fabs(m_admStartEl - m_rtLive.elevation) < m_elTolerance && sinceStamp > kBackSettleMs)) {
        return 0;
      }
      if (m_pTracker->SetTckInitTrackDistance(static_cast<float>(m_admReading)) == 0) return 0;
      plat::Clock::Instance().SleepMs(kTrackPauseMs);
      m_pTracker->TckTrack();
      m_stepStamp = static_cast<std::int32_t>(m_rtLive.timeStamp);
      break;
    case 8:
      if (m_rtLive.status == kStatusNoReflector && sinceStamp > kBackSettleMs) return kav::kErrResetCommand;
      if (!(m_rtLive.status == kStatusTracking && sinceStamp > kBackSettleMs)) return 0;
      break;
    case 9:
      if (m_rtLive.beamLost) {
        ClearDistanceError();
        return 0;
      }
      break;
    default:
      step = 0;
      *done = true;
      m_distanceOpActive = 0;
      return 0;
  }
  ++step;
  return 0;
}

// ---------------------------------------------------------------------------------------------
bool CTracker2::AdmBBCalibration(bool* done, bool stop, float* result, int* err) {
  kav::TrackerLock lock(m_cs);
  const int error = done ? AdmBBStep(done, result) : kav::kErrArgument;
  if (error == 0 && !stop && m_rtLive.speed < kReferenceMaxSpeed) return true;
  m_busy[kReferenceStepByte] = 0;
  if (result) *result = 0.0f;
  if (done) *done = true;
  m_rtLive.admRecalNeeded = 1;
  AdmBBRelease();
  if (error > 0) kav::SetError(err, error);
  return false;
}

// Ends sampling and gives the buffer back. The filter factor returns to normal on every end: a
// failed run must not leave the ADM unfiltered.
void CTracker2::AdmBBRelease() {
  m_admSampling = 0;
  delete[] m_admSampleBuf;
  m_admSampleBuf = nullptr;
  m_filterFactor = m_filterFactorNormal;
}

// Performs the current step; returns 0, the error that ends the run, or kFailedQuietly.
int CTracker2::AdmBBStep(bool* done, float* result) {
  std::uint8_t& step = m_busy[kReferenceStepByte];
  const bool timedOut = Ticks() - m_stepTicks > kSamplingLimitMs;
  switch (step) {
    case 0:
      m_bbStamp = static_cast<std::int32_t>(m_rtLive.timeStamp);
      m_stepTicks = Ticks();
      m_bbSum = 0.0;
      m_filterFactor = 1.0f;  // the samples must follow the ADM unsmoothed
      break;
    case 1:
      if (static_cast<std::int32_t>(m_rtLive.timeStamp - static_cast<std::uint32_t>(m_bbStamp)) < kFirstSampleMs) {
        return timedOut ? kav::kErrTimeout : 0;
      }
      m_admSampleCount = 0;
      delete[] m_admSampleBuf;  // never held between runs; a stray one is not leaked either
      m_admSampleBuf = new float[kSamples]();
      m_admSampling = 1;
      m_stepTicks = Ticks();
      if (!m_admCalibSwitch) m_admBirdBathOffset = m_admParam[3];
      break;
    case 2:
      if (m_admSampleCount < kSamples) return timedOut ? kav::kErrTimeout : 0;
      m_admSampling = 0;
      break;
    case 3: {
      if (!m_admSampleBuf) return kFailedQuietly;
      Qsort(m_admSampleBuf, 0, kSamples - 1);
      for (std::uint32_t i = kTrimmed; i < kTrimmed + kKept; ++i) m_bbSum += m_admSampleBuf[i];
      const double offset = m_bbSum * (1.0 / kKept) + m_admTargetOffset - m_rtLive.distance;
      if (result) *result = static_cast<float>(offset);
      m_admSampleCount = kKept;
      m_admCalibSwitch = 0;
      const float spread = std::fabs(m_admSampleBuf[kTrimmed + kKept - 1] - m_admSampleBuf[kTrimmed]);
      if (spread > m_admSpreadLimit) return kFailedQuietly;
      break;
    }
    default:
      AdmBBRelease();
      step = 0;
      *done = true;
      // The drift warning of the ADM model compares against m_admBBThermal: it must take the new
      // reference too, or the warning cleared below comes straight back.
      m_admCalibThermalValue = m_rtLive.admSignal2;
      m_admBBThermal = m_rtLive.admSignal2;
      m_rtLive.admRecalNeeded = 0;
      return 0;
  }
  ++step;
  return 0;
}
