#pragma once
// Plain records that cross the library's interface. Host programs read them by byte position, so
// every size and offset is pinned below; little-endian, natural alignment.

#include <cstddef>
#include <cstdint>

#include "kavtracker/vectors.h"

/// The real-time record (256 bytes): the live copy is written by the monitoring thread every cycle,
/// the published copy is handed out by CTracker2::TrackerMonitoringData(). Angles in degrees, lengths
/// in mm, x, y, z in the tracker frame.
struct REALTIME_INFO {
  std::uint8_t notInPosition;  ///< status bit 1 absent for the debounce count
  std::uint8_t beamLost;       ///< status bit 0 absent for the debounce count
  std::uint8_t distanceError;  ///< latched beam loss, cleared by a distance reset
  std::uint8_t statusBit4;     ///< remote trigger button; published: rising edge only
  std::uint8_t stable;         ///< target still
  std::uint8_t reserved5[3];  ///< reserved
  std::uint32_t timeStamp;  ///< ms, controller sample time
  std::uint8_t status;      ///< controller tracking state
  std::uint8_t reserved13[3];  ///< reserved
  float photoIntensity;  ///< normalised photosensor intensity
  float distance;   ///< mm
  float azimuth;    ///< degrees
  float elevation;  ///< degrees
  float temperature;  ///< deg C
  float pressure;     ///< mmHg
  /// @{
  /// Target position, mm, tracker frame.
  float x, y, z;      // mm, tracker frame
  /// @}
  float speed;        ///< mm/s
  float beamOffsetX;  ///< photosensor beam offset, first axis
  float beamOffsetY;  ///< photosensor beam offset, second axis
  float aux1;  ///< first level (tilt) channel after spline correction
  float aux2;  ///< second level channel (raw on ADM trackers)
  std::uint8_t aux1Flag;  ///< range flag of the spline correction of aux1
  std::uint8_t aux2Flag;  ///< range flag of the spline correction of aux2
  std::uint8_t reserved74[2];  ///< reserved
  float admIntensity;  ///< V, smoothed
  float admSignal2;    ///< V
  float admSignal3;    ///< V
  float admSignal1;    ///< V
  float admValue;      ///< count x 100/65536
  float admDistance;   ///< mm
  std::uint32_t commandMask;  ///< 1 while the ADM compensation is on (CTracker2::OnCommand())
  std::uint8_t admLow;  ///< 1 = smoothed ADM intensity at or below 0.15 V
  std::uint8_t admLowSignal;  ///< same condition as admLow
  std::uint8_t admNoDistance;  ///< 1 = ADM intensity above 0.15 V but no ADM distance
  std::uint8_t resetDone;  ///< 1 after homing, 0 after an ADM search, the record's reference flag after a distance reset
  std::uint8_t envValid;  ///< 1 = the environment sensors delivered in-range values this cycle

  // Bytes 109-249: values of the sample kept for captures and the network packet. Not refreshed in
  // the published record.
  std::uint8_t reserved109[3];  ///< reserved
  float levelRawA;            ///< 112: raw level channel A of the sample
  float levelRawB;            ///< 116: raw level channel B
  std::uint32_t keptWord[2];  ///< 120: sample words at 68 and 108 (capture extra3)
  std::int16_t keptShort;     ///< 128: sample word at 104 (network packet)
  std::uint8_t reserved130[2];  ///< reserved
  std::uint32_t keptWord2;    ///< 132: sample word at 188 (capture extra4, first word)
  std::uint32_t statusBits;   ///< 136: sample status bits (capture extra4, second word)
  float admRawDistance;       ///< 140: ADM raw distance, mm (capture extra4, third word)
  float beamRawX;             ///< 144: raw beam positions
  float beamRawY;             ///< 148
  float photoSignalA;         ///< 152
  float photoSignalB;         ///< 156
  float admIntensityRaw;      ///< 160: counts
  float admAuxRaw;            ///< 164: counts
  double captureChannel[3];   ///< 168: smoothed sample channels at 72, 16 and 20 (capture extra1)
  double captureChannelRaw[3];  ///< 192: the same before smoothing
  double keptValues[4];       ///< 216: sample floats at 40-55 as doubles (capture extra2 = [1..3])
  std::uint8_t reserved248[2];  ///< reserved
  std::uint8_t admRecalNeeded;  ///< 250
};

