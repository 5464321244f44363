// Changing the six geometric parameters that the two-face verification measures, and making the
// change permanent in the parameter file: applying the last verification result, restoring the
// factory values kept in the file, the one-point beam deviations, the rewrite itself, and the
// rewrite with a new bird-bath distance calibration.

#include <array>
#include <cmath>
#include <cstddef>

#include "calibration/prm_file_update.h"
#include "calibration/qvc_parameters.h"
#include "core/errors.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "params/mapping.h"
#include "realtime/constants.h"

namespace {

namespace calparam = kav::params::calparam;

using kav::realtime::kDegToRad;
using kav::realtime::kRadToDeg;

namespace cal = kav::calibration;

// Order of the factory values in the parameter file (item 29).
enum FactoryValue {
  kFactoryTvDistance,
  kFactorySquareness,
  kFactoryTAxisOffset,
  kFactoryZAxisOffset,
  kFactoryTBeamDeviation,
  kFactoryZBeamDeviation,
};

float Radians(float degrees) { return static_cast<float>(degrees * kDegToRad); }

// The numbers of the file that carry the tracker's geometric model, with the tracker's values.
std::array<kav::params::NumberChange, 7> ModelInFile(const float* K, float birdBathOffset) {
  return {{
      {9, 1, K[calparam::kTvDistance]},
      {11, 1, K[calparam::kSquareness] * kRadToDeg},
      {14, 1, birdBathOffset},
      {14, 5, K[calparam::kTAxisOffset]},
      {14, 6, K[calparam::kZAxisOffset]},
      {14, 8, K[calparam::kTBeamDeviation] * kRadToDeg},
      {14, 10, K[calparam::kZBeamDeviation] * kRadToDeg},
  }};
}

int ErrorOf(kav::PrmUpdateResult result) {
  switch (result) {
    case kav::PrmUpdateResult::kOk:
      return kav::kOk;
    case kav::PrmUpdateResult::kBadFile:
      return kav::kErrPrmFormat;
    case kav::PrmUpdateResult::kNotWritable:
    case kav::PrmUpdateResult::kWriteFailed:
      break;
  }
  return kav::kErrPrmFileMissing;
}

}  // namespace

bool CTracker2::TrackerQvcUpdate(int* err) {
  kav::SetError(err, kav::kOk);
  kav::TrackerLock lock(m_cs);
  if (!m_qvcReady) {
    kav::SetError(err, kav::kErrNoQvcData);
    return false;
  }
  // The live model and the file only ever take a result a real tracker can have.
  if (!cal::QvcValuesPlausible(m_qvcResult)) {
    kav::SetError(err, kav::kErrQvcImplausible);
    return false;
  }
  m_calParams[calparam::kSquareness] = Radians(m_qvcResult[cal::kQvcSquareness]);
  m_calParams[calparam::kTBeamDeviation] = Radians(m_qvcResult[cal::kQvcTBeam]);
  m_calParams[calparam::kTAxisOffset] = m_qvcResult[cal::kQvcTOffset];
  m_calParams[calparam::kTvDistance] = m_qvcResult[cal::kQvcTvDistance];
  m_calParams[calparam::kZBeamDeviation] = Radians(m_qvcResult[cal::kQvcZBeam]);
  m_calParams[calparam::kZAxisOffset] = m_qvcResult[cal::kQvcZOffset];
  m_qvcReady = 0;
  return TrackerPrmFileCopy(err);
}

bool CTracker2::TrackerDefaultRecovery(int* err) {
  kav::SetError(err, kav::kOk);
  kav::TrackerLock lock(m_cs);
  float factory[6] = {};
  if (!kav::ReadFactoryGeometry(m_prmPath, factory)) {
    kav::SetError(err, kav::kErrPrmFileMissing);
    return false;
  }
  m_calParams[calparam::kTvDistance] = factory[kFactoryTvDistance];
  m_calParams[calparam::kSquareness] = Radians(factory[kFactorySquareness]);
  m_calParams[calparam::kTAxisOffset] = factory[kFactoryTAxisOffset];
  m_calParams[calparam::kZAxisOffset] = factory[kFactoryZAxisOffset];
  m_calParams[calparam::kTBeamDeviation] = Radians(factory[kFactoryTBeamDeviation]);
  m_calParams[calparam::kZBeamDeviation] = Radians(factory[kFactoryZBeamDeviation]);
  return TrackerPrmFileCopy(err);
}

void CTracker2::UpdateOnePointQVC(const float* deviations) {
  if (deviations == nullptr) return;
  // The host's check must be one a real tracker can give, or the model stays as it is.
  for (int i = 0; i < 2; ++i) {
    if (!(std::fabs(deviations[i]) <= cal::kQvcMaxAngleDeg)) return;
  }
  kav::TrackerLock lock(m_cs);
  m_calParams[calparam::kTBeamDeviation] = Radians(deviations[0]);
  m_calParams[calparam::kZBeamDeviation] = Radians(deviations[1]);
}

bool CTracker2::TrackerPrmFileCopy(int* err) {
  kav::SetError(err, kav::kOk);
  kav::TrackerLock lock(m_cs);
  const auto changes = ModelInFile(m_calParams, m_calParams[calparam::kBirdBathOffset]);
  const int error = ErrorOf(
      kav::UpdatePrmFile(m_prmPath, changes.data(), changes.size(), kav::params::RewriteExtent::kAllItems, true));
  kav::SetError(err, error);
  return error == kav::kOk;
}

void CTracker2::DistanceCalibrationUpdate(float birdBathOffset) {
  kav::TrackerLock lock(m_cs);
  const auto changes = ModelInFile(m_calParams, birdBathOffset);
  kav::UpdatePrmFile(m_prmPath, changes.data(), changes.size(), kav::params::RewriteExtent::kThroughItem29, false);
}
