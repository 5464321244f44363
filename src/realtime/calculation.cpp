// The per-sample calculation: one controller sample becomes compensated angles, distance,
// coordinates, speed, stillness and debounced status in the live record.

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "kavtracker/devices.h"
#include "kavtracker/tracker2.h"
#include "numeric/adm_model.h"
#include "numeric/encoder.h"
#include "numeric/geometry.h"
#include "realtime/constants.h"
#include "realtime/smoothing.h"
#include "realtime/realtime.h"

using kav::realtime::RealTime;

using namespace kav::realtime;

namespace {

// Filter channels of the calculation.
enum Channel : int {
  kChElevation = 0,
  kChAzimuth = 1,
  kChBeamX = 2,
  kChBeamY = 3,
  kChAux1 = 4,
  kChAux2 = 5,
  kChCapture72 = 7,
  kChCaptureAxis3 = 8,
  kChCaptureAxis4 = 9,
  kChAdmIntensity = 10,
  kChX = 11,
  kChY = 12,
  kChZ = 13,
};

bool IsZero(float v) { return std::fabs(v) <= 1e-20f; }

// Debounced count of consecutive samples with a status bit absent.
void CountAbsent(std::int32_t& counter, bool present) {
  if (present) {
    counter = 0;
  } else if (counter < 0x7fffffff) {
    ++counter;
  }
}

}  // namespace

