// What the instrument senses: which reflector the beam sees, the interferometer, the ADM, the level
// channels, the environment sensors and the status bits, gathered into the real-time sample.
#include <algorithm>
#include <cmath>

#include "sim/instrument.h"

namespace kav::sim {
namespace {

constexpr double kDegPerRad = 57.29577951308232;
constexpr double kCountsPerVolt = 65536.0 / 5.0;
constexpr double kAdmMinIntensity = 0.15;  // V: below this the ADM has no distance

// Refractive index of air (simplified Edlen), pressure in mmHg.
double RefractiveIndex(double temperature, double pressure) {
  return 1.0 + 7.86e-4 * pressure * 0.133322 / (273.15 + temperature);
}

// ADM return intensity (V) of a centred reflector at a range: strong near, weak far.
double AdmIntensityAt(double range) { return 0.2 + 3.3 * std::exp(-range / 25000.0); }

bool InAny(const std::vector<TimeWindow>& windows, double t) {
  for (const TimeWindow& w : windows) {
    if (w.Contains(t)) return true;
  }
  return false;
}

float Counts(double volts) { return static_cast<float>(volts * kCountsPerVolt); }

}  // namespace

void Instrument::UpdateReflectors() {
  const double t = Seconds();
  for (Reflector& r : m_reflectors) r.position = r.track.Position(t);
}

bool Instrument::Blocked(int reflector) const {
  const Reflector& r = m_reflectors[static_cast<std::size_t>(reflector)];
  if (r.blocked) return true;
  const double t = Seconds();
  for (const Obstruction& o : m_scene.obstructions) {
    if ((o.reflector == "*" || o.reflector == r.name) && o.window.Contains(t)) return true;
  }
  return false;
}

Instrument::Sight Instrument::Look(double rawEl, double rawAz, int preferred) const {
  Sight best;
  const Vec3 dir = m_truth.RoughDirection(rawEl, rawAz);
  const double capture = m_scene.captureRangeMm;
  for (std::size_t i = 0; i < m_reflectors.size(); ++i) {
    const Reflector& r = m_reflectors[i];
    if (!r.present || Blocked(static_cast<int>(i))) continue;
    const double range = Length(r.position);
    if (range < 50.0 || range > m_scene.maxRangeMm) continue;
    // Cheap rejection of reflectors far off the beam before the exact view.
    const double cosAngle = (dir.x * r.position.x + dir.y * r.position.y + dir.z * r.position.z) / range;
    const double limit = std::max(0.02, 10.0 * capture / range);
    if (cosAngle < std::cos(std::min(limit, 3.0))) continue;
    const BeamView view = m_truth.View(r.position, rawEl, rawAz);
    if (!(view.lateralMm <= capture)) continue;
    if (static_cast<int>(i) == preferred) return Sight{preferred, view};
    if (best.index < 0 || view.lateralMm < best.view.lateralMm) best = Sight{static_cast<int>(i), view};
  }
  return best;
}

void Instrument::UpdateInterferometer() {
  const int seen = m_sight.index;
  if (seen < 0) {
    // Beam break: the fringe count is lost and the displacement freezes at its last value.
    m_ifmBroken = true;
    m_ifmValid = false;
    return;
  }
  if (m_ifmBroken || seen != m_ifmReflector) {
    // Counting resumes from where it stopped; the distance stays invalid until a reset.
    if (!m_ifmBroken) m_ifmValid = false;
    m_ifmRef = m_sight.view.rawDistance - m_ifmDisp;
    m_ifmReflector = seen;
    m_ifmBroken = false;
  }
  m_ifmDisp = m_sight.view.rawDistance - m_ifmRef;
}

void Instrument::UpdateInPosition() {
  bool now = false;
  switch (m_mode) {
    case kModeServo: {
      now = true;
      for (int i = 0; i < 4; ++i)
        now = now && std::fabs(m_servoTarget[i] - m_axes[i].position()) < m_scene.inPositionDeg;
      break;
    }
    case kModeTracking:
      now = AxesSettled();
      break;
    case kModeTargetSearch:
    case kModeAdmSearch:
      now = false;
      break;
    default:
      now = std::fabs(m_axes[0].speed()) < 1e-6 && std::fabs(m_axes[1].speed()) < 1e-6;
      break;
  }
  m_settled = now ? m_settled + 1 : 0;
  m_inPosition = m_settled >= 5;
}

double Instrument::RefractionFactor() const {
  const double t = m_hostTemperature != 0.0 ? m_hostTemperature : m_scene.airTemperatureC;
  const double p = m_hostPressure != 0.0 ? m_hostPressure : m_scene.airPressureMmHg;
  if (!(t > -200.0)) return 1.0;
  return RefractiveIndex(m_scene.airTemperatureC, m_scene.airPressureMmHg) / RefractiveIndex(t, p);
}

std::uint32_t Instrument::StatusBits() {
  const double t = Seconds();
  std::uint32_t bits = 0;
  if (m_sight.index >= 0 && m_ifmValid) bits |= kStatusLocked;
  if (m_inPosition) bits |= kStatusInPosition;
  if (m_fault[0] || InAny(m_scene.statusFault2, t)) bits |= kStatusFault2;
  if (m_fault[1] || InAny(m_scene.statusFault3, t)) bits |= kStatusFault3;
  if (t < m_buttonUntil || InAny(m_scene.triggerPresses, t)) bits |= kStatusTrigger;
  return bits;
}

void Instrument::FillEnvironment(RT_SAMPLE* s) {
  const double noiseT = m_random.Noise(m_scene.noise.temperatureC);
  const double noiseP = m_random.Noise(m_scene.noise.pressureMmHg);
  if (m_scene.envSensorsOk) {
    s->temperature = static_cast<float>(m_scene.airTemperatureC + noiseT);
    s->pressure = static_cast<float>(m_scene.airPressureMmHg + noiseP);
  } else {
    // A broken sensor reads far out of its range.
    s->temperature = -40.0f;
    s->pressure = 0.0f;
  }
}

void Instrument::FillLevel(RT_SAMPLE* s) {
  // The level sensors turn with the azimuth: each sees the tilt of the standing axis along its own
  // direction, plus its own zero error.
  const double az = m_truth.CorrectedAz(m_axes[1].position()) / kDegPerRad;
  const double tx = m_scene.tiltArcsec[0];
  const double ty = m_scene.tiltArcsec[1];
  const double first =
      m_scene.levelZeroArcsec[0] - tx * std::sin(az) + ty * std::cos(az) + m_random.Noise(m_scene.noise.levelArcsec);
  const double second =
      m_scene.levelZeroArcsec[1] + tx * std::cos(az) + ty * std::sin(az) + m_random.Noise(m_scene.noise.levelArcsec);
  if (HasAdm()) {
    // Channel A carries the ADM's auxiliary channel; the one level sensor is on channel B.
    const double thermal = m_truth.AdmThermalRef();
    const double v =
        thermal * (1.0 - (1.0 - m_scene.admColdFraction) * std::exp(-Seconds() / m_scene.admWarmupTauSeconds));
    s->levelA = Counts(v < 0.8 * thermal ? 0.5 : 0.0);
    s->levelB = static_cast<float>(m_truth.LevelRaw(0, first));
  } else {
    s->levelA = static_cast<float>(m_truth.LevelRaw(0, first));
    s->levelB = static_cast<float>(m_truth.LevelRaw(1, second));
  }
}

void Instrument::FillAdm(RT_SAMPLE* s) {
  const double noise = m_random.Noise(m_scene.noise.admMm);
  const double intensityNoise = m_random.Noise(m_scene.noise.admIntensityV);
  if (!HasAdm()) return;
  const double thermal = m_truth.AdmThermalRef();
  const double v =
      thermal * (1.0 - (1.0 - m_scene.admColdFraction) * std::exp(-Seconds() / m_scene.admWarmupTauSeconds));
  s->admChannel1 = Counts(2.5);
  s->admChannel2 = Counts(v);
  s->admChannel3 = Counts(1.2);
  double intensity = 0.0;
  if (m_sight.index >= 0) {
    // The ADM beam points a little beside the interferometer beam.
    const BeamView& view = m_sight.view;
    const Vec3& p = m_reflectors[static_cast<std::size_t>(m_sight.index)].position;
    const double daz = std::atan(view.offsetX / (2.0 * view.range)) - m_truth.AdmOffsetAz() / kDegPerRad;
    const double del =
        std::asin(std::clamp(view.offsetY / (2.0 * view.range), -1.0, 1.0)) - m_truth.AdmOffsetEl() / kDegPerRad;
    const double side = daz * std::cos(ElevationOf(p));
    const double lateral = view.range * std::sqrt(side * side + del * del);
    const double sigma = 0.5 * m_scene.captureRangeMm;
    intensity = AdmIntensityAt(view.range) * std::exp(-0.5 * (lateral / sigma) * (lateral / sigma)) + intensityNoise;
  }
  s->admIntensity = Counts(std::max(0.0, intensity));
  // The library works with the intensity as it arrives in counts.
  const double seen = static_cast<double>(s->admIntensity) / kCountsPerVolt;
  s->admAux = static_cast<float>(std::min(1.0, seen / 3.0) * 65536.0);
  if (m_sight.index < 0 || !(seen > kAdmMinIntensity)) {
    s->admRawDistance = 0.0f;
    return;
  }
  const double measured = m_sight.view.range * RefractionFactor() + noise;
  // The thermal and auxiliary channels too as the library receives them.
  const double thermalSeen = static_cast<double>(s->admChannel2) / kCountsPerVolt;
  const double a = static_cast<double>(s->levelA) / kCountsPerVolt;
  s->admRawDistance = static_cast<float>(m_truth.AdmRawDistance(measured, seen, s->timeStamp, thermalSeen, a));
}

void Instrument::FillSample() {
  RT_SAMPLE s{};
  const double t = Seconds();
  s.timeStamp = static_cast<std::uint32_t>(std::llround((m_scene.powerOnSeconds + t) * 1000.0));
  s.state = static_cast<std::uint8_t>(m_mode);
  const double offEl = m_indexed ? 0.0 : m_scene.unindexedOffsetDeg[0];
  const double offAz = m_indexed ? 0.0 : m_scene.unindexedOffsetDeg[1];
  s.elevation = static_cast<float>(m_axes[0].position() + offEl + m_random.Noise(m_scene.noise.angleDeg));
  s.azimuth = static_cast<float>(m_axes[1].position() + offAz + m_random.Noise(m_scene.noise.angleDeg));
  s.axis3 = static_cast<float>(m_axes[2].position());
  s.axis4 = static_cast<float>(m_axes[3].position());

  const bool seen = m_sight.index >= 0;
  const double sigma = 0.5 * m_scene.captureRangeMm;
  const double lateral = seen ? m_sight.view.lateralMm : 0.0;
  m_truth.PhotoSignals(seen ? std::exp(-0.5 * (lateral / sigma) * (lateral / sigma)) : 0.0, &s.photoSignalA,
                       &s.photoSignalB);
  // The position detector saturates at twice the capture range.
  const double range = 2.0 * m_scene.captureRangeMm;
  const double bx = seen ? std::clamp(m_sight.view.offsetX, -range, range) : 0.0;
  const double by = seen ? std::clamp(m_sight.view.offsetY, -range, range) : 0.0;
  s.beamPositionX = static_cast<float>((seen ? m_truth.RawBeamX(bx) : 0.0) + m_random.Noise(m_scene.noise.beamV));
  s.beamPositionY = static_cast<float>((seen ? m_truth.RawBeamY(by) : 0.0) + m_random.Noise(m_scene.noise.beamV));
  s.keptValues[0] = static_cast<float>(m_trackError[0]);
  s.keptValues[1] = static_cast<float>(m_trackError[1]);
  s.keptValues[2] = static_cast<float>(m_axes[0].speed());
  s.keptValues[3] = static_cast<float>(m_axes[1].speed());
  s.ifmDisplacement = static_cast<float>(m_ifmDisp * RefractionFactor() + m_random.Noise(m_scene.noise.ifmMm));
  FillLevel(&s);
  s.keptWord68 = static_cast<std::uint32_t>(m_count);
  s.channel72 = 1.0f;  // laser power monitor, V
  FillEnvironment(&s);

  m_crcAccum += m_scene.crcErrorsPerSecond * m_dt;
  while (m_crcAccum >= 1.0) {
    m_crcAccum -= 1.0;
    if (m_crcOn) ++m_crcErrors;
  }
  s.statusBits = StatusBits();
  s.keptWord104 = 0;
  s.keptWord108 = static_cast<std::uint32_t>(m_scene.accessory);
  FillAdm(&s);
  s.keptWord188 = static_cast<std::uint32_t>(m_crcErrors);

  const bool button = (s.statusBits & kStatusTrigger) != 0;
  m_sample = s;
  if (button && !m_prevButton) ProbeTrigger();
  m_prevButton = button;
}

}  // namespace kav::sim
