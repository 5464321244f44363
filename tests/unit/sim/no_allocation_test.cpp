// The library's real-time cycle fetches every sample from the simulated controller, and there every
// heap allocation is a defect: producing and handing out samples must not allocate.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "sim/simulated_controller.h"
#include "support/allocation_counter.h"
#include "unit/sim/sim_fixture.h"

namespace {

// Turns on every noise source, CRC errors at 3 per second, a status fault from 1 to 2 s and an
// obstruction of "smr" from 30 to 31 s, and gives the reflector a 3 s pause followed by a circle
// at speed 300, so sample production has noise, faults and motion to work through rather than an
// idle scene.
kav::sim::Scene BusyScene() {
  kav::sim::Scene scene = simtest::AdmScene();
  scene.noise.angleDeg = 2e-5;
  scene.noise.ifmMm = 5e-4;
  scene.noise.admMm = 5e-3;
  scene.noise.levelArcsec = 0.1;
  scene.crcErrorsPerSecond = 3.0;
  scene.statusFault2.push_back(kav::sim::TimeWindow{1.0, 2.0});
  scene.obstructions.push_back(kav::sim::Obstruction{"smr", kav::sim::TimeWindow{30.0, 31.0}});
  kav::sim::ReflectorSetup r = simtest::Fixed("smr", simtest::Polar(10.0, 5.0, 3000.0));
  kav::sim::PathStep pause;
  pause.kind = kav::sim::PathStep::Kind::kPause;
  pause.seconds = 3.0;
  kav::sim::PathStep circle;
  circle.kind = kav::sim::PathStep::Kind::kCircle;
  circle.point = kav::sim::Vec3{0.0, 0.0, 0.0};
  circle.speed = 300.0;
  r.path = {pause, circle};
  scene.reflectors.push_back(r);
  return scene;
}

class NoAllocation : public simtest::InstrumentFixture {};

TEST_F(NoAllocation, StepsWhileTrackingMeasuringAndCapturing) {
  if (!kav::test::heap_allocations_counted()) GTEST_SKIP() << "operator new belongs to the sanitizer runtime";
  if (!kav::test::shared_library_allocations_counted()) GTEST_SKIP() << "the simulator's DLL allocates out of sight";
  // Proves the counter registers allocations at all, so an unchanged count further down means
  // nothing was allocated rather than that the counter was blind.
  ASSERT_TRUE(kav::test::counter_sees_allocations());
  Load(BusyScene());
  AcquireAndTrack("smr");
  std::uint32_t task = 0;
  // The capture task is created, configured for 5000 records and started before the baseline is
  // read, so whatever it allocates up front stays outside the counted window.
  ASSERT_EQ(instrument.captures().Create(&task), 1);
  ASSERT_EQ(instrument.captures().SelectChannels(task, 0x7FFFFFFu), 1);
  ASSERT_EQ(instrument.captures().SetRecords(task, 5000), 1);
  ASSERT_EQ(instrument.captures().Start(task), 1);
  instrument.PressTrigger(0.01);
  // The baseline is taken after all setup; only the 4 s of stepping with a capture running and the
  // trigger probe are counted.
  const long before = kav::test::heap_allocations();
  Run(4.0);
  instrument.ProbeTrigger();
  EXPECT_EQ(kav::test::heap_allocations(), before);
  // Tracking must still hold at the end, so the count covers the tracking cycle rather than a mode
  // the instrument fell back to.
  EXPECT_EQ(Mode(), kModeTracking);
}

TEST(NoAllocationController, CatchingUpAndHandingOutSamples) {
  if (!kav::test::heap_allocations_counted()) GTEST_SKIP() << "operator new belongs to the sanitizer runtime";
  if (!kav::test::shared_library_allocations_counted()) GTEST_SKIP() << "the simulator's DLL allocates out of sight";
  ASSERT_TRUE(kav::test::counter_sees_allocations());
  // With the manual clock, each Advance(5) fixes how much simulated time the following Pump has to
  // catch up.
  plat::Clock::Instance().SetManual();
  std::string error;
  const auto c = kav::sim::SimulatedController::Create(BusyScene(), &error);
  ASSERT_TRUE(c) << error;
  ASSERT_TRUE(c->OpenLink());
  c->StartStream();
  RT_SAMPLE s{};
  // Pump, LatestSample and Refuses are all called inside the counted loop, so catching up, handing
  // out a sample and the refusal query are each held to zero allocations.
  const long before = kav::test::heap_allocations();
  for (int i = 0; i < 200; ++i) {
    plat::Clock::Instance().Advance(5);
    c->Pump();
    EXPECT_TRUE(c->LatestSample(&s));
    EXPECT_FALSE(c->Refuses("RetrieveRTData"));
  }
  EXPECT_EQ(kav::test::heap_allocations(), before);
  // Puts the clock back to real time so that later tests in the process do not run on the manual
  // clock.
  plat::Clock::Instance().SetReal();
}

}  // namespace