void CTracker2::RealTime_Calculation() {
  // Status bits count as changed after this many samples (the smoothed speed displacement, by
  // contrast, persists between cycles: see UpdateSpeed).
  RealTime realtime(*this);
  const std::int32_t debounce = m_admAvailable ? kDebounceAdm : kDebounceNoAdm;

  // Fetch the newest sample. Without parameters there is nothing to compute with.
  RT_SAMPLE sample;
  if (!m_pParams || !m_pTracker || m_pTracker->RetrieveRTData(&sample) == 0) return;
  ++m_samplesSeen;

  // A sample is fresh when its time stamp moved on; the first samples after the distance base
  // changed may predate the change and only settle it.
  const bool fresh = m_samplesSeen == 1 || sample.timeStamp != m_rtLive.timeStamp;
  if (fresh) realtime.CountSample(m_rtLive.timeStamp, sample.timeStamp);
  const bool settling = realtime.DistanceSettling();
  if (fresh && settling) --m_distanceSettleSamples;
  m_rtLive.timeStamp = sample.timeStamp;

  // Fault bits 3 and 2: on ADM trackers a persisting fault turns the lamp to status 2.
  const std::uint32_t bits = sample.statusBits;
  const bool bit3 = (bits & kStatusFault3) != 0;
  const bool bit2 = (bits & kStatusFault2) != 0;
  for (std::int32_t* counter : {bit3 ? &m_bit3Count : nullptr, bit2 ? &m_bit2Count : nullptr}) {
    if (!counter) continue;
    if (++*counter == debounce) {
      *counter = 0;
      if (m_admAvailable) realtime.SetLamp(kLampFault);
    }
  }
  if (!bit3) m_bit3Count = 0;
  if (!bit2) m_bit2Count = 0;
  m_rtLive.status = sample.state;

  // Status bit 4 and the values kept for captures.
  m_rtLive.statusBit4 = (bits & kStatusTrigger) ? 1 : 0;
  realtime.KeepCaptureValues(sample);

  // Encoder correction and zero offsets.
  // Corrections are kept in double precision throughout: a float corrected angle near 270 degrees
  // would round by 0.05 arc-seconds.
  double elevation =
      kav::numeric::calibrate_encoder_precise(sample.elevation, m_encCountEl, m_encTableEl) - m_pParams[kParamElZero];
  double azimuth =
      kav::numeric::calibrate_encoder_precise(sample.azimuth, m_encCountAz, m_encTableAz) - m_pParams[kParamAzZero];

  // Beam positions on the reflector.
  const double beamX = sample.beamPositionX * m_pParams[kParamBeamScaleX] + m_beamOffsetBias[0];
  const double beamY = sample.beamPositionY * m_pParams[kParamBeamScaleY] + m_beamOffsetBias[1];

  // Level channels; on ADM trackers channel A carries an ADM channel.
  const bool levelSwap = m_admAvailable != 0;
  const float levelIn = levelSwap ? sample.levelB : sample.levelA;
  bool flag1 = false;
  bool flag2 = false;
  m_rtLive.aux1 = CalcSpline(m_levelCalLoaded != 0, m_levelTable1.knots, m_levelTable1.coef, m_levelTable1.count - 1,
                             levelIn, &flag1) +
                  m_calParams[0];
  if (levelSwap) {
    m_rtLive.aux2 = sample.levelA;
  } else {
    m_rtLive.aux2 = CalcSpline(m_levelCalLoaded != 0, m_levelTable2.knots, m_levelTable2.coef, m_levelTable2.count - 1,
                               sample.levelB, &flag2) +
                    m_calParams[1];
  }
  m_rtLive.aux1Flag = flag1 ? 1 : 0;
  m_rtLive.aux2Flag = flag2 ? 1 : 0;
  m_levelRaw = levelIn;

  // ADM flags from the previous cycle's smoothed intensity.
  const float previousIntensity = m_rtLive.admIntensity;
  const bool admLow = previousIntensity <= kAdmMinIntensity;
  const bool admNoDistance = !admLow && IsZero(sample.admRawDistance);
  m_rtLive.admLow = admLow ? 1 : 0;
  m_rtLive.admLowSignal = admLow ? 1 : 0;
  m_rtLive.admNoDistance = admNoDistance ? 1 : 0;

  // Raw and corrected angles, beam offsets and intensities that other operations read.
  m_curEl = sample.elevation - m_pParams[kParamElZero];
  m_curAz = sample.azimuth - m_pParams[kParamAzZero];
  // The further axes are reported as the controller gives them (the jogs command them that way).
  m_curEl2 = sample.axis3;
  m_curAz2 = sample.axis4;
  m_calEl = elevation;
  m_calAz = azimuth;
  m_beamOffsetRaw[0] = beamX;
  m_beamOffsetRaw[1] = beamY;
  m_beamSampleRaw[0] = sample.beamPositionX;
  m_beamSampleRaw[1] = sample.beamPositionY;
  m_photoIntensity[0] = sample.photoSignalA;
  m_photoIntensity[1] = sample.photoSignalB;

  // ADM intensity and channels.
  m_rtLive.admIntensity = static_cast<float>(
      exponential_filter(kChAdmIntensity, false, sample.admIntensity * kVoltsPerCount, m_smoothCount));
  m_rtLive.admSignal2 = static_cast<float>(sample.admChannel2 * kVoltsPerCount);
  m_rtLive.admSignal3 = static_cast<float>(sample.admChannel3 * kVoltsPerCount);
  m_rtLive.admSignal1 = static_cast<float>(sample.admChannel1 * kVoltsPerCount);
  m_rtLive.admValue = static_cast<float>(sample.admAux * kAdmValuePerCount);

  // ADM distance.
  if (m_admAvailable && !m_rtLive.admLow && !m_rtLive.admLowSignal && !m_rtLive.admNoDistance) {
    m_rtLive.admDistance = static_cast<float>(realtime.AdmDistance(sample));
  } else {
    m_rtLive.admDistance = 0.0f;
  }

  // Beam and position status, debounced; a beam loss latches the distance error.
  CountAbsent(m_bit1AbsentCount, (bits & kStatusInPosition) != 0);
  CountAbsent(m_bit0AbsentCount, (bits & kStatusLocked) != 0);
  m_rtLive.notInPosition = m_bit1AbsentCount >= debounce ? 1 : 0;
  m_rtLive.beamLost = m_bit0AbsentCount >= debounce ? 1 : 0;
  if (m_rtLive.beamLost && !settling) m_beamBreakLatch = 1;
  m_rtLive.distanceError = m_beamBreakLatch;

  // Lost-target handling of the automatic re-referencing.
  realtime.FlyLostStep(sample.state);

  // Distance, geometric model, coordinates and speed while tracking.
  if (sample.state == kModeTracking) {
    realtime.FlyReacquireStep();
    double distance = sample.ifmDisplacement + m_distanceBase;
    if (distance <= 0.0) distance = m_birdBathDistance;
    if (distance > kMaxDistance) distance = kMaxDistance;
    m_rtLive.distance = static_cast<float>(distance);
    m_lastDistance = static_cast<float>(distance);
    m_flySpeedLimit = m_admFlyCriteria2 * m_rtLive.distance + m_admFlyCriteria1;

    double az = azimuth * kDegToRad;
    double el = elevation * kDegToRad;
    double modelDistance = distance;
    if (!std::isnan(distance) && std::fabs(distance) > kMinModelDistance) {
      kav::numeric::CalibrationProcedure(&modelDistance, &az, &el, m_calParams);
    }
    double d = modelDistance;
    double dAz = 0.0;
    double dEl = 0.0;
    if (beamX >= -kMaxBeamOffset && beamX <= kMaxBeamOffset && beamY >= -kMaxBeamOffset && beamY <= kMaxBeamOffset) {
      d = std::sqrt(d * d + (beamX * beamX + beamY * beamY) * 0.25);
      dAz = std::atan(beamX / (2.0 * d));
      dEl = std::asin(beamY / (2.0 * d));
    }
    m_rtLive.distance = static_cast<float>(d);
    const double phi = az + dAz + kHalfPi;
    const double theta = el + dEl;
    m_pos[0] = d * std::cos(theta) * std::cos(phi);
    m_pos[1] = d * std::cos(theta) * std::sin(phi);
    m_pos[2] = d * std::sin(theta);
    elevation = (el + dEl) * kRadToDeg;
    azimuth = (az + dAz) * kRadToDeg;
    // The re-referencing above may have just moved the distance base.
    if (settling || realtime.DistanceSettling()) {
      realtime.RestartMotionState();
    } else {
      realtime.UpdateSpeed();
    }
  } else {
    m_rtLive.speed = 0.0f;
    realtime.ResetSpeed();
  }

  // Angles of this cycle (compensated while tracking) and the photosensor intensity.
  m_angles[0] = elevation;
  m_angles[1] = azimuth;
  m_rtLive.photoIntensity = static_cast<float>((sample.photoSignalA + sample.photoSignalB) /
                                               (m_pParams[kParamPhotoRef95] + m_pParams[kParamPhotoRef93]));

  // Status lamp.
  realtime.UpdateLamp(sample.state);

  // Environment, replaced by standard air when the sensors are out of range.
  const float temperature = sample.temperature;
  const float pressure = sample.pressure;
  if (temperature >= kMinTemperature && temperature <= kMaxTemperature) {
    m_rtLive.temperature = temperature;
    const bool pressureOk = pressure >= kMinPressure && pressure <= kMaxPressure;
    m_rtLive.pressure = pressureOk ? pressure : kStandardPressure;
    m_rtLive.envValid = pressureOk ? 1 : 0;
  } else {
    m_rtLive.temperature = kStandardTemperature;
    m_rtLive.pressure = kStandardPressure;
    m_rtLive.envValid = 0;
  }

  // Stillness, changed only when two successive cycles agree; it starts over while the distance
  // settles.
  const std::uint8_t candidate = (m_rtLive.speed < kStillSpeed && !m_rtLive.beamLost && !settling) ? 1 : 0;
  if (candidate == m_stableCandidate) m_stable = candidate;
  m_stableCandidate = candidate;
  m_rtLive.stable = m_stable;
  if (fresh && !settling && !realtime.DistanceSettling()) ++m_measuredSamples;

  // Smoothing of the published values while still.
  realtime.Smooth(sample, elevation, azimuth, beamX, beamY);

  // The controller state, for the next cycle's transitions.
  m_prevState = sample.state;

  // Settling and search steps of the automatic re-referencing.
  realtime.FlySettleStep();
}

