// Loading the tracker's parameter file into the object: finding it, mapping the parsed values into
// the parameter record, the geometric model, the tables and the fields, and handing the record to
// the controller.

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/errors.h"
#include "kavtracker/tracker2.h"
#include "numeric/spline.h"
#include "params/file_text.h"
#include "params/mapping.h"
#include "params/parameter_file.h"
#include "params/settings.h"

namespace {

constexpr int kRecordEntries = 125;
// A 64-bit serial number in decimal and its terminating zero.
constexpr std::size_t kSerialTextSize = 24;

// Writes first + second + ".prm" into the fixed-size path field; a name that does not fit is refused
// rather than cut (a cut name could open a different file). Allocates nothing, so a host's path of
// any length is only text to measure.
bool ComposePath(char (&field)[100], const char* first, const char* second) {
  static constexpr char kExtension[] = ".prm";
  const std::size_t a = std::strlen(first);
  const std::size_t b = std::strlen(second);
  if (a >= sizeof field || b >= sizeof field || a + b + sizeof kExtension > sizeof field) return false;
  std::memcpy(field, first, a);
  std::memcpy(field + a, second, b);
  std::memcpy(field + a + b, kExtension, sizeof kExtension);
  return true;
}

// Parses without letting a lack of memory escape: false when the text could not be taken in.
bool Parse(const std::string& text, kav::params::ParseResult* parsed) noexcept {
  try {
    *parsed = kav::params::ParseParameterFile(text);
    return true;
  } catch (...) {
    return false;
  }
}

void CopyText(char* field, std::size_t capacity, const kav::params::TextItem& item) {
  if (item.read) std::snprintf(field, capacity, "%s", item.text.c_str());
}

template <std::size_t N>
void CopyValues(float* out, const std::array<kav::params::Value, N>& values) {
  for (std::size_t i = 0; i < N; ++i) {
    if (values[i].read) out[i] = values[i].value;
  }
}

}  // namespace

void CTracker2::SetupDataStructure(float* staging, void* record, float* calParams) {
  if (!staging || !record || !calParams) return;
  kav::params::MapStaging(staging, static_cast<float*>(record), calParams);
}

namespace kav {

// Maps a parsed file into the tracker object's record, model, tables and fields.
class ParameterLoader {
 public:
  static void ControllerSerialText(CTracker2& t, char (&text)[kSerialTextSize]);
  // False when a table could not be allocated (the table keeps what it held).
  static bool Apply(CTracker2& t, const params::ParameterFile& file);

 private:
  static void ApplyMotion(CTracker2& t, const params::ParameterFile& file);
  static void ApplyAdm(CTracker2& t, const params::ParameterFile& file);
  static bool LoadEncoderTable(const params::EncoderTable& table, float** pairs, std::int32_t* count,
                               std::int32_t* capacity);
  static bool LoadLevelTable(const params::LevelTable& table, LEVEL_TABLE* level);
};

void ParameterLoader::ControllerSerialText(CTracker2& t, char (&text)[kSerialTextSize]) {
  unsigned long serial = 0;
  if (t.m_pTracker) t.m_pTracker->TckGetSerialNumber(&serial);
  std::snprintf(text, sizeof text, "%lu", serial);
}

}  // namespace kav

// Only a regular file that opens counts: a folder of that name is no parameter file.
bool CTracker2::SetTrackerParameters(char* base, int* err) {
  char serial[kSerialTextSize];
  kav::ParameterLoader::ControllerSerialText(*this, serial);
  const char* prefix = base ? base : "";
  for (const char* middle : {"", static_cast<const char*>(serial)}) {
    if (!ComposePath(m_prmPath, prefix, middle)) break;
    if (kav::params::IsReadableRegularFile(m_prmPath)) return true;
  }
  kav::SetError(err, kav::kErrNoConfigFile);
  return false;
}

