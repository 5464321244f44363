// Two-face verification (QVC): the operator brings the reflector to four points A to D, each is
// measured in both faces by TwoFaceOperation, and the differences give the tracker's geometric
// parameters, which go to the calibration log and wait for TrackerQvcUpdate.
//
// Verification step byte m_busy[5], one step per call under the lock:
//   0 start checks, 1 laser and parameters, 2 tracked or not,
//   3 bird bath then 4 point A, 5 bird bath then 6 point B, 7/8 point C, 9/10 point D,
//   11 medians, repeatability and the final log entry.
// The current point index is m_busy[6]; the bird-bath sequence keeps its step in m_busy[11].
//
// Modes: 0 each point three times in a row, 1 three cycles A-D with a log entry after each,
// 2 each point once.

#include <cmath>
#include <cstring>

#include "calibration/qvc_parameters.h"
#include "calibration/verification_modes.h"
#include "core/errors.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "params/mapping.h"
#include "realtime/constants.h"
#include "calibration/calibration.h"
#include "motion/motion.h"

using kav::calibration::Calibration;
using kav::motion::Motion;

namespace {

namespace cal = kav::calibration;

constexpr std::size_t kVerifyStepByte = 5;
constexpr std::size_t kPointIndexByte = 6;
constexpr std::size_t kBirdBathStepByte = 11;

using cal::kLastCycle;
using cal::kModeRepeatPoint;
using cal::kModeSinglePass;
using cal::kModeThreeCycles;
using kav::realtime::kRadToDeg;

constexpr std::uint8_t kFirstBirdBathStep = 3;
constexpr std::uint8_t kFirstPointStep = 4;
constexpr std::uint8_t kLastPointStep = 10;
constexpr std::uint8_t kEvaluateStep = 11;
constexpr std::uint8_t kTwoFaceCycleDone = 18;

float* Entry(float* table, int cycle, int point) {
  return table + cycle * cal::kQvcCycleFloats + point * cal::kQvcFieldsPerPoint;
}

// Why a cycle's result cannot be offered: A and B at the same distance, or values that are not
// finite (or, for the final result, not plausible); 0 when it can.
int RefusalOf(const float* cycle, const float* values, bool final) {
  if (!cal::QvcDistancesDistinct(cycle)) return kav::kErrQvcSameDistance;
  if (!(final ? cal::QvcValuesPlausible(values) : cal::QvcValuesFinite(values))) return kav::kErrQvcImplausible;
  return kav::kOk;
}

// Largest change of a face difference between the three cycles.
double Repeatability(float* table, int point, int front, int back) {
  double diff[cal::kQvcCycles];
  for (int c = 0; c < cal::kQvcCycles; ++c) {
    const float* e = Entry(table, c, point);
    diff[c] = std::fabs(static_cast<double>(e[front]) - e[back]);
  }
  return std::fmax(std::fabs(diff[0] - diff[1]), std::fmax(std::fabs(diff[1] - diff[2]), std::fabs(diff[2] - diff[0])));
}

}  // namespace

bool CTracker2::TrackerVerifyingOperation(bool* done, bool abort, bool* ready, bool* measure, unsigned char* point,
                                          float* results, int* err) {
  return TrackerVerifyingOperation(kModeThreeCycles, done, abort, ready, measure, point, results, err);
}

bool CTracker2::TrackerVerifyingOperation(int mode, bool* done, bool abort, bool* ready, bool* measure,
                                          unsigned char* point, float* results, int* err) {
  kav::SetError(err, kav::kOk);
  kav::TrackerLock lock(m_cs);
  std::uint8_t& step = m_busy[kVerifyStepByte];
  if ((step == 0 || !done) && Motion(*this).RefuseStart(done, err)) return false;
  const bool badInput = mode < kModeRepeatPoint || mode > kModeSinglePass || !ready || !measure || !point;
  if (badInput && step == 0) {
    *done = true;
    kav::SetError(err, kav::kErrArgument);
    return false;
  }
  const int error = badInput ? kav::kErrArgument : Calibration(*this).VerifyStep(mode, done, ready, measure, point, results, err);
  if (abort || error) Calibration(*this).VerifyEnd(done);
  if (error) {
    kav::SetError(err, error);
    return false;
  }
  return true;
}