// The controller stamps its samples one period apart; the smallest step seen is that period, and a
// larger step between two fresh samples means the samples in between were never computed. A step
// back (a new stream) starts the count again from there.
void RealTime::CountSample(std::uint32_t previousStamp, std::uint32_t stamp) {
  ++t.m_processedSamples;
  if (t.m_processedSamples == 1) return;
  const std::uint32_t step = stamp - previousStamp;
  if (step == 0 || step > 0x80000000u) return;
  if (t.m_stampStep == 0 || step < t.m_stampStep) t.m_stampStep = step;
  if (step > t.m_stampStep) t.m_skippedSamples += (step + t.m_stampStep / 2) / t.m_stampStep - 1;
}

// Bytes of the sample that captures and the network packet read from the live record.
void RealTime::KeepCaptureValues(const RT_SAMPLE& sample) {
  t.m_rtLive.levelRawA = sample.levelA;
  t.m_rtLive.levelRawB = sample.levelB;
  t.m_rtLive.keptWord[0] = sample.keptWord68;
  t.m_rtLive.keptWord[1] = sample.keptWord108;
  t.m_rtLive.keptShort = static_cast<std::int16_t>(sample.keptWord104);
  t.m_rtLive.keptWord2 = sample.keptWord188;
  t.m_rtLive.statusBits = sample.statusBits;
  t.m_rtLive.admRawDistance = sample.admRawDistance;
  t.m_rtLive.beamRawX = sample.beamPositionX;
  t.m_rtLive.beamRawY = sample.beamPositionY;
  t.m_rtLive.photoSignalA = sample.photoSignalA;
  t.m_rtLive.photoSignalB = sample.photoSignalB;
  t.m_rtLive.admIntensityRaw = sample.admIntensity;
  t.m_rtLive.admAuxRaw = sample.admAux;
  t.m_rtLive.captureChannelRaw[0] = sample.channel72;
  t.m_rtLive.captureChannelRaw[1] = sample.axis3;
  t.m_rtLive.captureChannelRaw[2] = sample.axis4;
  for (int i = 0; i < 4; ++i) t.m_rtLive.keptValues[i] = sample.keptValues[i];
}

