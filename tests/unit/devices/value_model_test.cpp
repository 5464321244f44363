// Value models of the device classes: defaults, scaled readings, encoder scale and the operations
// with a behaviour of their own.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

#include "kavtracker/devices.h"
#include "unit/devices/probes.h"

namespace {

using kav::test::LedManagerProbe;
using kav::test::PhotosensorProbe;
using kav::test::RollDetectorProbe;

TEST(DeviceDefaults, SensorsStartAtZeroReadingWithUnitFactors) {
  // Each output variable starts at a sentinel (-1) so that an accessor that fails to write shows
  // up as a mismatch.
  ENCODER encoder;
  float value = -1.0f;
  long count = -1;
  int flag = -1;
  // Accessors return 1 on success. A zero raw reading times the unit scale gives 0.
  EXPECT_EQ(encoder.Reading(&value), 1);
  EXPECT_EQ(value, 0.0f);
  encoder.EngScale(&value);
  EXPECT_EQ(value, 1.0f);
  encoder.EncoderLines(&count);
  EXPECT_EQ(count, 0);
  count = -1;
  encoder.EncoderSubdivision(&count);
  EXPECT_EQ(count, 0);
  encoder.GetError(&flag);
  EXPECT_EQ(flag, 0);
  flag = -1;
  encoder.GetIndex(&flag);
  EXPECT_EQ(flag, 0);

  ABSLASER laser;
  laser.Factor(&value);
  EXPECT_EQ(value, 1.0f);
  laser.RawReading(&count);
  EXPECT_EQ(count, 0);

  RollDetectorProbe roll;
  float factor2 = 0.0f;
  roll.Factor(&value, &factor2);
  EXPECT_EQ(value, 1.0f);
  EXPECT_EQ(factor2, 1.0f);
  // The reserved field stays zero on a fresh object.
  EXPECT_EQ(roll.Reserved(), 0);

  TILTSENSOR tilt;
  FVECTOR2 tiltFactor{{0.0f, 0.0f}};
  tilt.Factor(&tiltFactor);
  EXPECT_EQ(tiltFactor.v[0], 1.0f);
  EXPECT_EQ(tiltFactor.v[1], 1.0f);

  PhotosensorProbe photo;
  FVECTOR4 photoFactor{};
  photo.PhotoFactor(&photoFactor);
  for (float f : photoFactor.v) {
    EXPECT_EQ(f, 1.0f);
  }
  FVECTOR2 setpoint{{-1.0f, -1.0f}};
  photo.PhotoSetpt(&setpoint);
  EXPECT_EQ(setpoint.v[0], 0.0f);
  EXPECT_EQ(setpoint.v[1], 0.0f);
  photo.PhotoThreshold(&value);
  EXPECT_EQ(value, 0.0f);
}

TEST(DeviceDefaults, BookkeepingObjects) {
  TIMER timer;
  long time = -1;
  timer.GetTime(&time);
  EXPECT_EQ(time, 0);

  TCKMODE mode;
  TRACKEROPMODE opmode = -1;
  mode.GetMode(&opmode);
  EXPECT_EQ(opmode, 0);

  LedManagerProbe led;
  LEDSTATUS status = 0;
  EXPECT_EQ(led.getStatus(&status), 1);
  // The base's default LED status is 2, not zero.
  EXPECT_EQ(status, 2);

  kav::test::BeepProbe beep;
  std::int32_t frequency = 0;
  std::int32_t duration = 0;
  beep.Tone(&frequency, &duration);
  // A BeepProbe built without arguments reports 2000 Hz and 100 ms.
  EXPECT_EQ(frequency, 2000);
  EXPECT_EQ(duration, 100);
}

// Readings are the raw count as float times the factor; each case is checked on every sensor and on
// every component of the vector sensors.
struct ScalingCase {
  // Raw count, factor, and expected reading (raw as float times factor) for one case.
  std::int32_t raw;
  float factor;
  float expected;
};
// The last case is exact in float: 2000000000 is a multiple of 128, the float spacing just below
// 2^31, so times 0.5 it gives exactly 1.0e9. Cases like -36000 × 0.01f are not exact, which is why
// the checks use EXPECT_FLOAT_EQ.
constexpr ScalingCase kScalingCases[] = {
    {1000, 0.25f, 250.0f}, {-36000, 0.01f, -360.0f}, {0, 5.0f, 0.0f}, {7, -2.0f, -14.0f}, {2000000000, 0.5f, 1.0e9f},
};

TEST(DeviceReadings, ScalarSensorsMultiplyRawByFactor) {
  for (const ScalingCase& c : kScalingCases) {
    // Labels any failure inside this iteration with its case.
    SCOPED_TRACE(testing::Message() << "raw " << c.raw << " factor " << c.factor);
    float value = 0.0f;

    ENCODER encoder;
    encoder.SetRawReading(c.raw);
    encoder.SetEngScale(c.factor);
    EXPECT_EQ(encoder.Reading(&value), 1);
    EXPECT_FLOAT_EQ(value, c.expected);

    ABSLASER laser;
    laser.SetReading(c.raw);
    laser.SetFactor(c.factor);
    EXPECT_EQ(laser.Reading(&value), 1);
    EXPECT_FLOAT_EQ(value, c.expected);
    // Cleared so that the four-argument overload has to write the value itself.
    value = 0.0f;
    EXPECT_EQ(laser.Reading(&value, 20.0f, 760.0f, 50.0f), 1);  // environment is ignored
    EXPECT_FLOAT_EQ(value, c.expected);

    ROLLDETECTOR roll;
    // The intensity argument (123) must not enter the angle reading.
    roll.SetReading(c.raw, 123);
    roll.SetFactor(c.factor, 1000.0f);  // the second factor does not enter the angle
    EXPECT_EQ(roll.Reading(&value), 1);
    EXPECT_FLOAT_EQ(value, c.expected);
  }
}

TEST(DeviceReadings, VectorSensorsScaleEachComponentByItsOwnFactor) {
  // Rotate the cases through the components so that every component sees a different case.
  constexpr int kCases = sizeof(kScalingCases) / sizeof(kScalingCases[0]);
  for (int shift = 0; shift < kCases; ++shift) {
    const ScalingCase& a = kScalingCases[shift];
    // The modulo wraps around the table. For example, at shift 3, a to d are cases 3, 4, 0 and 1.
    const ScalingCase& b = kScalingCases[(shift + 1) % kCases];
    const ScalingCase& c = kScalingCases[(shift + 2) % kCases];
    const ScalingCase& d = kScalingCases[(shift + 3) % kCases];

    TILTSENSOR tilt;
    LVECTOR2 tiltRaw{{a.raw, b.raw}};
    FVECTOR2 tiltFactor{{a.factor, b.factor}};
    tilt.SetReading(&tiltRaw);
    tilt.SetFactor(&tiltFactor);
    FVECTOR2 tiltReading{};
    EXPECT_EQ(tilt.Reading(&tiltReading), 1);
    EXPECT_FLOAT_EQ(tiltReading.v[0], a.expected);
    EXPECT_FLOAT_EQ(tiltReading.v[1], b.expected);

    PhotosensorProbe photo;
    LVECTOR4 photoRaw{{a.raw, b.raw, c.raw, d.raw}};
    FVECTOR4 photoFactor{{a.factor, b.factor, c.factor, d.factor}};
    photo.SetPhotoreading(&photoRaw);
    photo.SetPhotoFactor(&photoFactor);
    FVECTOR4 photoReading{};
    EXPECT_EQ(photo.Photoreading(&photoReading), 1);
    EXPECT_FLOAT_EQ(photoReading.v[0], a.expected);
    EXPECT_FLOAT_EQ(photoReading.v[1], b.expected);
    EXPECT_FLOAT_EQ(photoReading.v[2], c.expected);
    EXPECT_FLOAT_EQ(photoReading.v[3], d.expected);
  }
}

TEST(EncoderScale, IsFullTurnOverLinesTimesSubdivision) {
  struct Case {
    long lines;
    long subdivision;
    float degreesPerCount;
  };
  // Scale is 360 / (lines × subdivision). For example, 1000 × 4 = 4000 counts gives 0.09 degrees
  // per count, and 8192 × 1024 = 2^23 counts gives 45 / 2^20.
  const Case cases[] = {
      {1000, 4, 0.09f},
      {8192, 1024, 45.0f / 1048576.0f},  // 360 / 2^23
      {36000, 1, 0.01f},
      {100000, 100000, 3.6e-8f},  // 10^10 counts: the product must not wrap at 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lines << " x " << c.subdivision);
    ENCODER encoder(c.lines, c.subdivision);
    float scale = 0.0f;
    long lines = 0;
    long subdivision = 0;
    encoder.EngScale(&scale);
    encoder.EncoderLines(&lines);
    encoder.EncoderSubdivision(&subdivision);
    EXPECT_FLOAT_EQ(scale, c.degreesPerCount);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(subdivision, c.subdivision);
  }
}

TEST(EncoderScale, FullTurnOfCountsReadsThreeHundredSixtyDegrees) {
  ENCODER encoder(8192, 1024);
  // 2^23 counts times 360 / 2^23 degrees per count gives exactly 360.
  encoder.SetRawReading(8192L * 1024L);
  float degrees = 0.0f;
  encoder.Reading(&degrees);
  EXPECT_FLOAT_EQ(degrees, 360.0f);
}

TEST(EncoderScale, ZeroCountsPerTurnKeepsTheUnitScaleInsteadOfInfinity) {
  // A zero in either factor means zero counts per turn. Each of the three combinations must keep
  // scale 1.
  for (const auto& [lines, subdivision] : {std::pair<long, long>{0, 4}, {1000, 0}, {0, 0}}) {
    ENCODER encoder(lines, subdivision);
    float scale = 0.0f;
    encoder.EngScale(&scale);
    EXPECT_EQ(scale, 1.0f) << lines << " x " << subdivision;
  }
}

TEST(EncoderScale, ScaleConstructorSetsTheScaleDirectly) {
  // Scale 0.125 times -80 counts gives -10 degrees.
  ENCODER encoder(0.125f);
  encoder.SetRawReading(-80);
  float degrees = 0.0f;
  encoder.Reading(&degrees);
  EXPECT_FLOAT_EQ(degrees, -10.0f);
}

TEST(EncoderClear, ZeroesTheRawReadingOnly) {
  ENCODER encoder(1000, 4);
  encoder.SetRawReading(500);
  encoder.SetError(3);
  encoder.SetIndex(1);
  // Clear zeroes only the raw reading. The scale from 1000 × 4, the error flag and the index flag
  // must come through unchanged.
  EXPECT_EQ(encoder.Clear(), 1);

  float value = -1.0f;
  encoder.Reading(&value);
  EXPECT_EQ(value, 0.0f);
  encoder.EngScale(&value);
  EXPECT_FLOAT_EQ(value, 0.09f);
  int flag = 0;
  encoder.GetError(&flag);
  EXPECT_EQ(flag, 3);
  encoder.GetIndex(&flag);
  EXPECT_EQ(flag, 1);
}

TEST(AbsLaserReset, ChangesNothingAndSucceeds) {
  ABSLASER laser;
  laser.SetReading(4242);
  laser.SetFactor(0.5f);
  laser.SetError(9);
  // Reset returns 1 but leaves raw reading, factor and error exactly as they were set.
  EXPECT_EQ(laser.Reset(), 1);

  long raw = 0;
  float factor = 0.0f;
  int error = 0;
  laser.RawReading(&raw);
  laser.Factor(&factor);
  laser.GetError(&error);
  EXPECT_EQ(raw, 4242);
  EXPECT_EQ(factor, 0.5f);
  EXPECT_EQ(error, 9);
}

TEST(RollDetector, SetReadingStoresAngleAndIntensityTogether) {
  RollDetectorProbe roll;
  // One call stores both the angle and the intensity, and leaves the reserved field at zero.
  EXPECT_EQ(roll.SetReading(-1234, 5678), 1);
  long angle = 0;
  long intensity = 0;
  roll.RawAngle(&angle);
  roll.Intensity(&intensity);
  EXPECT_EQ(angle, -1234);
  EXPECT_EQ(intensity, 5678);
  EXPECT_EQ(roll.Reserved(), 0);

  // SetIntensity changes only the intensity; the angle keeps -1234.
  roll.SetIntensity(99);
  roll.Intensity(&intensity);
  roll.RawAngle(&angle);
  EXPECT_EQ(intensity, 99);
  EXPECT_EQ(angle, -1234);
}

TEST(Timer, IncrementAddsOneAndWrapsAtTheTopOfTheCounter) {
  TIMER timer;
  long time = -1;
  EXPECT_EQ(timer.IncrementTime(), 1);
  timer.GetTime(&time);
  EXPECT_EQ(time, 1);

  timer.SetTime(41);
  timer.IncrementTime();
  timer.GetTime(&time);
  EXPECT_EQ(time, 42);

  // A signed overflow here would be undefined; the counter wraps like the controller's.
  timer.SetTime(std::numeric_limits<std::int32_t>::max());
  timer.IncrementTime();
  timer.GetTime(&time);
  // The counter is 32 bits wide even though GetTime reports a long: INT32_MAX plus one reads back
  // as INT32_MIN.
  EXPECT_EQ(time, std::numeric_limits<std::int32_t>::min());
}

TEST(LedManager, SetStatusSucceedsButTheBaseKeepsTheDefault) {
  LedManagerProbe led;
  // Both calls return 1, yet getStatus keeps returning the default 2.
  EXPECT_EQ(led.setStatus(5), 1);
  EXPECT_EQ(led.setStatus(0), 1);
  LEDSTATUS status = 0;
  led.getStatus(&status);
  EXPECT_EQ(status, 2);
}

TEST(SensorId, EveryFieldRoundTripsIncludingTheTargetSerialNumber) {
  struct Field {
    const char* name;
    // Setter and getter member pointers let one table drive all seven fields through the same
    // loops.
    int (SENSORID::*set)(unsigned long);
    int (SENSORID::*get)(unsigned long*);
  };
  const Field fields[] = {
      {"manufacturer", &SENSORID::SetManufacturersId, &SENSORID::GetManufacturersId},
      {"model", &SENSORID::SetModelNumber, &SENSORID::GetModelNumber},
      {"major", &SENSORID::SetMajorRevision, &SENSORID::GetMajorRevision},
      {"minor", &SENSORID::SetMinorRevision, &SENSORID::GetMinorRevision},
      {"serial", &SENSORID::SetSerialNumber, &SENSORID::GetSerialNumber},
      {"remote", &SENSORID::SetRemoteID, &SENSORID::GetRemoteID},
      {"target serial", &SENSORID::SetTgSerialNumber, &SENSORID::GetTgSerialNumber},
  };
  SENSORID id;
  unsigned long value = 100;
  for (const Field& field : fields) {
    // Values 100 to 106 are all different, so a setter that wrote into another field's slot would
    // show up when read back.
    EXPECT_EQ((id.*field.set)(value++), 1) << field.name;
  }
  value = 100;
  for (const Field& field : fields) {
    unsigned long read = 0;
    EXPECT_EQ((id.*field.get)(&read), 1) << field.name;
    EXPECT_EQ(read, value++) << field.name;  // each setter reaches its own field only
  }

  // The fields are 32 bits wide; the top value survives the trip.
  id.SetSerialNumber(0xFFFFFFFFul);
  unsigned long serial = 0;
  id.GetSerialNumber(&serial);
  EXPECT_EQ(serial, 0xFFFFFFFFul);
}

TEST(DeviceAccessors, NullPointersAreRefusedWithoutTouchingTheObject) {
  ENCODER encoder;
  // A null output pointer makes the accessor return 0.
  EXPECT_EQ(encoder.Reading(nullptr), 0);
  EXPECT_EQ(encoder.EncoderLines(nullptr), 0);

  ROLLDETECTOR roll;
  float factor = 0.0f;
  // One null among two output pointers is enough for the call to be refused.
  EXPECT_EQ(roll.Factor(&factor, nullptr), 0);

  TILTSENSOR tilt;
  EXPECT_EQ(tilt.SetReading(nullptr), 0);
  EXPECT_EQ(tilt.SetFactor(nullptr), 0);
  FVECTOR2 tiltFactor{};
  tilt.Factor(&tiltFactor);
  // After the refused SetFactor(nullptr) the factors keep their default of 1.
  EXPECT_EQ(tiltFactor.v[0], 1.0f);

  PhotosensorProbe photo;
  EXPECT_EQ(photo.SetPhotoFactor(nullptr), 0);
  EXPECT_EQ(photo.Photoreading(nullptr), 0);

  SENSORID id;
  // The target serial getter also refuses a null output and returns 0.
  EXPECT_EQ(id.GetTgSerialNumber(nullptr), 0);
}

}  // namespace