static_assert(sizeof(REALTIME_INFO) == 256, "REALTIME_INFO size");
static_assert(offsetof(REALTIME_INFO, notInPosition) == 0 && offsetof(REALTIME_INFO, beamLost) == 1 &&
                  offsetof(REALTIME_INFO, distanceError) == 2 && offsetof(REALTIME_INFO, statusBit4) == 3 &&
                  offsetof(REALTIME_INFO, stable) == 4,
              "REALTIME_INFO flags");
static_assert(offsetof(REALTIME_INFO, timeStamp) == 8 && offsetof(REALTIME_INFO, status) == 12 &&
                  offsetof(REALTIME_INFO, photoIntensity) == 16 && offsetof(REALTIME_INFO, distance) == 20 &&
                  offsetof(REALTIME_INFO, azimuth) == 24 && offsetof(REALTIME_INFO, elevation) == 28 &&
                  offsetof(REALTIME_INFO, temperature) == 32 && offsetof(REALTIME_INFO, pressure) == 36 &&
                  offsetof(REALTIME_INFO, x) == 40 && offsetof(REALTIME_INFO, y) == 44 &&
                  offsetof(REALTIME_INFO, z) == 48 && offsetof(REALTIME_INFO, speed) == 52 &&
                  offsetof(REALTIME_INFO, beamOffsetX) == 56 && offsetof(REALTIME_INFO, beamOffsetY) == 60 &&
                  offsetof(REALTIME_INFO, aux1) == 64 && offsetof(REALTIME_INFO, aux2) == 68 &&
                  offsetof(REALTIME_INFO, aux1Flag) == 72 && offsetof(REALTIME_INFO, aux2Flag) == 73,
              "REALTIME_INFO measurement");
static_assert(offsetof(REALTIME_INFO, admIntensity) == 76 && offsetof(REALTIME_INFO, admSignal2) == 80 &&
                  offsetof(REALTIME_INFO, admSignal3) == 84 && offsetof(REALTIME_INFO, admSignal1) == 88 &&
                  offsetof(REALTIME_INFO, admValue) == 92 && offsetof(REALTIME_INFO, admDistance) == 96 &&
                  offsetof(REALTIME_INFO, commandMask) == 100 && offsetof(REALTIME_INFO, admLow) == 104 &&
                  offsetof(REALTIME_INFO, admLowSignal) == 105 && offsetof(REALTIME_INFO, admNoDistance) == 106 &&
                  offsetof(REALTIME_INFO, resetDone) == 107 && offsetof(REALTIME_INFO, envValid) == 108,
              "REALTIME_INFO ADM");
static_assert(offsetof(REALTIME_INFO, keptWord) == 120 && offsetof(REALTIME_INFO, keptShort) == 128 &&
                  offsetof(REALTIME_INFO, keptWord2) == 132 && offsetof(REALTIME_INFO, admRawDistance) == 140 &&
                  offsetof(REALTIME_INFO, captureChannel) == 168 &&
                  offsetof(REALTIME_INFO, captureChannelRaw) == 192 &&
                  offsetof(REALTIME_INFO, keptValues) == 216 && offsetof(REALTIME_INFO, admRecalNeeded) == 250,
              "REALTIME_INFO capture values");

/// One captured record (200 bytes); captures fill caller arrays of them. Units as in REALTIME_INFO.
struct FIFO_RECORD {
  std::uint32_t timeStamp;  ///< controller sample time, ms
  std::uint8_t status;  ///< controller tracking state
  std::uint8_t reserved5[3];  ///< reserved
  float distance;  ///< distance, mm
  float azimuth;  ///< azimuth, degrees
  float elevation;  ///< elevation, degrees
  /// @{
  /// Position, mm, tracker frame.
  float x, y, z;
  /// @}
  /// @{
  /// Level channels, as in REALTIME_INFO.
  float aux1, aux2;
  /// @}
  std::uint8_t aux1Flag;  ///< range flag of aux1
  std::uint8_t aux2Flag;  ///< range flag of aux2
  std::uint8_t distanceError;  ///< 1 = the distance was lost when the record was taken
  std::uint8_t reserved43;  ///< reserved
  float admDistance;  ///< ADM distance, mm
  float admIntensity;  ///< ADM intensity, V
  float admSignal1;  ///< ADM analog channel, V
  float admSignal2;  ///< ADM analog channel, V
  float admSignal3;  ///< ADM analog channel, V
  float admValue;  ///< ADM channel scaled by 100/65536
  float pressure;  ///< air pressure, mmHg
  float temperature;  ///< air temperature, deg C
  std::uint8_t reserved76[4];  ///< reserved
  double extra1[3];  ///< smoothed sample channels (library captures) or raw values (controller captures)
  std::uint8_t reserved104[32];  ///< reserved
  double extra2[3];  ///< further sample values kept for captures
  std::uint32_t extra3[2];  ///< raw sample words kept for captures
  std::uint8_t reserved168[4];  ///< reserved
  std::uint32_t extra4[3];  ///< raw sample word, status bits and ADM raw distance bits
  std::uint8_t reserved184[16];  ///< reserved
};

