/*
 * Models the true instrument behind a parameter file, so a simulation can produce what the
 * hardware would report. Load parses the file into a record and geometry parameters, then adds the
 * scene's deviations to a copy while nominal keeps the file's record. The forward path goes raw
 * encoder, then corrected angles, then calibration procedure, then beam offsets, then point.
 * Ideal, View and the Raw and LevelRaw functions invert these steps, so generated raw values
 * reproduce the true positions. Level tables, beam and photo signals, and ADM distance are
 * modelled in the same way from the record and geometry.
 */
#include "sim/truth_model.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "numeric/adm_model.h"
#include "numeric/encoder.h"
#include "numeric/geometry.h"
#include "numeric/spline.h"
#include "params/mapping.h"
#include "params/parameter_file.h"
#include "params/settings.h"

namespace kav::sim {
namespace {

// The library's own conversion factors; the inverse divides by the same factor it multiplies with.
constexpr double kDegToRad = 0.01745329251994;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

double Rad(double deg) { return deg * kDegToRad; }
double Deg(double rad) { return rad / kDegToRad; }

// Removes whole turns one at a time until the angle lies in [-pi, pi]: 4 rad becomes 4 - 2pi,
// about -2.283.
double WrapPi(double a) {
  while (a > kPi) a -= kTwoPi;
  while (a < -kPi) a += kTwoPi;
  return a;
}

struct Level {
  bool enabled = false;
  int count = 0;
  std::vector<float> knots;  // count abscissae, then lowest, highest output and the outside divisor
  std::vector<double> coef;  // four per interval

  // Evaluates over count - 1 intervals and discards whether raw fell outside the knots.
  float Eval(double raw) const {
    bool outside = false;
    return kav::numeric::CalcSpline(enabled, knots.data(), coef.data(), count - 1, static_cast<float>(raw), &outside);
  }
};

Level BuildLevel(bool enabled, const kav::params::LevelTable& table) {
  Level level;
  // A table is usable only when the file flags level calibration, the table is complete, and it
  // has at least two knots. Otherwise the level stays disabled with empty data.
  level.enabled = enabled && table.complete() && table.knotCount >= 2;
  if (!level.enabled) return level;
  level.count = table.knotCount;
  level.knots.assign(table.abscissae.begin(), table.abscissae.end());
  // The trailing values follow the abscissae, so the divisor lands at index count + 2.
  for (const kav::params::Value& v : table.trailing) level.knots.push_back(v.value);
  level.coef.assign(4 * static_cast<std::size_t>(level.count), 0.0);
  kav::numeric::CubicSplines(level.knots.data(), table.values.data(), level.count - 1, level.coef.data());
  return level;
}

// Interleaves each table pair as angle, error, so every two floats make one entry.
std::vector<float> FlattenEncoder(const kav::params::EncoderTable& table) {
  std::vector<float> flat;
  for (const kav::params::EncoderPair& p : table.pairs) {
    flat.push_back(p.angle);
    flat.push_back(p.error);
  }
  return flat;
}

std::uint32_t SerialFromText(const std::string& text) {
  std::uint32_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // Yields 0 unless the whole text is an in-range unsigned decimal: "1234" gives 1234, but "12a",
  // " 12", "-5" and "" all give 0.
  return result.ec == std::errc() && result.ptr == text.data() + text.size() ? value : 0;
}

}  // namespace

struct TruthModel::Impl {
  std::array<float, kav::params::kRecordSize> R{};        // true record
  std::array<float, kav::params::kRecordSize> nominal{};  // the file's record (where the library points)
  std::array<float, kav::params::kCalParamSize> K{};
  std::vector<float> encAz;
  std::vector<float> encEl;
  std::array<Level, 2> level;
  bool levelLoaded = false;
  kav::params::MotionSettings motion;
  kav::numeric::AdmCurves curves{};
  kav::numeric::AdmThermalParams thermal{};
  kav::numeric::AdmThermalState thermalState;
  double admOffsetEl = 0.0;
  double admOffsetAz = 0.0;
  double admOffsetMm = 0.0;
  double admScale = 1.0;
  std::uint32_t fileSerial = 0;