double RealTime::AdmDistance(const RT_SAMPLE& sample) {
  kav::numeric::AdmThermalParams params{};
  params.thermalRef = t.m_admThermalRef;
  params.modelAvailable = t.m_admThermalModel != 0;
  params.channelLimit = t.m_admChannelLimit;
  params.warmupHours = t.m_admWarmupHours;
  params.coldSlope = t.m_admColdSlope;
  params.warmSlope = t.m_admWarmSlope;
  params.bbThermal = t.m_admBBThermal;
  params.driftLimitCold = t.m_admDriftLimitCold;
  params.driftLimitWarm = t.m_admDriftLimitWarm;

  kav::numeric::AdmThermalState state;
  state.warm = t.m_admWarm != 0;
  state.phaseStarted = t.m_admPhaseStarted != 0;
  state.stepDone = t.m_admStepDone != 0;
  state.stepOffset = t.m_admStepOffset;
  state.startHours = t.m_admStartHours;
  state.phase = t.m_admPhase;

  bool recal = t.m_rtLive.admRecalNeeded != 0;
  const double auxVolts = sample.levelA * kVoltsPerCount;
  const double corrected = kav::numeric::AdmThermalCorrection(state, params, sample.timeStamp, t.m_rtLive.admSignal2,
                                                              auxVolts, sample.admRawDistance, &recal);
  t.m_admWarm = state.warm ? 1 : 0;
  t.m_admPhaseStarted = state.phaseStarted ? 1 : 0;
  t.m_admStepDone = state.stepDone ? 1 : 0;
  t.m_admStepOffset = state.stepOffset;
  t.m_admStartHours = state.startHours;
  t.m_admPhase = state.phase;
  t.m_admThermalCorrected = static_cast<float>(corrected);
  t.m_rtLive.admRecalNeeded = recal ? 1 : 0;
  // Thermal state for the host: the warm-up phase (0 warm, 1 cold, 2 warming), or 3 once the ADM has
  // drifted from its bird-bath calibration.
  t.m_thermalState = recal ? 3 : t.m_admPhase;
  UpdateAdmReference();
  return AdmCompensate(corrected, t.m_rtLive.admIntensity);
}

// The bird-bath referencing moves the current reference by the ADM offset it found, relative to the
// offset the parameter file already holds.
void RealTime::UpdateAdmReference() {
  t.m_admBBRef = t.m_admBBRefFactory + (t.m_admBirdBathOffset - t.m_admParam[3]);
}

// A new reference changes the ADM distance of the sample already published too: a host that reads
// right after the referencing reported success must not see the old offset until the next sample.
void RealTime::ApplyAdmReference() {
  UpdateAdmReference();
  if (t.m_rtLive.admDistance != 0.0f) {
    t.m_rtLive.admDistance = static_cast<float>(AdmCompensate(t.m_admThermalCorrected, t.m_rtLive.admIntensity));
  }
}

// The curves of the ADM model and the target offset, as the parameter file set them.
void RealTime::FillAdmCurves(kav::numeric::AdmCurves* curves) const {
  std::memcpy(curves->band, t.m_admBand, sizeof curves->band);
  std::memcpy(curves->intensityCurve, t.m_admIntensityCurve, sizeof curves->intensityCurve);
  std::memcpy(curves->cross, t.m_admCross, sizeof curves->cross);
  std::memcpy(curves->distanceCurve, t.m_admDistanceCurve, sizeof curves->distanceCurve);
  curves->targetOffset = t.m_admTargetOffset;
}

double RealTime::AdmCompensate(double corrected, double intensity) const {
  kav::numeric::AdmCurves curves{};
  FillAdmCurves(&curves);
  curves.param[0] = t.m_admParam[0];
  curves.param[1] = t.m_admParam[1];
  curves.bbRef = t.m_admBBRef;
  curves.bbRefFactory = t.m_admBBRefFactory;
  return kav::numeric::AdmCompensatedDistance(curves, corrected, intensity);
}

