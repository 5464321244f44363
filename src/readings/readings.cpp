// Point readings and small measurement services on the live values: averaged static readings,
// the conversion of a point to tracker angles, the refractive index of air, the back-conversion of
// compensated angles into raw encoder angles, and the user frame of the data server.

#include <cmath>
#include <new>

#include "core/errors.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "platform/clock.h"
#include "realtime/constants.h"
#include "readings/readings.h"

using kav::readings::Readings;

using namespace kav::realtime;

namespace {

constexpr std::size_t kReadingStepByte = 10;
constexpr unsigned int kMaxReadingSamples = 1500;
// A reading whose controller sends no fresh sample for this long ends with a time-out instead of
// averaging one stale sample.
constexpr std::uint32_t kFreshSampleLimitMs = 5000;

// The sample buffer holds a header block (the count of the run it holds, 0 for none, so that a run
// whose count changes between calls is refused) followed by one block per sample: three values and
// the squared deviation.
constexpr std::size_t kBlock = 4;
double* SampleBlock(double* buffer, std::size_t index) { return buffer + kBlock * (index + 1); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Averaged readings. Both share step byte 10: only one runs at a time.

bool CTracker2::TrackerNestReading(bool* done, bool stop, unsigned int count, float* progress, RESET_CARTESIAN* mean,
                                   float* meanDeviation, float* maxDeviation, float* rmsDeviation, int* err) {
  return Readings(*this).ReadingRun(0, done, stop, count, progress, mean, meanDeviation, maxDeviation, rmsDeviation, err);
}

bool CTracker2::StaticPosReading(bool* done, bool stop, unsigned int count, float* progress, RESET_CARTESIAN* mean,
                                 float* meanDeviation, float* maxDeviation, float* rmsDeviation, int* err) {
  return Readings(*this).ReadingRun(1, done, stop, count, progress, mean, meanDeviation, maxDeviation, rmsDeviation, err);
}

bool CTracker2::TrackerToolingBall(bool* done, bool, float, float, float, unsigned int, float*, RESET_CARTESIAN*,
                                   float*, float*, float*, int* err) {
  bool measurable = false;
  {
    kav::TrackerLock lock(m_cs);
    measurable = Readings(*this).DistanceMeasurable();
  }
  kav::SetError(err, measurable ? kav::kErrEnvironmentRead : kav::kErrDistance);
  if (done) *done = true;
  return false;
}

// The live coordinates are measured: tracking, the beam on the reflector and the distance valid.
// Anything else would average frozen values.
bool Readings::DistanceMeasurable() const {
  return t.m_rtLive.status == kModeTracking && !t.m_rtLive.beamLost && !t.m_rtLive.distanceError;
}

// One step per call under the lock. A failure or a stop request ends the reading and releases its
// samples; the result is false only on failure.
bool Readings::ReadingRun(int source, bool* done, bool stop, unsigned int count, float* progress,
                           RESET_CARTESIAN* mean, float* meanDeviation, float* maxDeviation, float* rmsDeviation,
                           int* err) {
  kav::SetError(err, kav::kOk);
  kav::TrackerLock lock(t.m_cs);
  std::uint8_t& step = t.m_busy[kReadingStepByte];
  int error = 0;
  if (!DistanceMeasurable()) {
    error = kav::kErrDistance;
  } else if (!done || !progress || !mean || !meanDeviation || !maxDeviation || !rmsDeviation) {
    error = kav::kErrArgument;
  } else if (step == 0) {
    error = ReadingStart(count);
  } else if (!ReadingHolds(count)) {
    error = kav::kErrArgument;
  } else if (step == 1) {
    error = ReadingSample(source, count, progress);
  } else if (step == 2) {
    ReadingMean(count, mean);
  } else if (step == 3) {
    ReadingDeviations(count, *mean, meanDeviation, maxDeviation);
  } else {
    ReadingFinish(count, rmsDeviation);
    *done = true;
  }
  if (error || stop) {
    ReadingRelease();
    if (done) *done = true;
  }
  if (error) {
    kav::SetError(err, error);
    return false;
  }
  return true;
}

int Readings::ReadingStart(unsigned int count) {
  if (t.m_rtLive.notInPosition) return kav::kErrWarmingUp;
  if (count == 0 || count > kMaxReadingSamples) return kav::kErrArgument;
  if (!t.m_pParams) return kav::kErrNoParameters;
  if (!MakeReadingBuffer()) return kav::kErrArgument;
  t.m_readSamples[0] = count;
  t.m_readIndex = 0;
  t.m_readLastSample = t.m_measuredSamples;
  t.m_readLastTicks = plat::Clock::Instance().TickCount();
  t.m_busy[kReadingStepByte] = 1;
  return 0;
}

// One buffer for the largest reading, made with the object and kept: the capture step starts
// readings inside the real-time cycle, which must not allocate. Its header says which run it holds.
bool Readings::MakeReadingBuffer() {
  if (!t.m_readSamples) {
    t.m_readSamples = new (std::nothrow) double[kBlock * (static_cast<std::size_t>(kMaxReadingSamples) + 1)]();
  }
  return t.m_readSamples != nullptr;
}

// The buffer of the run in progress is there and was made for this count; sampling stops at its end.
bool Readings::ReadingHolds(unsigned int count) const {
  if (!t.m_readSamples || t.m_readSamples[0] != count) return false;
  return t.m_busy[kReadingStepByte] == 1 ? t.m_readIndex < count : t.m_readIndex == count;
}

// The three values of the latest measured sample, each sample once: a call that finds no new
// sample waits for the next call, and a controller that stays silent ends the reading.
int Readings::ReadingSample(int source, unsigned int count, float* progress) {
  const std::uint32_t now = plat::Clock::Instance().TickCount();
  if (t.m_measuredSamples == t.m_readLastSample) {
    return now - t.m_readLastTicks > kFreshSampleLimitMs ? kav::kErrTimeout : 0;
  }
  t.m_readLastSample = t.m_measuredSamples;
  t.m_readLastTicks = now;
  double* sample = SampleBlock(t.m_readSamples, t.m_readIndex);
  if (source == 0) {
    sample[0] = t.m_rtLive.x;
    sample[1] = t.m_rtLive.y;
    sample[2] = t.m_rtLive.z;
  } else {
    sample[0] = t.m_rtLive.azimuth;
    sample[1] = t.m_rtLive.elevation;
    sample[2] = t.m_rtLive.distance;
  }
  ++t.m_readIndex;
  *progress = static_cast<float>(static_cast<double>(t.m_readIndex) / count * 100.0);
  if (t.m_readIndex >= count) t.m_busy[kReadingStepByte] = 2;
  return 0;
}

void Readings::ReadingMean(unsigned int count, RESET_CARTESIAN* mean) {
  double sum[3] = {0.0, 0.0, 0.0};
  for (unsigned int i = 0; i < count; ++i) {
    const double* sample = SampleBlock(t.m_readSamples, i);
    for (int k = 0; k < 3; ++k) sum[k] += sample[k];
  }
  mean->x = static_cast<float>(sum[0] / count);
  mean->y = static_cast<float>(sum[1] / count);
  mean->z = static_cast<float>(sum[2] / count);
  t.m_busy[kReadingStepByte] = 3;
}

// Straight-line distance of every sample from the mean (for the polar reading this mixes degrees
// and millimetres, as the values are stored).
void Readings::ReadingDeviations(unsigned int count, const RESET_CARTESIAN& mean, float* meanDeviation,
                                  float* maxDeviation) {
  const double centre[3] = {mean.x, mean.y, mean.z};
  double sum = 0.0;
  double largest = -3.0e38;
  for (unsigned int i = 0; i < count; ++i) {
    double* sample = SampleBlock(t.m_readSamples, i);
    double squared = 0.0;
    for (int k = 0; k < 3; ++k) squared += (sample[k] - centre[k]) * (sample[k] - centre[k]);
    const double deviation = std::sqrt(squared);
    sum += deviation;
    if (deviation > largest) largest = deviation;
    sample[3] = squared;
  }
  *meanDeviation = static_cast<float>(sum / count);
  *maxDeviation = static_cast<float>(largest);
  t.m_busy[kReadingStepByte] = 4;
}

void Readings::ReadingFinish(unsigned int count, float* rmsDeviation) {
  double sum = 0.0;
  for (unsigned int i = 0; i < count; ++i) sum += SampleBlock(t.m_readSamples, i)[3];
  *rmsDeviation = static_cast<float>(std::sqrt(sum / count));
  ReadingRelease();
}

// Ends the run; the buffer stays for the next one (the object frees it).
void Readings::ReadingRelease() {
  if (t.m_readSamples) t.m_readSamples[0] = 0.0;
  t.m_readIndex = 0;
  t.m_busy[kReadingStepByte] = 0;
}

// ---------------------------------------------------------------------------------------------
// A point in the tracker frame becomes azimuth (zero along +y), elevation (zero in the horizontal
// plane) and distance: the inverse of the coordinates of the real-time calculation. Azimuths run
// from -180 (a point on -y stays there: -pi/2 is not below the wrap threshold) to just under 270.
void CTracker2::ConvertCartesianToSphericalCoordinates(RESET_CARTESIAN* point) {
  if (!point) return;
  const double x = point->x;
  const double y = point->y;
  const double z = point->z;
  double a = std::atan2(y, x);
  const double rho = x * std::cos(a) + y * std::sin(a);
  if (a < -kHalfPi) a += 6.283185307179586;
  const double zeta = static_cast<float>(std::atan2(rho, z));
  const double r = rho * std::sin(zeta) + z * std::cos(zeta);
  point->x = static_cast<float>(a * kRadToDeg - 90.0);
  point->y = static_cast<float>(90.0 - zeta * kRadToDeg);
  point->z = static_cast<float>(r);
}

// Refractive index of air from the live temperature (deg C) and pressure (mmHg): Edlen's dispersion
// for the laser wavelength with a water-vapour term fixed by the temperature alone.
double CTracker2::GetRefIndex() {
  double t = 0.0;
  double p = 0.0;
  {
    kav::TrackerLock lock(m_cs);
    t = m_rtLive.temperature;
    p = m_rtLive.pressure;
  }
  // Before the first sample the live values are still 0; every sample sets valid ones (standard air
  // when its sensors are out of range), so standard air stands in until then.
  if (!(t >= kav::realtime::kMinTemperature && t <= kav::realtime::kMaxTemperature &&
        p >= kav::realtime::kMinPressure && p <= kav::realtime::kMaxPressure)) {
    t = kav::realtime::kStandardTemperature;
    p = kav::realtime::kStandardPressure;
  }
  const double n = 0.3836391 * p * (1.0 + p * (0.817 - 0.0133 * t) * 1e-06) / (1.0 + 0.003661 * t) -
                   0.15165 * std::exp(0.057627 * t);
  const double w = 1e12 / (n + 1000000.0);
  return 1.0 / ((w - 999000.0) * 1e-06 + 0.999);
}

// Compensated angles (degrees) back to raw encoder angles, inverting the geometric model, the zero
// offsets and the encoder table by one fixed-point step each (the corrections are small).
bool CTracker2::GetRawAngles(double& elevation, double& azimuth, float distance) {
  kav::TrackerLock lock(m_cs);
  if (!m_pParams) return false;
  float d = distance;
  double h = azimuth * kDegToRad;
  double v = elevation * kDegToRad;
  CalibrationProcedure(&d, &h, &v, m_calParams);
  double el = 2.0 * elevation - v * kRadToDeg + m_pParams[kParamElZero];
  double az = 2.0 * azimuth - h * kRadToDeg + m_pParams[kParamAzZero];
  elevation = 2.0 * el - calibrate_encoder(el, m_encCountEl, m_encTableEl);
  azimuth = 2.0 * az - calibrate_encoder(az, m_encCountAz, m_encTableAz);
  return true;
}

void CTracker2::UpdateRotationMatrix(D_VECTOR3 translation, const double* rotation) {
  kav::TrackerLock lock(m_cs);
  m_translation[0] = translation.x;
  m_translation[1] = translation.y;
  m_translation[2] = translation.z;
  if (!rotation) return;  // nothing to copy: keep the rotation as it was
  for (int i = 0; i < 9; ++i) m_rotation[i / 3][i % 3] = rotation[i];
}
