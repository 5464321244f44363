// The per-sample calculation, driven sample by sample with the scripted controller.

#include <gtest/gtest.h>

#include <cmath>

#include "realtime/smoothing.h"
#include "support/ready_tracker.h"

namespace {

using kavtest::ReadyTracker;
using kavtest::SampleBuilder;

// Mixes the ReadyTracker helper into the gtest fixture, so each test gets the tracker t, the fake
// controller and the Cycle and Tracking helpers.
class CalculationTest : public ::testing::Test, public ReadyTracker {};

// With no queued sample the calculation returns without touching the live record or the sample
// count.
TEST_F(CalculationTest, NoSampleChangesNothing) {
  t.m_rtLive.distance = 123.0f;
  t.RealTime_Calculation();
  EXPECT_EQ(t.m_rtLive.distance, 123.0f);
  EXPECT_EQ(t.m_samplesSeen, 0u);
}

TEST_F(CalculationTest, CoordinatesFollowTheAngleConvention) {
  // A count of 1 makes each result come from the newest sample alone, because SmoothingCount
  // returns 1 for n = 1.
  t.m_smoothCount = 1;
  t.m_distanceBase = 1000.0f;
  // Azimuth 0 points along +y, positive azimuth turns towards -x, and elevation 90 points along
  // +z. This is x = -d·cos(el)·sin(az), y = d·cos(el)·cos(az), z = d·sin(el).
  const struct {
    float el, az;
    float x, y, z;
  } cases[] = {
      {0, 0, 0, 1000, 0}, {0, 90, -1000, 0, 0}, {0, -90, 1000, 0, 0}, {90, 0, 0, 0, 1000}, {0, 180, 0, -1000, 0},
  };
  std::uint32_t time = 0;
  for (const auto& c : cases) {
    Cycle(Tracking(time += 1, c.el, c.az, 0.0f));
    EXPECT_NEAR(t.m_rtLive.x, c.x, 1e-3) << c.el << "/" << c.az;
    EXPECT_NEAR(t.m_rtLive.y, c.y, 1e-3);
    EXPECT_NEAR(t.m_rtLive.z, c.z, 1e-3);
    EXPECT_NEAR(t.m_rtLive.distance, 1000.0f, 1e-3);
  }
}

TEST_F(CalculationTest, ZeroOffsetsAndEncoderTablesCorrectTheAngles) {
  t.m_smoothCount = 1;
  t.m_pParams[78] = 10.0f;   // elevation zero offset
  t.m_pParams[79] = -20.0f;  // azimuth zero offset
  float table[] = {0.0f, 0.0f, 100.0f, 36.0f};  // 36 arc-seconds of error at 100 degrees
  // The table holds (angle, error in arc-seconds) pairs and the count gives two of them: 0 at 0°
  // and 36 at 100°. The error is looked up at the raw 50°, giving 18 arc-seconds (0.005°). It is
  // then taken from the offset-corrected 70°, where 70 = 50 - (-20) and elevation 30 = 40 - 10.
  t.m_encTableAz = table;
  t.m_encCountAz = 2;
  t.m_distanceBase = 5000.0f;
  Cycle(Tracking(1, 40.0f, 50.0f, 0.0f));
  EXPECT_NEAR(t.m_curEl, 30.0, 1e-9);
  EXPECT_NEAR(t.m_curAz, 70.0, 1e-9);
  EXPECT_NEAR(t.m_calAz, 70.0 - 0.005, 1e-5) << "half of 36 arc-seconds at 50 degrees";
  EXPECT_NEAR(t.m_rtLive.azimuth, 69.995, 1e-4);
  EXPECT_NEAR(t.m_rtLive.elevation, 30.0, 1e-4);
  t.m_encTableAz = nullptr;  // owned by the test
  t.m_encCountAz = 0;
}

// A sample whose status carries only the in-position bit counts as lost. Fifteen in a row are
// needed without an ADM and a single one with an ADM.
TEST_F(CalculationTest, BeamLossIsDebouncedByTrackerKind) {
  for (bool adm : {false, true}) {
    ReadyTracker r;
    r.t.m_admAvailable = adm ? 1 : 0;
    const int needed = adm ? 1 : 15;
    SampleBuilder lost = Tracking(0, 0, 0, 0);
    lost.Status(kStatusInPosition);
    // For the ADM tracker needed is 1, so this loop does not run and the first lost sample raises
    // the flag.
    for (int i = 1; i < needed; ++i) {
      r.Cycle(lost.TimeStamp(i));
      EXPECT_EQ(r.t.m_rtLive.beamLost, 0) << "sample " << i;
    }
    r.Cycle(lost.TimeStamp(needed));
    EXPECT_EQ(r.t.m_rtLive.beamLost, 1);
    EXPECT_EQ(r.t.m_rtLive.distanceError, 1);
    // The beam returns: beamLost clears, the distance error stays latched until a reset.
    r.Cycle(Tracking(100, 0, 0, 0));
    EXPECT_EQ(r.t.m_rtLive.beamLost, 0);
    EXPECT_EQ(r.t.m_rtLive.distanceError, 1);
    // The latch holds the distance error after the beam flag clears.
    EXPECT_EQ(r.t.m_beamBreakLatch, 1);
  }
}

// Lock without in-position must repeat 15 times to raise notInPosition, and one normal sample
// clears it at once.
TEST_F(CalculationTest, NotInPositionIsDebouncedLikeTheBeam) {
  SampleBuilder moving = Tracking(0, 0, 0, 0);
  moving.Status(kStatusLocked);
  for (int i = 1; i <= 15; ++i) Cycle(moving.TimeStamp(i));
  EXPECT_EQ(t.m_rtLive.notInPosition, 1);
  Cycle(Tracking(16, 0, 0, 0));
  EXPECT_EQ(t.m_rtLive.notInPosition, 0);
}

// Byte offsets 28 and 36 carry the x and y beam offsets. Correction applies only while both are
// within ±2.0 mm, with 2.0 included. For (2, 2): distance is sqrt(1000² + 8·0.25), about 1000.001,
// and azimuth shifts by atan(2/2000.002), about 0.0573°.
TEST_F(CalculationTest, BeamOffsetCorrectionOnlyWithinTwoMillimetres) {
  t.m_smoothCount = 1;
  t.m_distanceBase = 1000.0f;
  const struct {
    float x, y;
    bool corrected;
  } cases[] = {{2.0f, 2.0f, true}, {-2.0f, -2.0f, true}, {2.0001f, 0.0f, false}, {0.0f, -2.0001f, false}};
  std::uint32_t time = 0;
  for (const auto& c : cases) {
    SampleBuilder s = Tracking(time += 1, 0, 0, 0);
    s.Put<float>(28, c.x).Put<float>(36, c.y);
    Cycle(s);
    const double expected = c.corrected ? std::sqrt(1000.0 * 1000.0 + (c.x * c.x + c.y * c.y) * 0.25) : 1000.0;
    EXPECT_NEAR(t.m_rtLive.distance, expected, 1e-3) << c.x << "," << c.y;
    if (c.corrected) {
      EXPECT_NEAR(t.m_rtLive.azimuth, std::atan(c.x / (2 * expected)) * 57.29577951308, 1e-5);
    } else {
      EXPECT_NEAR(t.m_rtLive.azimuth, 0.0, 1e-9);
    }
  }
}

// Zero and negative distances are replaced by 254 mm while no reset has happened. A base of 99000
// plus 5000 is held at 100000.
TEST_F(CalculationTest, DistanceOutOfRangeIsReplaced) {
  t.m_smoothCount = 1;
  t.m_distanceBase = 0.0f;
  Cycle(Tracking(1, 0, 0, 0.0f));
  EXPECT_NEAR(t.m_rtLive.distance, 254.0f, 1e-3) << "no reset yet: the home-nest distance";
  Cycle(Tracking(2, 0, 0, -50.0f));
  EXPECT_NEAR(t.m_rtLive.distance, 254.0f, 1e-3);
  t.m_distanceBase = 99000.0f;
  Cycle(Tracking(3, 0, 0, 5000.0f));
  EXPECT_NEAR(t.m_lastDistance, 100000.0f, 1e-2);
}

TEST_F(CalculationTest, LostTargetKeepsTheLastPositionAndStopsTheSpeed) {
  t.m_smoothCount = 1;
  t.m_distanceBase = 2000.0f;
  Cycle(Tracking(0, 10, 20, 0));
  // A 30 mm move in 60 ms gives a non-zero speed before the loss.
  Cycle(Tracking(60, 10, 20, 30));
  const float x = t.m_rtLive.x;
  const float distance = t.m_rtLive.distance;
  for (std::uint32_t i = 1; i <= 20; ++i) {
    SampleBuilder lost = Tracking(60 + 60 * i, 40, 50, 500);
    // State 3 marks the target as lost. Position and distance freeze at their last values and
    // speed drops to 0.
    lost.State(3);
    Cycle(lost);
  }
  EXPECT_EQ(t.m_rtLive.x, x);
  EXPECT_EQ(t.m_rtLive.distance, distance);
  EXPECT_EQ(t.m_rtLive.speed, 0.0f);
}

// Valid limits are 5–45 for temperature and 580–800 for pressure, both inclusive. A bad
// temperature replaces both values with 20/760, while a bad pressure replaces only the pressure.
// Either case clears envValid.
TEST_F(CalculationTest, EnvironmentOutOfRangeFallsBackToStandardAir) {
  const struct {
    float temperature, pressure;
    float wantT, wantP;
    std::uint8_t valid;
  } cases[] = {
      {20.0f, 760.0f, 20.0f, 760.0f, 1}, {5.0f, 580.0f, 5.0f, 580.0f, 1},   {45.0f, 800.0f, 45.0f, 800.0f, 1},
      {4.99f, 700.0f, 20.0f, 760.0f, 0}, {45.01f, 700.0f, 20.0f, 760.0f, 0}, {25.0f, 579.9f, 25.0f, 760.0f, 0},
      {25.0f, 800.1f, 25.0f, 760.0f, 0},
  };
  std::uint32_t time = 0;
  for (const auto& c : cases) {
    SampleBuilder s = Tracking(time += 1, 0, 0, 0);
    s.Environment(c.temperature, c.pressure);
    Cycle(s);
    EXPECT_EQ(t.m_rtLive.temperature, c.wantT) << c.temperature << " " << c.pressure;
    EXPECT_EQ(t.m_rtLive.pressure, c.wantP);
    EXPECT_EQ(t.m_rtLive.envValid, c.valid);
  }
}

// At rest the requested count stands (8, 500), and a count of 0 or 1 yields 1. From a speed of 5
// upwards the window shrinks.
TEST(SmoothingCount, TapersWithSpeed) {
  using kav::realtime::SmoothingCount;
  const struct {
    int n;
    double speed;
    int w;
  } cases[] = {{8, 0.0, 8}, {8, 4.99, 8}, {8, 5.0, 1}, {8, 7.5, 4}, {8, 9.9, 1}, {8, 10.0, 1},
               {1, 0.0, 1}, {0, 0.0, 1}, {500, 0.0, 500}};
  for (const auto& c : cases) EXPECT_EQ(SmoothingCount(c.n, c.speed), c.w) << c.n << " at " << c.speed;
}

// Stillness changes only after two consecutive cycles agree. With an ADM a single lost sample
// counts as lost, so the lost samples at 2 and 3 are the disagreeing cycles.
TEST_F(CalculationTest, StillnessNeedsTwoAgreeingCycles) {
  t.m_distanceBase = 1000.0f;
  Cycle(Tracking(0, 0, 0, 0));
  EXPECT_EQ(t.m_rtLive.stable, 0) << "the first still cycle is only a candidate";
  Cycle(Tracking(1, 0, 0, 0));
  EXPECT_EQ(t.m_rtLive.stable, 1);
  SampleBuilder lost = Tracking(2, 0, 0, 0);
  lost.Status(kStatusInPosition);
  t.m_admAvailable = 1;  // a single lost sample counts
  Cycle(lost);
  EXPECT_EQ(t.m_rtLive.stable, 1) << "one disagreeing cycle does not change it";
  Cycle(lost.TimeStamp(3));
  EXPECT_EQ(t.m_rtLive.stable, 0);
}

TEST_F(CalculationTest, SpeedIsTheTrueSpeedOfTheTarget) {
  // A target moving away at 40 mm/s, sampled every millisecond.
  t.m_distanceBase = 1000.0f;
  // 0.04 mm per ms is 40 mm/s over 2001 samples, and a moving target must not be marked stable.
  for (std::uint32_t ms = 0; ms <= 2000; ++ms) Cycle(Tracking(ms, 0, 0, 0.04f * ms));
  EXPECT_NEAR(t.m_rtLive.speed, 40.0f, 0.5f);
  EXPECT_EQ(t.m_rtLive.stable, 0);
}

TEST_F(CalculationTest, SpeedHoldsWhenSamplesArriveIrregularly) {
  // The newest sample is all the cycle sees: a late thread skips samples, so speed updates come
  // 50 ms apart, then 150 ms, then 50 ms again. The target moves at 200 mm/s throughout.
  t.m_distanceBase = 1000.0f;
  // One round spans 540 ms. The first ten rounds let the filter settle, and after that each
  // reading must stay within 10 mm/s of 200 whatever the gap.
  const std::uint32_t gaps[] = {50, 150, 50, 50, 150, 90};
  std::uint32_t ms = 0;
  for (int round = 0; round < 20; ++round) {
    for (std::uint32_t gap : gaps) {
      ms += gap;
      Cycle(Tracking(ms, 0, 0, 0.2f * static_cast<float>(ms)));
      if (round >= 10) {
        EXPECT_NEAR(t.m_rtLive.speed, 200.0f, 10.0f) << "at " << ms << " ms";
      }
    }
  }
}

// Lamp codes from the table: 1 when tracking with the LED on and nothing else pending; 3 when the
// FIFO is pending, the LED is off or a capture is running; 2 on a distance error or when not
// tracking; 4 while the ADM fly is busy.
TEST_F(CalculationTest, LampFollowsTrackingCaptureAndErrors) {
  t.m_admAvailable = 1;
  t.m_distanceBase = 1000.0f;
  struct Case {
    bool tracking, distanceError, capture, ledState, fifoPending, flyBusy;
    int lamp;
  } cases[] = {
      {true, false, false, true, false, false, 1},  {true, false, false, true, true, false, 3},
      {true, false, false, false, false, false, 3}, {true, false, true, true, false, false, 3},
      {true, true, false, true, false, false, 2},   {false, false, false, true, false, false, 2},
      {true, false, false, true, false, true, 4},
  };
  std::uint32_t time = 0;
  for (const Case& c : cases) {
    // Setting the latch makes the cycle report a distance error.
    t.m_beamBreakLatch = c.distanceError ? 1 : 0;
    t.m_simActive = c.capture ? 1 : 0;
    t.m_ledState = c.ledState ? 1 : 0;
    t.m_fifoPending = c.fifoPending ? 1 : 0;
    t.m_admFlyBusy = c.flyBusy ? 1 : 0;
    SampleBuilder s = Tracking(time += 1, 0, 0, 0);
    if (!c.tracking) s.State(3);
    Cycle(s);
    EXPECT_EQ(t.m_ledStatus, c.lamp);
  }
  // The lamp is told only about changes.
  t.m_admFlyBusy = 0;
  // Clearing the busy flag changes the lamp from 4 to 1 on the next cycle, and the cycle after
  // repeats 1, so exactly one more setStatus call is expected.
  const int calls = fake->Log().Count("setStatus");
  Cycle(Tracking(time += 1, 0, 0, 0));
  Cycle(Tracking(time += 1, 0, 0, 0));
  EXPECT_EQ(fake->Log().Count("setStatus"), calls + 1);
}

// Without an ADM the lamp is never set, even when the target is lost.
TEST_F(CalculationTest, TrackersWithoutAdmNeverDriveTheLamp) {
  Cycle(Tracking(1, 0, 0, 0));
  SampleBuilder lost = Tracking(2, 0, 0, 0);
  lost.State(3);
  Cycle(lost);
  EXPECT_EQ(fake->Log().Count("setStatus"), 0);
}

// The low-intensity flag is judged on the intensity kept from the previous cycle, so the first
// cycle sees 0 and the second sees 0.5 V.
TEST_F(CalculationTest, AdmFlagsUseThePreviousIntensity) {
  t.m_admAvailable = 1;
  t.m_smoothCount = 1;
  SampleBuilder s = Tracking(1, 0, 0, 0);
  // 7.62939453125e-05 V per count is 5 V over 65536 counts, so 0.5 V is written at byte 172 as
  // 6553.6 counts.
  s.Put<float>(172, 0.5f / 7.62939453125e-05f);  // 0.5 V
  s.Put<float>(180, 0.0f);                          // no ADM distance
  Cycle(s);
  EXPECT_EQ(t.m_rtLive.admLow, 1) << "the previous intensity was 0";
  EXPECT_EQ(t.m_rtLive.admDistance, 0.0f);
  Cycle(s.TimeStamp(2));
  EXPECT_EQ(t.m_rtLive.admLow, 0);
  EXPECT_EQ(t.m_rtLive.admNoDistance, 1);
  EXPECT_NEAR(t.m_rtLive.admIntensity, 0.5f, 1e-6);
}

// Without an ADM, aux1 is channel 60 plus cal[0], aux2 is channel 64 plus cal[1], and the level
// comes from channel 60. With an ADM, aux1 is channel 64 plus cal[0], aux2 is channel 60
// uncalibrated, and the level comes from channel 64.
TEST_F(CalculationTest, LevelChannelsSwapOnAdmTrackers) {
  SampleBuilder s = Tracking(1, 0, 0, 0);
  s.Put<float>(60, 11.0f).Put<float>(64, 22.0f);
  t.m_calParams[0] = 0.5f;
  t.m_calParams[1] = 0.25f;
  t.m_smoothCount = 1;
  Cycle(s);
  EXPECT_EQ(t.m_rtLive.aux1, 11.5f);
  EXPECT_EQ(t.m_rtLive.aux2, 22.25f);
  EXPECT_EQ(t.m_levelRaw, 11.0f);
  t.m_admAvailable = 1;
  Cycle(s.TimeStamp(2));
  EXPECT_EQ(t.m_rtLive.aux1, 22.5f);
  EXPECT_EQ(t.m_rtLive.aux2, 11.0f);
  EXPECT_EQ(t.m_levelRaw, 22.0f);
}

// Raw sample words land at fixed byte positions of the live record: 68→120, 108→124, the int16 at
// 104 (0xfffe, read as -2)→128 and 188→132. The floats at 72, 40 and 52 are widened to doubles at
// 168, 216 and 240.
TEST_F(CalculationTest, KeptValuesLandWhereCapturesAndTheNetworkReadThem) {
  SampleBuilder s = Tracking(1, 0, 0, 0);
  s.Put<std::uint32_t>(68, 0x11111111u).Put<std::uint16_t>(104, 0xfffe).Put<std::uint32_t>(108, 0x22222222u);
  s.Put<std::uint32_t>(188, 0x33333333u).Put<float>(40, 1.5f).Put<float>(52, 4.5f).Put<float>(72, 7.0f);
  Cycle(s);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&t.m_rtLive);
  std::uint32_t word = 0;
  std::memcpy(&word, bytes + 120, 4);
  EXPECT_EQ(word, 0x11111111u);
  std::memcpy(&word, bytes + 124, 4);
  EXPECT_EQ(word, 0x22222222u);
  std::int16_t shortWord = 0;
  std::memcpy(&shortWord, bytes + 128, 2);
  EXPECT_EQ(shortWord, -2);
  std::memcpy(&word, bytes + 132, 4);
  EXPECT_EQ(word, 0x33333333u);
  double value = 0;
  std::memcpy(&value, bytes + 168, 8);
  EXPECT_EQ(value, 7.0);
  std::memcpy(&value, bytes + 216, 8);
  EXPECT_EQ(value, 1.5);
  std::memcpy(&value, bytes + 240, 8);
  EXPECT_EQ(value, 4.5);
}

}  // namespace