void RealTime::ResetSpeed() {
  t.m_displacement = 0.0;
  t.m_speedInterval = kSpeedIntervalMs;
  t.m_speedFirst = 1;
}

// Speed from the displacement between updates at least 50 ms apart. The travel and the time it took
// are smoothed alike, so that an update that comes late (the newest sample is fetched, samples in
// between are skipped) neither inflates nor deflates the speed.
void RealTime::UpdateSpeed() {
  const std::int32_t now = static_cast<std::int32_t>(t.m_rtLive.timeStamp);
  if (now - t.m_speedTime < kSpeedIntervalMs) return;
  const float position[3] = {static_cast<float>(t.m_pos[0]), static_cast<float>(t.m_pos[1]), static_cast<float>(t.m_pos[2])};
  if (t.m_speedFirst) {
    t.m_speedFirst = 0;
  } else {
    const double dx = position[0] - t.m_prevPos[0];
    const double dy = position[1] - t.m_prevPos[1];
    const double dz = position[2] - t.m_prevPos[2];
    const double travelled = std::sqrt(dx * dx + dy * dy + dz * dz);
    t.m_displacement += (travelled - t.m_displacement) * kSpeedWeight;
    t.m_speedInterval += (static_cast<double>(now - t.m_speedTime) - t.m_speedInterval) * kSpeedWeight;
    const double speed = t.m_displacement * 1000.0 / t.m_speedInterval;
    if (std::isnan(t.m_displacement) || std::isnan(speed)) {
      t.m_rtLive.speed = 0.0f;
      t.m_displacement = 0.0;
      t.m_speedInterval = kSpeedIntervalMs;
    } else {
      t.m_rtLive.speed = static_cast<float>(speed);
    }
  }
  std::memcpy(t.m_prevPos, position, sizeof t.m_prevPos);
  t.m_speedTime = now;
}

void RealTime::SetLamp(std::int16_t status) {
  if (t.m_ledStatus == status) return;
  t.m_ledStatus = status;
  if (t.m_pTracker && t.m_pTracker->LedManager()) t.m_pTracker->LedManager()->setStatus(status);
}

void RealTime::UpdateLamp(std::uint8_t state) {
  if (!t.m_admAvailable) return;
  std::int16_t wanted = kLampFault;
  if (t.m_admFlyBusy) {
    wanted = kLampPending;
  } else if (!t.m_rtLive.distanceError && state == kModeTracking) {
    if (t.m_simActive) {
      wanted = kLampMeasuring;
    } else {
      wanted = (t.m_ledState && !t.m_fifoPending) ? kLampReady : kLampMeasuring;
    }
  }
  SetLamp(wanted);
}

void RealTime::Smooth(const RT_SAMPLE& sample, double elevation, double azimuth, double beamX, double beamY) {
  const int count = SmoothingCount(t.m_smoothCount, t.m_rtLive.speed);
  const bool reset = t.m_stable == 0;
  auto smooth = [&](int channel, double value) { return t.exponential_filter(channel, reset, value, count); };

  t.m_rtLive.elevation = static_cast<float>(smooth(kChElevation, elevation));
  t.m_rtLive.azimuth = static_cast<float>(smooth(kChAzimuth, azimuth));
  t.m_rtLive.beamOffsetX = static_cast<float>(smooth(kChBeamX, beamX));
  t.m_rtLive.beamOffsetY = static_cast<float>(smooth(kChBeamY, beamY));
  t.m_rtLive.aux1 = static_cast<float>(smooth(kChAux1, t.m_rtLive.aux1));
  t.m_rtLive.aux2 = static_cast<float>(smooth(kChAux2, t.m_rtLive.aux2));
  t.m_rtLive.captureChannel[0] = smooth(kChCapture72, sample.channel72);
  t.m_rtLive.captureChannel[1] = smooth(kChCaptureAxis3, sample.axis3);
  t.m_rtLive.captureChannel[2] = smooth(kChCaptureAxis4, sample.axis4);
  t.m_rtLive.x = static_cast<float>(smooth(kChX, t.m_pos[0]));
  t.m_rtLive.y = static_cast<float>(smooth(kChY, t.m_pos[1]));
  t.m_rtLive.z = static_cast<float>(smooth(kChZ, t.m_pos[2]));
}