static_assert(sizeof(FIFO_RECORD) == 200, "FIFO_RECORD size");
static_assert(offsetof(FIFO_RECORD, status) == 4 && offsetof(FIFO_RECORD, distance) == 8 &&
                  offsetof(FIFO_RECORD, azimuth) == 12 && offsetof(FIFO_RECORD, elevation) == 16 &&
                  offsetof(FIFO_RECORD, x) == 20 && offsetof(FIFO_RECORD, aux1) == 32 &&
                  offsetof(FIFO_RECORD, aux2) == 36 && offsetof(FIFO_RECORD, aux1Flag) == 40 &&
                  offsetof(FIFO_RECORD, aux2Flag) == 41 && offsetof(FIFO_RECORD, distanceError) == 42,
              "FIFO_RECORD measurement");
static_assert(offsetof(FIFO_RECORD, admDistance) == 44 && offsetof(FIFO_RECORD, admIntensity) == 48 &&
                  offsetof(FIFO_RECORD, admSignal1) == 52 && offsetof(FIFO_RECORD, admSignal2) == 56 &&
                  offsetof(FIFO_RECORD, admSignal3) == 60 && offsetof(FIFO_RECORD, admValue) == 64 &&
                  offsetof(FIFO_RECORD, pressure) == 68 && offsetof(FIFO_RECORD, temperature) == 72 &&
                  offsetof(FIFO_RECORD, extra1) == 80 && offsetof(FIFO_RECORD, extra2) == 136 &&
                  offsetof(FIFO_RECORD, extra3) == 160 && offsetof(FIFO_RECORD, extra4) == 172,
              "FIFO_RECORD ADM and extras");

/// Progress of a capture (CTracker2::TrackerFIFOinformation()).
struct FIFO_INFO {
  std::uint32_t stored;  ///< records the controller has stored
  std::uint32_t received;  ///< records received so far
};
static_assert(sizeof(FIFO_INFO) == 8 && offsetof(FIFO_INFO, received) == 4, "FIFO_INFO");

/// One latched measurement (64 bytes), taken on a trigger (CTracker2::TrackerGetLatchedData()).
struct LATCHED_DATA {
  std::uint8_t reserved0[4];  ///< reserved
  std::uint32_t timeStamp;  ///< controller sample time, ms
  /// @{
  /// Position, mm, tracker frame.
  double x, y, z;
  /// @}
  double beamOffsetRaw;  ///< raw beam offset
  double elevationRaw;  ///< raw elevation, degrees
  double azimuthRaw;  ///< raw azimuth, degrees
  float distance;  ///< distance, mm
  std::uint8_t status;  ///< controller tracking state
  std::uint8_t reserved61[3];  ///< reserved
};
static_assert(sizeof(LATCHED_DATA) == 64, "LATCHED_DATA size");
static_assert(offsetof(LATCHED_DATA, timeStamp) == 4 && offsetof(LATCHED_DATA, x) == 8 &&
                  offsetof(LATCHED_DATA, y) == 16 && offsetof(LATCHED_DATA, z) == 24 &&
                  offsetof(LATCHED_DATA, beamOffsetRaw) == 32 && offsetof(LATCHED_DATA, elevationRaw) == 40 &&
                  offsetof(LATCHED_DATA, azimuthRaw) == 48 && offsetof(LATCHED_DATA, distance) == 56 &&
                  offsetof(LATCHED_DATA, status) == 60,
              "LATCHED_DATA offsets");

/// Current position as the network server sends it (56 bytes).
struct ETHER_DATA {
  /// @{
  /// Position, mm, in the user frame set by CTracker2::UpdateRotationMatrix().
  double x, y, z;
  /// @}
  double value[3];  ///< further values, 0
  std::uint8_t unused48;  ///< not used
  std::uint8_t zero49;  ///< always 0
  std::uint8_t flags;  ///< bit 0 beam-break latch, bit 1 notInPosition, bit 2 beamLost
  std::uint8_t unused51;  ///< not used
  float photoIntensity;  ///< normalised photosensor intensity
};
static_assert(sizeof(ETHER_DATA) == 56, "ETHER_DATA size");
static_assert(offsetof(ETHER_DATA, y) == 8 && offsetof(ETHER_DATA, z) == 16 && offsetof(ETHER_DATA, value) == 24 &&
                  offsetof(ETHER_DATA, zero49) == 49 && offsetof(ETHER_DATA, flags) == 50 &&
                  offsetof(ETHER_DATA, photoIntensity) == 52,
              "ETHER_DATA offsets");

