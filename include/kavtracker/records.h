#pragma once
// Plain records that cross the library's interface. Host programs read them by byte position, so
// every size and offset is pinned below; little-endian, natural alignment.

#include <cstddef>
#include <cstdint>

#include "kavtracker/vectors.h"

// The real-time record: the live copy is written by the monitoring thread every cycle, the published
// copy is handed out by TrackerMonitoringData.
struct REALTIME_INFO {
  std::uint8_t notInPosition;  // status bit 1 absent for the debounce count
  std::uint8_t beamLost;       // status bit 0 absent for the debounce count
  std::uint8_t distanceError;  // latched beam loss, cleared by a distance reset
  std::uint8_t statusBit4;     // remote trigger button; published: rising edge only
  std::uint8_t stable;         // target still
  std::uint8_t reserved5[3];
  std::uint32_t timeStamp;  // ms, controller sample time
  std::uint8_t status;      // controller tracking state
  std::uint8_t reserved13[3];
  float photoIntensity;
  float distance;   // mm
  float azimuth;    // degrees
  float elevation;  // degrees
  float temperature;  // deg C
  float pressure;     // mmHg
  float x, y, z;      // mm, tracker frame
  float speed;        // mm/s
  float beamOffsetX;
  float beamOffsetY;
  float aux1;
  float aux2;
  std::uint8_t aux1Flag;
  std::uint8_t aux2Flag;
  std::uint8_t reserved74[2];
  float admIntensity;  // V, smoothed
  float admSignal2;    // V
  float admSignal3;    // V
  float admSignal1;    // V
  float admValue;      // count x 100/65536
  float admDistance;   // mm
  std::uint32_t commandMask;
  std::uint8_t admLow;
  std::uint8_t admLowSignal;
  std::uint8_t admNoDistance;
  std::uint8_t resetDone;
  std::uint8_t envValid;

  // Bytes 109-249: values of the sample kept for captures and the network packet. Not refreshed in
  // the published record.
  std::uint8_t reserved109[3];
  float levelRawA;            // 112: raw level channel A of the sample
  float levelRawB;            // 116: raw level channel B
  std::uint32_t keptWord[2];  // 120: sample words at 68 and 108 (capture extra3)
  std::int16_t keptShort;     // 128: sample word at 104 (network packet)
  std::uint8_t reserved130[2];
  std::uint32_t keptWord2;    // 132: sample word at 188 (capture extra4, first word)
  std::uint32_t statusBits;   // 136: sample status bits (capture extra4, second word)
  float admRawDistance;       // 140: ADM raw distance, mm (capture extra4, third word)
  float beamRawX;             // 144: raw beam positions
  float beamRawY;             // 148
  float photoSignalA;         // 152
  float photoSignalB;         // 156
  float admIntensityRaw;      // 160: counts
  float admAuxRaw;            // 164: counts
  double captureChannel[3];   // 168: smoothed sample channels at 72, 16 and 20 (capture extra1)
  double captureChannelRaw[3];  // 192: the same before smoothing
  double keptValues[4];       // 216: sample floats at 40-55 as doubles (capture extra2 = [1..3])
  std::uint8_t reserved248[2];
  std::uint8_t admRecalNeeded;  // 250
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

// One captured record; an array of them is filled at 200 bytes a record.
struct FIFO_RECORD {
  std::uint32_t timeStamp;
  std::uint8_t status;
  std::uint8_t reserved5[3];
  float distance;
  float azimuth;
  float elevation;
  float x, y, z;
  float aux1, aux2;
  std::uint8_t aux1Flag;
  std::uint8_t aux2Flag;
  std::uint8_t distanceError;
  std::uint8_t reserved43;
  float admDistance;
  float admIntensity;
  float admSignal1;
  float admSignal2;
  float admSignal3;
  float admValue;
  float pressure;
  float temperature;
  std::uint8_t reserved76[4];
  double extra1[3];
  std::uint8_t reserved104[32];
  double extra2[3];
  std::uint32_t extra3[2];
  std::uint8_t reserved168[4];
  std::uint32_t extra4[3];
  std::uint8_t reserved184[16];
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

// Progress of a capture.
struct FIFO_INFO {
  std::uint32_t stored;
  std::uint32_t received;
};
static_assert(sizeof(FIFO_INFO) == 8 && offsetof(FIFO_INFO, received) == 4, "FIFO_INFO");

// One latched measurement.
struct LATCHED_DATA {
  std::uint8_t reserved0[4];
  std::uint32_t timeStamp;
  double x, y, z;
  double beamOffsetRaw;
  double elevationRaw;
  double azimuthRaw;
  float distance;
  std::uint8_t status;
  std::uint8_t reserved61[3];
};
static_assert(sizeof(LATCHED_DATA) == 64, "LATCHED_DATA size");
static_assert(offsetof(LATCHED_DATA, timeStamp) == 4 && offsetof(LATCHED_DATA, x) == 8 &&
                  offsetof(LATCHED_DATA, y) == 16 && offsetof(LATCHED_DATA, z) == 24 &&
                  offsetof(LATCHED_DATA, beamOffsetRaw) == 32 && offsetof(LATCHED_DATA, elevationRaw) == 40 &&
                  offsetof(LATCHED_DATA, azimuthRaw) == 48 && offsetof(LATCHED_DATA, distance) == 56 &&
                  offsetof(LATCHED_DATA, status) == 60,
              "LATCHED_DATA offsets");

// Current position as the network server knows it.
struct ETHER_DATA {
  double x, y, z;
  double value[3];
  std::uint8_t unused48;
  std::uint8_t zero49;
  std::uint8_t flags;  // bit 0 beam-break latch, bit 1 notInPosition, bit 2 beamLost
  std::uint8_t unused51;
  float photoIntensity;
};
static_assert(sizeof(ETHER_DATA) == 56, "ETHER_DATA size");
static_assert(offsetof(ETHER_DATA, y) == 8 && offsetof(ETHER_DATA, z) == 16 && offsetof(ETHER_DATA, value) == 24 &&
                  offsetof(ETHER_DATA, zero49) == 49 && offsetof(ETHER_DATA, flags) == 50 &&
                  offsetof(ETHER_DATA, photoIntensity) == 52,
              "ETHER_DATA offsets");

// Distance reset records. Several operations reuse x, y, z for azimuth, elevation and distance.
struct RESET_CARTESIAN {
  float x, y, z;
  bool reference;
};
struct RESET_ANGULAR {
  float distance;
  float azimuth;
  float elevation;
  bool reference;
};
static_assert(sizeof(RESET_CARTESIAN) == 16 && offsetof(RESET_CARTESIAN, reference) == 12, "RESET_CARTESIAN");
static_assert(sizeof(RESET_ANGULAR) == 16 && offsetof(RESET_ANGULAR, azimuth) == 4 &&
                  offsetof(RESET_ANGULAR, elevation) == 8 && offsetof(RESET_ANGULAR, reference) == 12,
              "RESET_ANGULAR");

// Jog targets; angles in degrees, lengths in mm.
struct TARGET {
  bool absolute;
  float azimuth;
  float elevation;
};
struct TARGET_EXTENDED {
  bool absolute;
  bool wait;
  float azimuth;
  float elevation;
};
struct TARGET_EX {
  bool absolute;
  bool wait;
  float azimuth;
  float elevation;
  float azimuth2;
  float elevation2;
};
struct TARGET_Cartesian {
  bool wait;
  float x, y, z;
  float azimuth2;
  float elevation2;
};
struct TARGET_Polar {
  bool wait;
  float azimuth;
  float elevation;
  float distance;
  float azimuth2;
  float elevation2;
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