  // Entries are the pairs that FlattenEncoder interleaved.
  int CountAz() const { return static_cast<int>(encAz.size() / 2); }
  int CountEl() const { return static_cast<int>(encEl.size() / 2); }
};

TruthModel::TruthModel() : m_impl(std::make_unique<Impl>()) {}
TruthModel::~TruthModel() = default;
// Copies hold their own Impl, so changing a copy leaves the source untouched.
TruthModel::TruthModel(const TruthModel& other) : m_impl(std::make_unique<Impl>(*other.m_impl)) {}
TruthModel& TruthModel::operator=(const TruthModel& other) {
  if (this != &other) *m_impl = *other.m_impl;
  return *this;
}

bool TruthModel::Load(const Scene& scene, std::string* error) {
  const kav::params::ParseResult parsed = kav::params::ParseParameterFile(scene.truthText);
  if (!parsed.ok()) {
    *error = "truth parameter file (" + scene.truthSource + "): " + kav::params::ToString(parsed.status) +
             " after item " + std::to_string(parsed.itemsComplete);
    return false;
  }
  Impl& m = *m_impl;
  // The reset comes only after a successful parse, so a failed Load keeps the previous model.
  m = Impl{};
  const kav::params::ParameterFile& file = parsed.file;
  kav::params::MapFile(file, m.R.data(), m.K.data());
  // The nominal record is taken before deviations are applied, so it keeps the file's values while
  // R carries the truth.
  m.nominal = m.R;
  for (const Deviation& d : scene.deviations) {
    if (d.target == Deviation::Target::kGeometry) {
      // Geometry deviations shift the calibration parameters; every other target shifts the
      // record.
      m.K[static_cast<std::size_t>(d.index)] += static_cast<float>(d.value);
    } else {
      m.R[static_cast<std::size_t>(d.index)] += static_cast<float>(d.value);
    }
  }
  m.encAz = FlattenEncoder(file.encoderAz);
  m.encEl = FlattenEncoder(file.encoderEl);
  m.levelLoaded = file.levelCalLoaded();
  m.level[0] = BuildLevel(m.levelLoaded, file.levelTables[0]);
  m.level[1] = BuildLevel(m.levelLoaded, file.levelTables[1]);
  kav::params::ApplyMotionSettings(file, &m.motion);

  kav::params::AdmSettings adm;
  kav::params::ApplyAdmSettings(file, &adm);
  std::copy(adm.band.begin(), adm.band.end(), m.curves.band);
  for (int i = 0; i < 3; ++i)
    std::copy(adm.intensityCurve[i].begin(), adm.intensityCurve[i].end(), m.curves.intensityCurve[i]);
  std::copy(adm.cross.begin(), adm.cross.end(), m.curves.cross);
  std::copy(adm.distanceCurve.begin(), adm.distanceCurve.end(), m.curves.distanceCurve);
  m.curves.targetOffset = adm.targetOffset;
  m.curves.param[0] = adm.param[0];
  m.curves.param[1] = adm.param[1];
  // Both the live and the factory reference take the factory value.
  m.curves.bbRef = adm.bbRefFactory;
  m.curves.bbRefFactory = adm.bbRefFactory;
  m.thermal.thermalRef = adm.thermalRef;
  m.thermal.modelAvailable = true;
  m.thermal.channelLimit = adm.channelLimit;
  m.thermal.warmupHours = adm.warmupHours;
  m.thermal.coldSlope = adm.coldSlope;
  m.thermal.warmSlope = adm.warmSlope;
  m.thermal.bbThermal = adm.thermalRef;
  m.thermal.driftLimitCold = adm.driftLimitCold;
  m.thermal.driftLimitWarm = adm.driftLimitWarm;
  m.admOffsetEl = adm.searchParam[0];
  m.admOffsetAz = adm.searchParam[1];
  m.admOffsetMm = scene.admOffsetMm;
  // The scale is a parts-per-million stretch: 50 ppm gives 1.00005.
  m.admScale = 1.0 + scene.admScalePpm * 1e-6;
  m.fileSerial = SerialFromText(file.serialText.text);
  return true;
}

// The encoder table correction comes first, then the true home elevation is subtracted; RawEl
// undoes both in reverse order.
double TruthModel::CorrectedEl(double rawEl) const {
  return kav::numeric::calibrate_encoder_precise(rawEl, m_impl->CountEl(), m_impl->encEl.data()) -
         static_cast<double>(m_impl->R[kav::params::record::kHomeElevation]);
}

double TruthModel::CorrectedAz(double rawAz) const {
  return kav::numeric::calibrate_encoder_precise(rawAz, m_impl->CountAz(), m_impl->encAz.data()) -
         static_cast<double>(m_impl->R[kav::params::record::kHomeAzimuth]);
}

double TruthModel::RawEl(double correctedEl) const {
  const double reading = correctedEl + static_cast<double>(m_impl->R[kav::params::record::kHomeElevation]);
  return kav::numeric::invert_encoder(reading, m_impl->CountEl(), m_impl->encEl.data());
}

double TruthModel::RawAz(double correctedAz) const {
  const double reading = correctedAz + static_cast<double>(m_impl->R[kav::params::record::kHomeAzimuth]);
  return kav::numeric::invert_encoder(reading, m_impl->CountAz(), m_impl->encAz.data());
}

// The raw angles are corrected and passed through the true geometry; the beam offsets then tilt
// the line of sight. With bx = by = 0, dp is d and the point is plain spherical, with azimuth 0
// along +y.
Vec3 TruthModel::Point(const RawPose& raw, double bx, double by) const {
  double el = Rad(CorrectedEl(raw.el));
  double az = Rad(CorrectedAz(raw.az));
  double d = raw.distance;
  kav::numeric::CalibrationProcedure(&d, &az, &el, m_impl->K.data());
  // Each offset is split in half against the distance: dp is the range at which the displaced beam
  // meets the point.
  const double dp = std::sqrt(d * d + (bx * bx + by * by) * 0.25);
  const double phi = az + std::atan(bx / (2.0 * dp)) + kPi / 2.0;
  const double theta = el + std::asin(by / (2.0 * dp));
  return Vec3{dp * std::cos(theta) * std::cos(phi), dp * std::cos(theta) * std::sin(phi), dp * std::sin(theta)};
}

// Exactly plus or minus 90 degrees still counts as the front face.
Face FaceOf(double correctedEl) {
  if (correctedEl > 90.0) return Face::kZenith;
  return correctedEl < -90.0 ? Face::kNadir : Face::kFront;
}

namespace {

// A direction (azimuth h, elevation v, radians) as the given face points it: over the zenith the
// elevation is 180 degrees - v, under the nadir -180 degrees - v, and the azimuth half a turn on.
void TurnToFace(Face face, double* h, double* v) {
  if (face == Face::kFront) return;
  *v = (face == Face::kZenith ? kPi : -kPi) - *v;
  *h += kPi;
}

}  // namespace

// Inverts Point for a centred beam. The range and angles of p are turned to the requested face,
// shifted to the right turn, and passed back through the inverse geometry and encoder tables.
RawPose TruthModel::Ideal(const Vec3& p, Face face, double nearCorrectedAz) const {
  const double r = Length(p);
  double h = AzimuthOf(p);
  double v = ElevationOf(p);
  TurnToFace(face, &h, &v);
  // The turn of the azimuth nearest the reference, so that the encoder table sees the right angle.
  h += kTwoPi * std::round((Rad(nearCorrectedAz) - h) / kTwoPi);
  double d = r;
  kav::numeric::InvertCalibrationProcedure(&d, &h, &v, m_impl->K.data());
  return RawPose{RawEl(Deg(v)), RawAz(Deg(h)), d};
}

// Given the true reflector position and the raw angles the instrument holds, finds the beam
// offsets that would land on the reflector and the raw distance that goes with them.
BeamView TruthModel::View(const Vec3& p, double rawEl, double rawAz) const {
  BeamView view;
  const double r = Length(p);
  view.range = r;
  const double h = Rad(CorrectedAz(rawAz));
  const double v = Rad(CorrectedEl(rawEl));
  double azTarget = AzimuthOf(p);
  double elTarget = ElevationOf(p);
  TurnToFace(FaceOf(Deg(v)), &azTarget, &elTarget);
  // Solve for the raw distance whose compensated distance, with the beam offsets the angles call
  // for, gives the reflector's range: a distance change barely moves the angles, so this settles
  // in a few rounds.
  double d = r;
  double daz = 0.0;
  double del = 0.0;
  for (int i = 0; i < 12; ++i) {
    double dc = d;
    double hc = h;
    double vc = v;
    kav::numeric::CalibrationProcedure(&dc, &hc, &vc, m_impl->K.data());
    daz = WrapPi(azTarget - hc);
    del = elTarget - vc;
    // These invert Point's atan(bx / 2dp) and asin(by / 2dp), with r standing for dp.
    view.offsetX = 2.0 * r * std::tan(daz);
    view.offsetY = 2.0 * r * std::sin(del);
    const double need =
        std::sqrt(std::max(0.0, r * r - (view.offsetX * view.offsetX + view.offsetY * view.offsetY) * 0.25));
    const double step = need - dc;
    d += step;
    // The tolerance is relative to ranges above 1, so far targets settle at the same relative
    // precision.
    if (std::fabs(step) <= 1e-11 * std::max(1.0, r)) break;
  }
  view.rawDistance = d;
  // An azimuth miss moves the beam less the higher the reflector sits, hence the cosine of its
  // elevation.
  const double sideways = std::sin(daz) * std::cos(ElevationOf(p));
  view.lateralMm = r * std::sqrt(sideways * sideways + std::sin(del) * std::sin(del));
  return view;
}

// Uses the corrected angles without the geometric model; its sign convention matches Point for a
// centred beam.
Vec3 TruthModel::RoughDirection(double rawEl, double rawAz) const {
  const double el = Rad(CorrectedEl(rawEl));
  const double az = Rad(CorrectedAz(rawAz));
  return Vec3{-std::cos(el) * std::sin(az), std::cos(el) * std::cos(az), std::sin(el)};
}

double TruthModel::RawBeamX(double bx) const {
  const float scale = m_impl->R[kav::params::record::kBeamScaleFirst];
  return scale != 0.0f ? (bx - m_impl->K[kav::params::calparam::kBeamBiasFirst]) / scale : 0.0;
}

double TruthModel::RawBeamY(double by) const {
  const float scale = m_impl->R[kav::params::record::kBeamScaleSecond];
  return scale != 0.0f ? (by - m_impl->K[kav::params::calparam::kBeamBiasSecond]) / scale : 0.0;
}

void TruthModel::PhotoSignals(double fraction, float* a, float* b) const {
  // Reference levels 93 and 95 are a full return; 94 and 96 the dark levels.
  const double refA = m_impl->R[kav::params::record::kPhotoReferenceA];
  const double refB = m_impl->R[kav::params::record::kPhotoReferenceB];
  const double darkA = m_impl->R[94];
  const double darkB = m_impl->R[96];
  *a = static_cast<float>(darkA + (refA - darkA) * fraction);
  *b = static_cast<float>(darkB + (refB - darkB) * fraction);
}

double TruthModel::LevelReading(int table, double raw) const {
  const Level& level = m_impl->level[static_cast<std::size_t>(table)];
  // The first two geometry parameters act as additive offsets for tables 0 and 1, so table must be
  // 0 or 1.
  return static_cast<double>(level.Eval(raw)) + m_impl->K[static_cast<std::size_t>(table)];
}

// Inverts LevelReading. The offset is removed, then the raw value is found by bisection inside the
// table or by the outside rule beyond it. A disabled table passes the reading straight through.
double TruthModel::LevelRaw(int table, double reading) const {
  const Level& level = m_impl->level[static_cast<std::size_t>(table)];
  const double target = reading - m_impl->K[static_cast<std::size_t>(table)];
  if (!level.enabled) return target;
  const double lo = level.knots[0];
  const double hi = level.knots[static_cast<std::size_t>(level.count - 1)];
  const double yLo = level.Eval(lo);
  const double yHi = level.Eval(hi);
  // The spline is taken as monotone between the end knots; the direction comes from its end
  // values.
  const bool rising = yHi >= yLo;
  const bool inside = rising ? (target >= yLo && target <= yHi) : (target <= yLo && target >= yHi);
  if (!inside) {
    // Beyond the knots the library divides the raw value by the table's divisor.
    const double divisor = level.knots[static_cast<std::size_t>(level.count) + 2];
    // Multiplying by the divisor undoes its division: divisor 10 and target 5 give raw 50. A
    // result that falls back inside the knots is replaced by the nearer end knot.
    const double raw = divisor != 0.0 ? target * divisor : target;
    return (raw < lo || raw > hi) ? raw : (std::fabs(target - yLo) < std::fabs(target - yHi) ? lo : hi);
  }
  double a = lo;
  double b = hi;
  // Up to 80 halvings, stopping once the bracket is within 1e-9 relative to its upper end.
  for (int i = 0; i < 80 && b - a > 1e-9 * std::max(1.0, std::fabs(b)); ++i) {
    const double mid = 0.5 * (a + b);
    const bool below = level.Eval(mid) < target;
    // On a rising curve a value below target means raw lies above mid; on a falling curve it lies
    // below.
    if (below == rising) {
      a = mid;
    } else {
      b = mid;
    }
  }
  return 0.5 * (a + b);
}

double TruthModel::AdmRawDistance(double distance, double s, std::uint32_t tMs, double v, double a) {
  Impl& m = *m_impl;
  // The scene's scale and offset turn the true distance into what the ADM would measure. With 100
  // ppm, offset 0.5 and distance 1000, measured is 1000.6.
  const double measured = distance * m.admScale + m.admOffsetMm;
  // The curve inversion at signal s recovers the raw value whose calibrated reading is the
  // measured distance.
  const double corrected = kav::numeric::InvertAdmCurves(m.curves, measured, s);
  bool recal = false;
  // The thermal correction subtracts a drift that does not depend on the distance: find it with 0.
  const double drift = -kav::numeric::AdmThermalCorrection(m.thermalState, m.thermal, tMs, v, a, 0.0, &recal);
  return corrected + drift;
}

double TruthModel::AdmThermalRef() const { return m_impl->thermal.thermalRef; }
double TruthModel::AdmOffsetEl() const { return m_impl->admOffsetEl; }
double TruthModel::AdmOffsetAz() const { return m_impl->admOffsetAz; }

// The home getters read the nominal record, where the library believes home is, not the deviated
// truth.
double TruthModel::HomeEl() const { return m_impl->nominal[kav::params::record::kHomeElevation]; }
double TruthModel::HomeAz() const { return m_impl->nominal[kav::params::record::kHomeAzimuth]; }
double TruthModel::HomeThird() const { return m_impl->nominal[kav::params::record::kHomeThird]; }
double TruthModel::HomeFourth() const { return m_impl->nominal[kav::params::record::kHomeFourth]; }
double TruthModel::NestElOffset() const { return m_impl->motion.elHomeOffset; }

// The nest is the true point reached by the nominal home pose.
Vec3 TruthModel::NestPosition(double airTemperature) const {
  const kav::params::MotionSettings& s = m_impl->motion;
  // The nest sits where the library's home command points, at the distance the library resets
  // to there (nominal distance with the thermal expansion of its support).
  RawPose raw;
  raw.el = HomeEl() + s.elHomeOffset;
  raw.az = HomeAz();
  // Expansion is in ppm per degree. With distance 200, 30 degrees against a reference of 20, and a
  // coefficient of 10, the result is 200 × 1.0001 = 200.02.
  raw.distance = s.birdBathDistance * ((airTemperature - s.refTemperature) * s.expansionCoef * 0.000001 + 1.0);
  return Point(raw, 0.0, 0.0);
}

// These point into the model's own storage; Load and assignment overwrite it in place.
const float* TruthModel::Record() const { return m_impl->R.data(); }
const float* TruthModel::Geometry() const { return m_impl->K.data(); }
std::uint32_t TruthModel::FileSerial() const { return m_impl->fileSerial; }
bool TruthModel::LevelTablesLoaded() const { return m_impl->levelLoaded; }

// Azimuth 0 lies along +y and grows toward -x, matching Point's pi/2 shift.
double AzimuthOf(const Vec3& p) { return std::atan2(-p.x, p.y); }
double ElevationOf(const Vec3& p) {
  const double r = Length(p);
  // The clamp keeps rounding from pushing asin past its domain; a zero vector gets elevation 0.
  return r > 0.0 ? std::asin(std::clamp(p.z / r, -1.0, 1.0)) : 0.0;
}
double Length(const Vec3& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

}  // namespace kav::sim