bool CTracker2::TrackerParametersSetup(char* base, int* err) {
  if (!m_pTracker) {
    kav::SetError(err, kav::kErrNoConfigFile);
    return false;
  }
  m_pTracker->SetMaster();
  char serial[kSerialTextSize];
  kav::ParameterLoader::ControllerSerialText(*this, serial);
  const char* prefix = base ? base : "";

  // A candidate that is no regular file, does not open or fails to read is "no file": the search
  // goes on with the next name.
  std::string text;
  bool found = false;
  const char* const candidates[][2] = {{prefix, ""}, {prefix, serial}, {"", serial}};
  for (const auto& candidate : candidates) {
    if (!ComposePath(m_prmPath, candidate[0], candidate[1])) break;
    if (kav::params::ReadRegularFile(m_prmPath, &text)) {
      found = true;
      break;
    }
  }
  if (!found) {
    kav::SetError(err, kav::kErrNoConfigFile);
    return false;
  }
  if (!m_pParams) m_pParams = new (std::nothrow) float[kRecordEntries]();

  // A file too large to take in is refused like a malformed one.
  kav::params::ParseResult parsed;
  if (!m_pParams || !Parse(text, &parsed) || parsed.file.layout == kav::params::Layout::kNone) {
    kav::SetError(err, kav::kErrPrmFormat);
    return false;
  }
  if (!kav::ParameterLoader::Apply(*this, parsed.file) || !parsed.ok()) {
    // A short or malformed file: what could be read is in place, the rest kept its values, and the
    // load reports the wrong format rather than a half calibration as success.
    kav::SetError(err, kav::kErrPrmFormat);
    return false;
  }

  m_distanceBase = -m_birdBathOffset;
  if (m_pTracker->TckParamSetup(m_pParams) == 0) {
    kav::SetError(err, kav::kErrInitFailed);
    return false;
  }
  if (std::strcmp(serial, m_serialText) != 0) {
    kav::SetError(err, kav::kErrParamsMismatch);
    return false;
  }
  FVECTOR4 sensors{};
  if (m_pTracker->GetEnvironmentVariables(&sensors, nullptr) == 0) {
    kav::SetError(err, kav::kErrEnvironmentRead);
    return false;
  }
  m_airTemperature = sensors.v[0];
  m_airPressure = sensors.v[1];
  return true;
}