// Ends a run that was aborted or failed.
void Calibration::VerifyEnd(bool* done) {
  t.m_busy[kVerifyStepByte] = 0;
  t.m_busy[kPointIndexByte] = 0;
  t.m_busy[kBirdBathStepByte] = 0;
  t.m_twoFaceStep = 0;
  *done = true;
  t.m_distanceOpActive = 0;
}

// Performs the current step; returns 0 or the error that ends the run. Error 32 of a finished run
// is stored directly, as it does not end the run by failure.
int Calibration::VerifyStep(int mode, bool* done, bool* ready, bool* measure, unsigned char* point, float* results,
                          int* err) {
  std::uint8_t& step = t.m_busy[kVerifyStepByte];
  if (step != 0 && !t.m_pTracker) return kav::kErrNotInitialized;  // closed during the run
  switch (step) {
    case 0:
      t.m_distanceOpActive = 1;
      break;
    case 1:
      if (t.m_rtLive.notInPosition) return kav::kErrWarmingUp;
      if (!t.m_pParams) return kav::kErrNoParameters;
      // A new run replaces the result it starts to overwrite: nothing of an older one stays ready.
      t.m_qvcReady = 0;
      t.m_twoFaceStep = 0;
      t.m_qvcCycle = 0;
      t.m_busy[kPointIndexByte] = 0;
      *point = 0;
      break;
    case 2:
      step = Motion(t).LockedOnBeam() ? kFirstPointStep : kFirstBirdBathStep;
      return 0;
    case kEvaluateStep: {
      const int refusal = VerifyEvaluate(results, err);
      if (refusal) return refusal;
      step = 0;
      t.m_busy[kPointIndexByte] = 0;
      *done = true;
      t.m_qvcReady = 1;
      t.m_distanceOpActive = 0;
      return 0;
    }
    default:
      if (step > kEvaluateStep) return kav::kErrNotAllowed;  // a step byte nobody of ours wrote
      if (step % 2 == 1) {
        // Bird bath before the next point: the distance is re-established at the nest.
        if (!t.GoToBirdBath(&t.m_busy[kBirdBathStepByte])) return 0;
        *point = static_cast<unsigned char>((step - kFirstBirdBathStep) / 2);
        break;
      }
      return VerifyPointStep(mode, ready, measure, point, results);
  }
  ++step;
  return 0;
}

// Steps 4, 6, 8 and 10: one step of the two-face measurement of the current point, then the way to
// the next point, the next cycle or the evaluation.
int Calibration::VerifyPointStep(int mode, bool* ready, bool* measure, unsigned char* point, float* results) {
  std::uint8_t& step = t.m_busy[kVerifyStepByte];
  std::uint8_t& pointIndex = t.m_busy[kPointIndexByte];
  bool pointDone = false;
  int error = kav::kOk;
  if (!t.TwoFaceOperation(&pointDone, mode, &pointIndex, &step, &t.m_twoFaceStep, &t.m_busy[kBirdBathStepByte],
                        &t.m_qvcData[0][0][0], &t.m_qvcCycle, ready, measure, point, &error)) {
    return error;
  }
  if (!pointDone) return 0;
  if (mode == kModeThreeCycles) {
    ++pointIndex;
    if (t.m_twoFaceStep != kTwoFaceCycleDone) return 0;
    t.m_twoFaceStep = 0;
  }
  if (step < kLastPointStep) {
    const bool tracked = Motion(t).LockedOnBeam();
    step = static_cast<std::uint8_t>(tracked ? step + 2 : step + 1);
    if (tracked) *point = static_cast<unsigned char>((step - kFirstPointStep) / 2);
    return 0;
  }
  // Point D is done.
  if (mode == kModeThreeCycles) {
    // A cycle that cannot give a result ends the run there: the others would not either.
    const int entry = t.m_qvcCycle + 1;
    t.LogFileOperation(entry, &t.m_qvcData[0][0][0], results, t.m_qvcRepeat);
    const int refusal = RefusalOf(&t.m_qvcData[t.m_qvcCycle][0][0], t.m_qvcResult, false);
    if (refusal) return refusal;
    if (t.m_qvcCycle == kLastCycle) {
      step = kEvaluateStep;
      return 0;
    }
    ++t.m_qvcCycle;
    step = kFirstPointStep;
    pointIndex = 0;
    *point = 0;
    t.m_twoFaceStep = 0;
    return 0;
  }
  if (mode == kModeSinglePass) {
    std::memcpy(t.m_qvcData[1], t.m_qvcData[0], sizeof t.m_qvcData[0]);
    std::memcpy(t.m_qvcData[2], t.m_qvcData[0], sizeof t.m_qvcData[0]);
  }
  step = kEvaluateStep;
  return 0;
}

