#pragma once
// Constants of the real-time measurement.

#include <cstdint>

namespace kav::realtime {

constexpr double kDegToRad = 0.01745329251994;
constexpr double kRadToDeg = 57.29577951308;
constexpr double kHalfPi = 1.570796326795;

// Parameter record entries read by the calculation.
constexpr int kParamElZero = 78;  // elevation zero offset = home elevation, degrees
constexpr int kParamAzZero = 79;  // azimuth zero offset = home azimuth, degrees
constexpr int kParamHome2El = 80;  // home of the second elevation axis
constexpr int kParamHome2Az = 81;  // home of the second azimuth axis
constexpr int kParamIntensityThreshold = 87;  // photosensor intensity below which there is no beam
constexpr int kParamPhotoRef93 = 93;
constexpr int kParamPhotoRef95 = 95;
constexpr int kParamBeamScaleX = 108;
constexpr int kParamBeamScaleY = 110;

// Consecutive samples a status bit must persist before it counts.
constexpr std::int32_t kDebounceAdm = 1;
constexpr std::int32_t kDebounceNoAdm = 15;

constexpr double kVoltsPerCount = 7.62939453125e-05;       // 5 / 65536
constexpr double kAdmValuePerCount = 0.00152587890625;     // 100 / 65536
constexpr float kAdmMinIntensity = 0.15f;                  // V

constexpr double kMaxDistance = 100000.0;   // mm
constexpr double kMinModelDistance = 10.0;  // mm: no geometric model this close
constexpr double kMaxBeamOffset = 2.0;      // beam-offset correction only within this

constexpr std::int32_t kSpeedIntervalMs = 50;
constexpr double kSpeedWeight = 0.25;
constexpr double kStillSpeed = 5.0;    // mm/s
constexpr double kMovingSpeed = 10.0;  // mm/s: no smoothing from here on

constexpr float kMinTemperature = 5.0f;
constexpr float kMaxTemperature = 45.0f;
constexpr float kMinPressure = 580.0f;
constexpr float kMaxPressure = 800.0f;
constexpr float kStandardTemperature = 20.0f;
constexpr float kStandardPressure = 760.0f;

// Status lamp.
constexpr std::int16_t kLampReady = 1;
constexpr std::int16_t kLampFault = 2;
constexpr std::int16_t kLampMeasuring = 3;
constexpr std::int16_t kLampPending = 4;

}  // namespace kav::realtime
