#pragma once
// Mapping of the parameter file's staging array A[0..134] into the 125-entry parameter record R
// that the controller receives and into the 24-entry geometric model K (m_calParams).
//
// Only the entries that the mapping names are written; the others keep their content. Record
// entries 99 to 106 hold 32-bit integers (the float values truncated toward zero), stored bit for
// bit in the float slots: read and write them with RecordInteger / SetRecordInteger.

#include <array>
#include <cstdint>

#include "params/parameter_file.h"

namespace kav::params {

inline constexpr int kRecordSize = 125;
inline constexpr int kCalParamSize = 24;
inline constexpr double kDegToRad = 0.01745329251994;

// Record entries with a fixed meaning inside the library.
namespace record {
// Home position, in controller axis order (elevation, azimuth, third, fourth axis). The first two
// are also the zero offsets that the angles are measured from, so that a move to the home position
// (plus the nest's elevation offset) reads back as the home-relative angles (m_elHomeOffset, 0).
inline constexpr int kHomeElevation = 78;       // = -A[63], the elevation zero offset (degrees)
inline constexpr int kHomeAzimuth = 79;         // = -A[62], the azimuth zero offset (degrees)
inline constexpr int kHomeThird = 80;           // = -A[82]
inline constexpr int kHomeFourth = 81;          // = -A[81]
inline constexpr int kIntensityThreshold = 87;  // photosensor intensity threshold
inline constexpr int kPhotoReferenceA = 93;     // photosensor reference levels
inline constexpr int kPhotoReferenceB = 95;
inline constexpr int kItem17 = 98;
inline constexpr int kFirstInteger = 99;
inline constexpr int kLastInteger = 106;
inline constexpr int kBeamScaleFirst = 108;  // beam-position scales of the two axes
inline constexpr int kBeamScaleSecond = 110;
}  // namespace record

// Entries of the geometric model with a fixed meaning.
namespace calparam {
inline constexpr int kLevelOffsetA = 0;
inline constexpr int kLevelOffsetB = 1;
inline constexpr int kTvDistance = 2;      // mm (item 9, number 1)
inline constexpr int kSquareness = 3;      // rad (item 11)
inline constexpr int kTAxisOffset = 4;     // mm (item 14, number 5)
inline constexpr int kZAxisOffset = 5;     // mm (item 14, number 6)
inline constexpr int kTBeamDeviation = 6;  // rad (item 14, number 8)
inline constexpr int kBeamBiasFirst = 7;   // m_beamOffsetBias
inline constexpr int kBeamBiasSecond = 8;
inline constexpr int kOffsetTolerance = 11;         // mm: the two axis offsets of a verification
inline constexpr int kBeamDeviationTolerance = 12;  // degrees: the two beam deviations
inline constexpr int kSquarenessTolerance = 13;     // degrees
inline constexpr int kBirdBathOffset = 14;          // mm (item 14, number 1)
inline constexpr int kFirstEncoderTerm = 15;        // item 18 fills 15 to 20
inline constexpr int kTvDistanceTolerance = 21;     // mm
inline constexpr int kRepeatabilityTolerance = 22;  // rad: two-face repeatability of a verification
inline constexpr int kZBeamDeviation = 23;          // rad (item 14, number 10)
}  // namespace calparam

// The full mapping from the staging array (SetupDataStructure). Writes every named entry; R[98]
// (item 17) and K[15..20] (item 18) do not come from the staging array and are not touched.
void MapStaging(const float A[kStagingSize], float R[kRecordSize], float K[kCalParamSize]);

// The load's mapping of a parsed file: the staging mapping for the values that were read (an entry
// whose sources were not all read keeps its content), then R[98] from item 17 and K[15..20] from
// item 18 when read.
void MapFile(const ParameterFile& file, float R[kRecordSize], float K[kCalParamSize]);

// The staging values as plain floats (0 where not read).
std::array<float, kStagingSize> StagingValues(const ParameterFile& file);

// Float value truncated toward zero, as the integer entries hold it. Values beyond the int32 range
// saturate and NaN gives 0 (a plain conversion would be undefined there).
std::int32_t TruncateToInt32(float value);
bool IsIntegerEntry(int index);
std::int32_t RecordInteger(const float R[kRecordSize], int index);
void SetRecordInteger(float R[kRecordSize], int index, std::int32_t value);

// The four home values of a record, in controller axis order.
std::array<float, 4> HomePosition(const float R[kRecordSize]);

}  // namespace kav::params
