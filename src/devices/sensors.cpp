// Value models of the sensors: a reading is the raw count converted to float times its factor.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "kavtracker/devices.h"
#include "out_param.h"

using kav::devices::Load;
using kav::devices::Store;
using kav::devices::ToLong32;

namespace {

// Converting the count to float loses exactness past 2^24: a raw 16777217 becomes 16777216 before
// the factor is applied.
float Scaled(std::int32_t raw, float factor) { return static_cast<float>(raw) * factor; }

// Works for any vector pair whose member v is a built-in array; each result element is the raw
// element scaled by the factor at the same index.
template <typename FloatVector, typename LongVector>
FloatVector ScaledPerComponent(const LongVector& raw, const FloatVector& factor) {
  // Caught at compile time, so a mismatched pair cannot index past the shorter array.
  static_assert(std::extent_v<decltype(LongVector::v)> == std::extent_v<decltype(FloatVector::v)>,
                "raw and factor differ in size");
  // The loop below writes every element before the result is returned.
  FloatVector result;
  for (std::size_t i = 0; i < std::size(raw.v); ++i) {
    result.v[i] = Scaled(raw.v[i], factor.v[i]);
  }
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ENCODER

ENCODER::ENCODER() : m_rawReading(0), m_encoderLines(0), m_subdivision(0), m_engScale(1.0f), m_error(0), m_index(0) {}

// Delegation first sets every field to its default, then the scale becomes degrees per count: 1000
// lines with subdivision 4 give 4000 counts and 360/4000 = 0.09. A zero product keeps the default
// scale 1.0; a negative one gives a negative scale.
ENCODER::ENCODER(long lines, long subdivision) : ENCODER() {
  m_encoderLines = ToLong32(lines);
  m_subdivision = ToLong32(subdivision);
  // The product of two 32-bit counts needs 64 bits.
  const std::int64_t countsPerTurn = static_cast<std::int64_t>(m_encoderLines) * m_subdivision;
  if (countsPerTurn != 0) {
    // The quotient is computed in double and narrowed to float once.
    m_engScale = static_cast<float>(360.0 / static_cast<double>(countsPerTurn));
  }
}

// Lines and subdivision stay 0, so the scale is not tied to them.
ENCODER::ENCODER(const float& scale) : ENCODER() { m_engScale = scale; }

ENCODER::ENCODER(const ENCODER& other) = default;
ENCODER& ENCODER::operator=(const ENCODER& other) = default;
ENCODER::~ENCODER() = default;

int ENCODER::ObjectID(OBJECT_VERSIONINFO* /*info*/) { return 1; }

int ENCODER::SetRawReading(long raw) {
  m_rawReading = ToLong32(raw);
  return 1;
}

// Raw count times scale: 1000 counts at 0.09 give 90 degrees; a null pointer gives 0.
int ENCODER::Reading(float* degrees) { return Store(degrees, Scaled(m_rawReading, m_engScale)); }

// Only the raw count is zeroed; scale, error and index stay.
int ENCODER::Clear() {
  m_rawReading = 0;
  return 1;
}

int ENCODER::EngScale(float* scale) { return Store(scale, m_engScale); }

// Replaces the scale directly; lines and subdivision are neither consulted nor changed.
int ENCODER::SetEngScale(float scale) {
  m_engScale = scale;
  return 1;
}

int ENCODER::EncoderLines(long* lines) { return Store(lines, m_encoderLines); }

// Does not recompute m_engScale, so Reading keeps using the old scale until SetEngScale is called;
// the same holds for SetEncoderSubdivision.
int ENCODER::SetEncoderLines(const long& lines) {
  m_encoderLines = ToLong32(lines);
  return 1;
}

int ENCODER::EncoderSubdivision(long* subdivision) { return Store(subdivision, m_subdivision); }

int ENCODER::SetEncoderSubdivision(const long& subdivision) {
  m_subdivision = ToLong32(subdivision);
  return 1;
}

int ENCODER::GetError(int* error) { return Store(error, m_error); }

int ENCODER::SetError(int error) {
  m_error = error;
  return 1;
}

int ENCODER::GetIndex(int* index) { return Store(index, m_index); }

int ENCODER::SetIndex(int index) {
  m_index = index;
  return 1;
}

int ENCODER::ParamReceiptAckldg() { return 1; }

// ---------------------------------------------------------------------------------------------
// ABSLASER

ABSLASER::ABSLASER() : m_rawReading(0), m_factor(1.0f), m_error(0) {}
ABSLASER::ABSLASER(const ABSLASER& other) = default;
ABSLASER& ABSLASER::operator=(const ABSLASER& other) = default;
ABSLASER::~ABSLASER() = default;

int ABSLASER::ObjectID(OBJECT_VERSIONINFO* /*info*/) { return 1; }

int ABSLASER::RawReading(long* raw) { return Store(raw, m_rawReading); }

// Reports success without touching the raw reading, factor or error.
int ABSLASER::Reset() { return 1; }

// Raw count times m_factor; with the default factor 1.0 the distance equals the raw count.
int ABSLASER::Reading(float* distance) { return Store(distance, Scaled(m_rawReading, m_factor)); }

// The three extra floats are ignored; the result is that of the one-argument overload.
int ABSLASER::Reading(float* distance, float /*a*/, float /*b*/, float /*c*/) { return Reading(distance); }

int ABSLASER::SetReading(long raw) {
  m_rawReading = ToLong32(raw);
  return 1;
}

int ABSLASER::GetError(int* error) { return Store(error, m_error); }

int ABSLASER::SetError(int error) {
  m_error = error;
  return 1;
}

int ABSLASER::Factor(float* factor) { return Store(factor, m_factor); }

int ABSLASER::SetFactor(float factor) {
  m_factor = factor;
  return 1;
}

int ABSLASER::ParamReceiptAckldg() { return 1; }

// ---------------------------------------------------------------------------------------------
// ROLLDETECTOR

ROLLDETECTOR::ROLLDETECTOR() : m_reserved(0), m_rawAngle(0), m_intensity(0), m_factor1(1.0f), m_factor2(1.0f) {}
ROLLDETECTOR::ROLLDETECTOR(const ROLLDETECTOR& other) = default;
ROLLDETECTOR& ROLLDETECTOR::operator=(const ROLLDETECTOR& other) = default;
ROLLDETECTOR::~ROLLDETECTOR() = default;

int ROLLDETECTOR::ObjectID(OBJECT_VERSIONINFO* /*info*/) { return 1; }

// Only m_factor1 scales the angle; m_factor2 is stored and reported but takes no part in this
// reading.
int ROLLDETECTOR::Reading(float* angle) { return Store(angle, Scaled(m_rawAngle, m_factor1)); }

// Sets angle and intensity together; SetIntensity changes the intensity alone.
int ROLLDETECTOR::SetReading(long rawAngle, long intensity) {
  m_rawAngle = ToLong32(rawAngle);
  m_intensity = ToLong32(intensity);
  return 1;
}

int ROLLDETECTOR::SetIntensity(long intensity) {
  m_intensity = ToLong32(intensity);
  return 1;
}

int ROLLDETECTOR::Intensity(long* intensity) { return Store(intensity, m_intensity); }

int ROLLDETECTOR::RawAngle(long* rawAngle) { return Store(rawAngle, m_rawAngle); }

// Both pointers are checked before either is written, so a null one leaves both untouched and
// gives 0.
int ROLLDETECTOR::Factor(float* factor1, float* factor2) {
  if (factor1 == nullptr || factor2 == nullptr) {
    return 0;
  }
  *factor1 = m_factor1;
  *factor2 = m_factor2;
  return 1;
}

int ROLLDETECTOR::SetFactor(float factor1, float factor2) {
  m_factor1 = factor1;
  m_factor2 = factor2;
  return 1;
}

int ROLLDETECTOR::ParamReceiptAckldg() { return 1; }

// ---------------------------------------------------------------------------------------------
// TILTSENSOR

TILTSENSOR::TILTSENSOR() : m_rawReading{{0, 0}}, m_factor{{1.0f, 1.0f}} {}
TILTSENSOR::TILTSENSOR(const TILTSENSOR& other) = default;
TILTSENSOR& TILTSENSOR::operator=(const TILTSENSOR& other) = default;
TILTSENSOR::~TILTSENSOR() = default;

int TILTSENSOR::ObjectID(OBJECT_VERSIONINFO* /*info*/) { return 1; }

// Component-wise: raw {100, -50} with factors {0.01, 0.02} gives {1.0, -1.0}; a null pointer gives
// 0.
int TILTSENSOR::Reading(FVECTOR2* tilt) { return Store(tilt, ScaledPerComponent(m_rawReading, m_factor)); }

// Copies the whole vector in one assignment; a null pointer leaves the previous reading and gives
// 0.
int TILTSENSOR::SetReading(LVECTOR2* raw) { return Load(&m_rawReading, raw); }

int TILTSENSOR::Factor(FVECTOR2* factor) { return Store(factor, m_factor); }

// Same rule as SetReading: the factors change only when a vector is supplied.
int TILTSENSOR::SetFactor(FVECTOR2* factor) { return Load(&m_factor, factor); }

int TILTSENSOR::ParamReceiptAckldg() { return 1; }

// ---------------------------------------------------------------------------------------------
// PHOTOSENSOR

PHOTOSENSOR::PHOTOSENSOR()
    : m_rawReading{{0, 0, 0, 0}}, m_factor{{1.0f, 1.0f, 1.0f, 1.0f}}, m_setpoint{{0.0f, 0.0f}}, m_threshold(0.0f) {}
PHOTOSENSOR::PHOTOSENSOR(const PHOTOSENSOR& other) = default;
PHOTOSENSOR& PHOTOSENSOR::operator=(const PHOTOSENSOR& other) = default;
PHOTOSENSOR::~PHOTOSENSOR() = default;

int PHOTOSENSOR::ObjectID(OBJECT_VERSIONINFO* /*info*/) { return 1; }

// Four components scaled as the tilt reading is, each by its own factor.
int PHOTOSENSOR::Photoreading(FVECTOR4* reading) { return Store(reading, ScaledPerComponent(m_rawReading, m_factor)); }

int PHOTOSENSOR::SetPhotoreading(LVECTOR4* raw) { return Load(&m_rawReading, raw); }

int PHOTOSENSOR::PhotoFactor(FVECTOR4* factor) { return Store(factor, m_factor); }

int PHOTOSENSOR::SetPhotoFactor(FVECTOR4* factor) { return Load(&m_factor, factor); }

int PHOTOSENSOR::PhotoSetpt(FVECTOR2* setpoint) { return Store(setpoint, m_setpoint); }

// Taken by reference, so there is no null case and the call always succeeds.
int PHOTOSENSOR::ChgPhotoSetpt(const FVECTOR2& setpoint) {
  m_setpoint = setpoint;
  return 1;
}

int PHOTOSENSOR::PhotoThreshold(float* threshold) { return Store(threshold, m_threshold); }

// Stored as given; Photoreading does not use it.
int PHOTOSENSOR::ChgPhotoThreshold(const float& threshold) {
  m_threshold = threshold;
  return 1;
}
