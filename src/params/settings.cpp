/*
 * Copies the values of a parsed parameter file into the motion and ADM settings, converting each
 * value to its field's type. Every copy goes through Set or SetSubstituted, which skip values that
 * were not read, so those fields keep their contents. Four ADM values also take a default when
 * their magnitude is negligible.
 */
#include "params/settings.h"

#include <cmath>

namespace kav::params {
namespace {

template <typename T>
void Set(const Value& source, T* field) {
  // The cast turns the parsed value into the field's type, for example double in MotionSettings.
  if (source.read) *field = static_cast<T>(source.value);
}

void SetSubstituted(const Value& source, float fallback, float* field) {
  if (source.read) *field = SubstituteIfNotSet(source.value, fallback);
}

}  // namespace

float SubstituteIfNotSet(float value, float fallback) {
  // Example: 0 and -1e-21 yield the fallback, while 1e-19 stays; a NaN fails the comparison and is
  // returned as it is.
  return std::fabs(value) <= kNotSetMagnitude ? fallback : value;
}

void ApplyMotionSettings(const ParameterFile& file, MotionSettings* settings) {
  const auto& A = file.staging;
  Set(A[66], &settings->azTolerance);
  Set(A[67], &settings->elTolerance);
  for (std::size_t i = 0; i < 4; ++i) {
    Set(A[85 + i], &settings->softLimits[i]);
    Set(A[89 + i], &settings->softLimits2[i]);
  }
  Set(A[121], &settings->elHomeOffset);
  Set(A[122], &settings->birdBathDistance);
  Set(A[126], &settings->expansionCoef);
  Set(A[127], &settings->refTemperature);
}

void ApplyAdmSettings(const ParameterFile& file, AdmSettings* s) {
  // Entries 18 and 19 land raw in tables and also, substituted, in the two drift limits below.
  for (std::size_t i = 0; i < s->tables.size(); ++i) Set(file.admTables[i], &s->tables[i]);
  SetSubstituted(file.admTables[18], kDefaultAdmDriftLimitCold, &s->driftLimitCold);
  SetSubstituted(file.admTables[19], kDefaultAdmDriftLimitWarm, &s->driftLimitWarm);
  for (std::size_t i = 0; i < 3; ++i) {
    Set(file.admCross[i], &s->cross[i]);
    Set(file.admCross[3 + i], &s->crossKept[i]);
  }
  Set(file.admBand[0], &s->band[0]);
  Set(file.admBand[1], &s->band[1]);
  for (std::size_t row = 0; row < 3; ++row) {
    // The twelve entries fill the curve row by row, so entries 4 to 7 form row 1.
    for (std::size_t i = 0; i < 4; ++i) Set(file.admIntensityCurve[row * 4 + i], &s->intensityCurve[row][i]);
  }
  for (std::size_t i = 0; i < 4; ++i) Set(file.admDistanceCurve[i], &s->distanceCurve[i]);
  // Item 33 lists the azimuth offset (entry 1) before the elevation offset (entry 0).
  Set(file.admSearch[0], &s->searchParam[1]);
  Set(file.admSearch[1], &s->searchParam[0]);
  Set(file.admSearch[2], &s->targetOffset);
  Set(file.admReference[0], &s->bbRefFactory);
  Set(file.admReference[1], &s->thermalRefFactory);
  // The same read value goes to both the factory and the working thermal reference.
  Set(file.admReference[1], &s->thermalRef);
  // Entries 2 and 3 fill param in reverse order.
  Set(file.admReference[2], &s->param[1]);
  Set(file.admReference[3], &s->param[0]);
  SetSubstituted(file.admThermal[0], kDefaultAdmChannelLimit, &s->channelLimit);
  SetSubstituted(file.admThermal[1], kDefaultAdmWarmupHours, &s->warmupHours);
  Set(file.admThermal[2], &s->coldSlope);
  Set(file.admThermal[3], &s->warmSlope);
}

}  // namespace kav::params