namespace kav {

bool ParameterLoader::Apply(CTracker2& t, const params::ParameterFile& file) {
  using namespace params;
  t.m_levelCalLoaded = file.levelCalLoaded() ? 1 : 0;
  CopyText(t.m_prmLabel, sizeof t.m_prmLabel, file.description);
  CopyText(t.m_deviceName, sizeof t.m_deviceName, file.deviceName);
  CopyText(t.m_serialText, sizeof t.m_serialText, file.serialText);

  MapFile(file, t.m_pParams, t.m_calParams);
  t.m_beamOffsetBias[0] = t.m_calParams[calparam::kBeamBiasFirst];
  t.m_beamOffsetBias[1] = t.m_calParams[calparam::kBeamBiasSecond];

  ApplyMotion(t, file);
  ApplyAdm(t, file);
  bool tables = LoadEncoderTable(file.encoderAz, &t.m_encTableAz, &t.m_encCountAz, &t.m_encCapacityAz);
  tables = LoadEncoderTable(file.encoderEl, &t.m_encTableEl, &t.m_encCountEl, &t.m_encCapacityEl) && tables;
  if (file.levelCalLoaded()) {
    tables = LoadLevelTable(file.levelTables[0], &t.m_levelTable1) && tables;
    tables = LoadLevelTable(file.levelTables[1], &t.m_levelTable2) && tables;
  }
  CopyValues(t.m_factoryGeometry, file.factoryGeometry);
  return tables;
}

void ParameterLoader::ApplyMotion(CTracker2& t, const params::ParameterFile& file) {
  using namespace params;
  MotionSettings motion;
  motion.azTolerance = t.m_azTolerance;
  motion.elTolerance = t.m_elTolerance;
  std::copy(std::begin(t.m_softLimits), std::end(t.m_softLimits), motion.softLimits.begin());
  std::copy(std::begin(t.m_softLimits2), std::end(t.m_softLimits2), motion.softLimits2.begin());
  motion.elHomeOffset = t.m_elHomeOffset;
  motion.birdBathDistance = t.m_birdBathDistance;
  motion.expansionCoef = t.m_expansionCoef;
  motion.refTemperature = t.m_refTemperature;
  ApplyMotionSettings(file, &motion);
  t.m_azTolerance = motion.azTolerance;
  t.m_elTolerance = motion.elTolerance;
  std::copy(motion.softLimits.begin(), motion.softLimits.end(), t.m_softLimits);
  std::copy(motion.softLimits2.begin(), motion.softLimits2.end(), t.m_softLimits2);
  t.m_elHomeOffset = motion.elHomeOffset;
  t.m_birdBathDistance = motion.birdBathDistance;
  t.m_expansionCoef = motion.expansionCoef;
  t.m_refTemperature = motion.refTemperature;

}

void ParameterLoader::ApplyAdm(CTracker2& t, const params::ParameterFile& file) {
  params::AdmSettings adm;
  std::memcpy(adm.tables.data(), t.m_admTables, sizeof t.m_admTables);
  adm.driftLimitCold = t.m_admDriftLimitCold;
  adm.driftLimitWarm = t.m_admDriftLimitWarm;
  std::copy(std::begin(t.m_admCross), std::end(t.m_admCross), adm.cross.begin());
  std::copy(std::begin(t.m_admCrossExtra), std::end(t.m_admCrossExtra), adm.crossKept.begin());
  std::copy(std::begin(t.m_admBand), std::end(t.m_admBand), adm.band.begin());
  for (int i = 0; i < 3; ++i) std::copy(t.m_admIntensityCurve[i], t.m_admIntensityCurve[i] + 4, adm.intensityCurve[i].begin());
  std::copy(std::begin(t.m_admDistanceCurve), std::end(t.m_admDistanceCurve), adm.distanceCurve.begin());
  std::copy(std::begin(t.m_admSearchParam), std::end(t.m_admSearchParam), adm.searchParam.begin());
  adm.targetOffset = t.m_admTargetOffset;
  adm.bbRefFactory = t.m_admBBRefFactory;
  adm.thermalRefFactory = t.m_admThermalRefFactory;
  adm.thermalRef = t.m_admThermalRef;
  adm.param = {t.m_admParam[0], t.m_admParam[1]};
  adm.channelLimit = t.m_admChannelLimit;
  adm.warmupHours = t.m_admWarmupHours;
  adm.coldSlope = t.m_admColdSlope;
  adm.warmSlope = t.m_admWarmSlope;

  params::ApplyAdmSettings(file, &adm);

  std::memcpy(t.m_admTables, adm.tables.data(), sizeof t.m_admTables);
  t.m_admDriftLimitCold = adm.driftLimitCold;
  t.m_admDriftLimitWarm = adm.driftLimitWarm;
  std::copy(adm.cross.begin(), adm.cross.end(), t.m_admCross);
  std::copy(adm.crossKept.begin(), adm.crossKept.end(), t.m_admCrossExtra);
  std::copy(adm.band.begin(), adm.band.end(), t.m_admBand);
  for (int i = 0; i < 3; ++i) std::copy(adm.intensityCurve[i].begin(), adm.intensityCurve[i].end(), t.m_admIntensityCurve[i]);
  std::copy(adm.distanceCurve.begin(), adm.distanceCurve.end(), t.m_admDistanceCurve);
  std::copy(adm.searchParam.begin(), adm.searchParam.end(), t.m_admSearchParam);
  t.m_admTargetOffset = adm.targetOffset;
  t.m_admBBRefFactory = adm.bbRefFactory;
  t.m_admThermalRefFactory = adm.thermalRefFactory;
  t.m_admThermalRef = adm.thermalRef;
  t.m_admParam[0] = adm.param[0];
  t.m_admParam[1] = adm.param[1];
  t.m_admChannelLimit = adm.channelLimit;
  t.m_admWarmupHours = adm.warmupHours;
  t.m_admColdSlope = adm.coldSlope;
  t.m_admWarmSlope = adm.warmSlope;
}

// The table is sized to the file's count: a later load with more pairs than the first gets a larger
// table instead of writing past the old one. The old table goes only once the new one exists.
bool ParameterLoader::LoadEncoderTable(const params::EncoderTable& table, float** pairs, std::int32_t* count,
                                       std::int32_t* capacity) {
  if (!table.countRead) return true;
  const auto n = static_cast<std::int32_t>(table.pairs.size());
  if (n > *capacity || !*pairs) {
    float* larger = new (std::nothrow) float[2 * static_cast<std::size_t>(n > 0 ? n : 1)];
    if (!larger) return false;
    delete[] *pairs;
    *pairs = larger;
    *capacity = n;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    (*pairs)[2 * i] = table.pairs[static_cast<std::size_t>(i)].angle;
    (*pairs)[2 * i + 1] = table.pairs[static_cast<std::size_t>(i)].error;
  }
  *count = n;
  return true;
}

bool ParameterLoader::LoadLevelTable(const params::LevelTable& table, LEVEL_TABLE* level) {
  if (!table.complete()) return true;
  const std::int32_t k = table.knotCount;
  if (k > level->capacity || !level->knots) {
    float* knots = new (std::nothrow) float[static_cast<std::size_t>(k) + 3]();
    double* coef = new (std::nothrow) double[4 * static_cast<std::size_t>(k > 0 ? k : 1)]();
    if (!knots || !coef) {
      delete[] knots;
      delete[] coef;
      return false;
    }
    delete[] level->knots;
    delete[] level->coef;
    level->knots = knots;
    level->coef = coef;
    level->capacity = k;
  }
  for (std::int32_t i = 0; i < k; ++i) level->knots[i] = table.abscissae[static_cast<std::size_t>(i)];
  for (int j = 0; j < 3; ++j) level->knots[k + j] = table.trailing[static_cast<std::size_t>(j)].value;
  level->count = k;
  numeric::CubicSplines(level->knots, table.values.data(), k - 1, level->coef);
  return true;
}

}  // namespace kav