// Step 11: per point the median distance, the repeatability of both face differences, and the
// median face pair of each axis, all into cycle 1; then the final log entry. Returns the error that
// refuses the result, or 0 when it may be offered for the update.
int Calibration::VerifyEvaluate(float* results, int* err) {
  float* table = &t.m_qvcData[0][0][0];
  const float tolerance = t.m_calParams[kav::params::calparam::kRepeatabilityTolerance];
  bool outside = false;
  for (int p = 0; p < cal::kQvcPoints; ++p) {
    float* c[cal::kQvcCycles] = {Entry(table, 0, p), Entry(table, 1, p), Entry(table, 2, p)};
    const int dCycle = t.mid_value(c[0][cal::kQvcDistance], c[1][cal::kQvcDistance], c[2][cal::kQvcDistance]);
    const double rV = Repeatability(table, p, cal::kQvcFrontV, cal::kQvcBackV);
    const double rH = Repeatability(table, p, cal::kQvcFrontH, cal::kQvcBackH);
    if (rV > tolerance || rH > tolerance) outside = true;
    t.m_qvcRepeat[2 * p] = static_cast<float>(rV * kRadToDeg);
    t.m_qvcRepeat[2 * p + 1] = static_cast<float>(rH * kRadToDeg);
    const auto faceDifference = [&](int cycle, int front, int back) { return c[cycle][front] - c[cycle][back]; };
    const int vCycle = t.mid_value(faceDifference(0, cal::kQvcFrontV, cal::kQvcBackV),
                                 faceDifference(1, cal::kQvcFrontV, cal::kQvcBackV),
                                 faceDifference(2, cal::kQvcFrontV, cal::kQvcBackV));
    const int hCycle = t.mid_value(faceDifference(0, cal::kQvcFrontH, cal::kQvcBackH),
                                 faceDifference(1, cal::kQvcFrontH, cal::kQvcBackH),
                                 faceDifference(2, cal::kQvcFrontH, cal::kQvcBackH));
    c[0][cal::kQvcDistance] = c[dCycle][cal::kQvcDistance];
    c[0][cal::kQvcFrontV] = c[vCycle][cal::kQvcFrontV];
    c[0][cal::kQvcBackV] = c[vCycle][cal::kQvcBackV];
    c[0][cal::kQvcFrontH] = c[hCycle][cal::kQvcFrontH];
    c[0][cal::kQvcBackH] = c[hCycle][cal::kQvcBackH];
  }
  t.LogFileOperation(0, table, results, t.m_qvcRepeat);
  const int refusal = RefusalOf(table, t.m_qvcResult, true);
  if (refusal == kav::kOk && outside) kav::SetError(err, kav::kErrQvcRepeatability);
  return refusal;
}
