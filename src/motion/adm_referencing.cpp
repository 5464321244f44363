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
#include "core/core.h"
#include "motion/motion.h"
#include "realtime/realtime.h"

using kav::core::Core;
using kav::motion::Motion;
using kav::realtime::RealTime;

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
  const int error = done ? Motion(*this).ReadAdmStep(done) : kav::kErrArgument;
  if (error || stop) {
    // A run refused at its start must not move the gimbal to where an earlier run began.
    if (started) Motion(*this).DirectJogTo(m_admStartAz, m_admStartEl);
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
int Motion::ReadAdmStep(bool* done) {
  std::uint8_t& step = t.m_busy[kReadStepByte];
  if (step != 0 && (!t.m_pTracker || !t.m_pParams)) return kav::kErrNotInitialized;  // closed during the run
  const std::uint32_t elapsed = Ticks() - t.m_stepTicks;
  const auto sinceStamp = static_cast<std::int32_t>(t.m_rtLive.timeStamp - static_cast<std::uint32_t>(t.m_stepStamp));
  switch (step) {
    case 0:
      if (*done) return kav::kErrOtherOperation;
      if (!Core(t).IsReady() || !t.m_pTracker) return kav::kErrNotInitialized;
      t.m_distanceOpActive = 1;
      t.m_admStartAz = static_cast<float>(t.m_curAz);
      t.m_admStartEl = static_cast<float>(t.m_curEl);
      t.m_stepTicks = Ticks();
      if (!t.m_pParams) return kav::kErrNoParameters;
      if (t.m_pTracker->SetTckSearchDistance(t.m_rtLive.distance) == 0) return 0;
      break;
    case 1:
      if (elapsed <= kServoPauseMs) return 0;
      t.m_pTracker->TckServo();
      DirectJogTo(static_cast<float>(t.m_admStartAz + kSidewaysDegMm / t.m_rtLive.distance), t.m_admStartEl);
      t.m_stepTicks = Ticks();
      break;
    case 2:
      if (elapsed <= kMoveAsideMs) return 0;
      t.m_pTracker->TckADMSearch();
      break;
    case 3:
      if (t.m_rtLive.status != kStatusAdmSearch) return 0;
      break;
    case 4:
      if (t.m_rtLive.status == 0) return kav::kErrAdmSearch;
      if (t.m_rtLive.status != kStatusServo) return 0;
      t.m_stepTicks = Ticks();
      break;
    case 5:
      if (elapsed <= kSearchSettleMs) return 0;
      break;
    case 6:
      if (!(t.m_rtLive.admIntensity >= kAdmMinIntensity)) return kav::kErrAdmIntensityLow;
      t.m_admReading = t.m_rtLive.admDistance;
      t.m_admOffsetAz = static_cast<float>(t.m_admStartAz - t.m_curAz);
      t.m_admOffsetEl = static_cast<float>(t.m_admStartEl - t.m_curEl);
      DirectJogTo(t.m_admStartAz, t.m_admStartEl);
      t.m_stepStamp = static_cast<std::int32_t>(t.m_rtLive.timeStamp);
      break;
    case 7:
      if (!(std::fabs(t.m_admStartAz - t.m_rtLive.azimuth) < t.m_azTolerance &&
            std::fabs(t.m_admStartEl - t.m_rtLive.elevation) < t.m_elTolerance && sinceStamp > kBackSettleMs)) {
        return 0;
      }
      if (t.m_pTracker->SetTckInitTrackDistance(static_cast<float>(t.m_admReading)) == 0) return 0;
      plat::Clock::Instance().SleepMs(kTrackPauseMs);
      t.m_pTracker->TckTrack();
      t.m_stepStamp = static_cast<std::int32_t>(t.m_rtLive.timeStamp);
      break;
    case 8:
      if (t.m_rtLive.status == kStatusNoReflector && sinceStamp > kBackSettleMs) return kav::kErrResetCommand;
      if (!(t.m_rtLive.status == kStatusTracking && sinceStamp > kBackSettleMs)) return 0;
      break;
    case 9:
      if (t.m_rtLive.beamLost) {
        RealTime(t).ClearDistanceError();
        return 0;
      }
      break;
    default:
      step = 0;
      *done = true;
      t.m_distanceOpActive = 0;
      return 0;
  }
  ++step;
  return 0;
}

// ---------------------------------------------------------------------------------------------
bool CTracker2::AdmBBCalibration(bool* done, bool stop, float* result, int* err) {
  kav::TrackerLock lock(m_cs);
  const int error = done ? Motion(*this).AdmBBStep(done, result) : kav::kErrArgument;
  if (error == 0 && !stop && m_rtLive.speed < kReferenceMaxSpeed) return true;
  m_busy[kReferenceStepByte] = 0;
  if (result) *result = 0.0f;
  if (done) *done = true;
  m_rtLive.admRecalNeeded = 1;
  Motion(*this).AdmBBRelease();
  if (error > 0) kav::SetError(err, error);
  return false;
}

// Ends sampling and gives the buffer back. The filter factor returns to normal on every end: a
// failed run must not leave the ADM unfiltered.
void Motion::AdmBBRelease() {
  t.m_admSampling = 0;
  delete[] t.m_admSampleBuf;
  t.m_admSampleBuf = nullptr;
  t.m_filterFactor = t.m_filterFactorNormal;
}

// Performs the current step; returns 0, the error that ends the run, or kFailedQuietly.
int Motion::AdmBBStep(bool* done, float* result) {
  std::uint8_t& step = t.m_busy[kReferenceStepByte];
  const bool timedOut = Ticks() - t.m_stepTicks > kSamplingLimitMs;
  switch (step) {
    case 0:
      t.m_bbStamp = static_cast<std::int32_t>(t.m_rtLive.timeStamp);
      t.m_stepTicks = Ticks();
      t.m_bbSum = 0.0;
      t.m_filterFactor = 1.0f;  // the samples must follow the ADM unsmoothed
      break;
    case 1:
      if (static_cast<std::int32_t>(t.m_rtLive.timeStamp - static_cast<std::uint32_t>(t.m_bbStamp)) < kFirstSampleMs) {
        return timedOut ? kav::kErrTimeout : 0;
      }
      t.m_admSampleCount = 0;
      delete[] t.m_admSampleBuf;  // never held between runs; a stray one is not leaked either
      t.m_admSampleBuf = new float[kSamples]();
      t.m_admSampling = 1;
      t.m_stepTicks = Ticks();
      if (!t.m_admCalibSwitch) t.m_admBirdBathOffset = t.m_admParam[3];
      break;
    case 2:
      if (t.m_admSampleCount < kSamples) return timedOut ? kav::kErrTimeout : 0;
      t.m_admSampling = 0;
      break;
    case 3: {
      if (!t.m_admSampleBuf) return kFailedQuietly;
      t.Qsort(t.m_admSampleBuf, 0, kSamples - 1);
      for (std::uint32_t i = kTrimmed; i < kTrimmed + kKept; ++i) t.m_bbSum += t.m_admSampleBuf[i];
      const double offset = t.m_bbSum * (1.0 / kKept) + t.m_admTargetOffset - t.m_rtLive.distance;
      if (result) *result = static_cast<float>(offset);
      t.m_admSampleCount = kKept;
      t.m_admCalibSwitch = 0;
      const float spread = std::fabs(t.m_admSampleBuf[kTrimmed + kKept - 1] - t.m_admSampleBuf[kTrimmed]);
      if (spread > t.m_admSpreadLimit) return kFailedQuietly;
      break;
    }
    default:
      AdmBBRelease();
      step = 0;
      *done = true;
      // The drift warning of the ADM model compares against m_admBBThermal: it must take the new
      // reference too, or the warning cleared below comes straight back.
      t.m_admCalibThermalValue = t.m_rtLive.admSignal2;
      t.m_admBBThermal = t.m_rtLive.admSignal2;
      t.m_rtLive.admRecalNeeded = 0;
      return 0;
  }
  ++step;
  return 0;
}