/// Distance reset point in Cartesian form (16 bytes). Several operations reuse x, y, z for azimuth,
/// elevation (degrees) and distance (mm); each says so.
struct RESET_CARTESIAN {
  /// @{
  /// Position, mm, tracker frame.
  float x, y, z;
  /// @}
  bool reference;  ///< reference flag, published as REALTIME_INFO::resetDone after a reset
};
/// Distance reset point in polar form (16 bytes).
struct RESET_ANGULAR {
  float distance;  ///< distance, mm
  float azimuth;  ///< azimuth relative to home, degrees
  float elevation;  ///< elevation relative to home, degrees
  bool reference;  ///< reference flag, published as REALTIME_INFO::resetDone after a reset
};
static_assert(sizeof(RESET_CARTESIAN) == 16 && offsetof(RESET_CARTESIAN, reference) == 12, "RESET_CARTESIAN");
static_assert(sizeof(RESET_ANGULAR) == 16 && offsetof(RESET_ANGULAR, azimuth) == 4 &&
                  offsetof(RESET_ANGULAR, elevation) == 8 && offsetof(RESET_ANGULAR, reference) == 12,
              "RESET_ANGULAR");

/// Target of the direct jog (12 bytes).
struct TARGET {
  bool absolute;  ///< true: angles relative to home; false: offsets from the current position
  float azimuth;  ///< degrees
  float elevation;  ///< degrees
};
/// Target of the incremental jogs of azimuth and elevation (12 bytes).
struct TARGET_EXTENDED {
  bool absolute;  ///< true: angles relative to home; false: offsets from the current position
  bool wait;  ///< true: the run ends when the servo is in position
  float azimuth;  ///< degrees
  float elevation;  ///< degrees
};
/// Target of the incremental jog of both axis pairs (20 bytes).
struct TARGET_EX {
  bool absolute;  ///< true: angles relative to home; false: offsets from the current position
  bool wait;  ///< true: the run ends when the servo is in position
  float azimuth;  ///< degrees
  float elevation;  ///< degrees
  float azimuth2;  ///< second azimuth axis, degrees
  float elevation2;  ///< second elevation axis, degrees
};
/// Target of the jog towards a Cartesian point (24 bytes).
struct TARGET_Cartesian {
  bool wait;  ///< true: the run ends when the servo is in position
  /// @{
  /// Point to aim at, mm, tracker frame.
  float x, y, z;
  /// @}
  float azimuth2;  ///< second azimuth axis, degrees
  float elevation2;  ///< second elevation axis, degrees
};
/// Target of the jog towards a point in polar form (24 bytes).
struct TARGET_Polar {
  bool wait;  ///< true: the run ends when the servo is in position
  float azimuth;  ///< relative to home, degrees
  float elevation;  ///< relative to home, degrees
  float distance;  ///< mm
  float azimuth2;  ///< second azimuth axis, degrees
  float elevation2;  ///< second elevation axis, degrees
};
static_assert(sizeof(TARGET) == 12 && offsetof(TARGET, azimuth) == 4 && offsetof(TARGET, elevation) == 8, "TARGET");
static_assert(sizeof(TARGET_EXTENDED) == 12 && offsetof(TARGET_EXTENDED, wait) == 1 &&
                  offsetof(TARGET_EXTENDED, azimuth) == 4 && offsetof(TARGET_EXTENDED, elevation) == 8,
              "TARGET_EXTENDED");
static_assert(sizeof(TARGET_EX) == 20 && offsetof(TARGET_EX, azimuth) == 4 && offsetof(TARGET_EX, azimuth2) == 12 &&
                  offsetof(TARGET_EX, elevation2) == 16,
              "TARGET_EX");
static_assert(sizeof(TARGET_Cartesian) == 24 && offsetof(TARGET_Cartesian, x) == 4 &&
                  offsetof(TARGET_Cartesian, z) == 12 && offsetof(TARGET_Cartesian, elevation2) == 20,
              "TARGET_Cartesian");
static_assert(sizeof(TARGET_Polar) == 24 && offsetof(TARGET_Polar, distance) == 12 &&
                  offsetof(TARGET_Polar, elevation2) == 20,
              "TARGET_Polar");
