// The simulated controller against the manual clock: samples come as clock time passes, are
// delivered only while the stream runs, and faults stop them.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "sim/simulated_controller.h"
#include "unit/sim/sim_fixture.h"

namespace {

using kav::sim::SimulatedController;

// The clock is manual for each test and real again afterwards, so simulated time passes only
// through Advance.
class SimulatedControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::Clock::Instance().SetManual(); }
  void TearDown() override { plat::Clock::Instance().SetReal(); }
  // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns a
  // value.
  std::shared_ptr<SimulatedController> Make(const kav::sim::Scene& scene) {
    std::string error;
    std::shared_ptr<SimulatedController> c = SimulatedController::Create(scene, &error);
    EXPECT_TRUE(c) << error;
    return c;
  }
};

TEST_F(SimulatedControllerTest, DeliversOneSamplePerPeriodWhileTheStreamRuns) {
  const auto c = Make(simtest::AdmScene());
  RT_SAMPLE s{};
  plat::Clock::Instance().Advance(50);
  EXPECT_FALSE(c->LatestSample(&s)) << "nothing is transmitted before the stream starts";
  ASSERT_TRUE(c->OpenLink());
  EXPECT_FALSE(c->OpenLink()) << "one link at a time";
  c->StartStream();
  // Pump returns a running count of delivered samples. Ten more after 10 ms means one per
  // millisecond here, and time stamps follow the clock: 50 + 10 = 60.
  const std::uint64_t before = c->Pump();
  plat::Clock::Instance().Advance(10);
  EXPECT_EQ(c->Pump(), before + 10);
  ASSERT_TRUE(c->LatestSample(&s));
  EXPECT_EQ(s.timeStamp, 60u);
  // While the stream is stopped, the count and the latest sample stay put; after StopStream the
  // truth still reaches 80 ms.
  c->SetStreamStopped(true);
  plat::Clock::Instance().Advance(10);
  EXPECT_EQ(c->Pump(), before + 10);
  ASSERT_TRUE(c->LatestSample(&s));
  EXPECT_EQ(s.timeStamp, 60u);
  c->SetStreamStopped(false);
  c->StopStream();
  plat::Clock::Instance().Advance(10);
  EXPECT_EQ(c->Pump(), before + 10);
  EXPECT_EQ(c->Truth().timeStamp, 80u) << "the instrument runs on without the stream";
}

TEST_F(SimulatedControllerTest, SceneFaultsSilenceRefuseAndStopTheStream) {
  kav::sim::Scene scene = simtest::AdmScene();
  // The stream stops from 100 to 200 ms, so at 150 ms the latest sample is stamped 99, and at 250
  // ms the stream has resumed.
  scene.streamStops.push_back(kav::sim::TimeWindow{0.1, 0.2});
  scene.refusedCommands.push_back("TckServo");
  const auto c = Make(scene);
  EXPECT_TRUE(c->Refuses("TckServo"));
  EXPECT_FALSE(c->Refuses("TckTrack"));
  ASSERT_TRUE(c->OpenLink());
  c->StartStream();
  plat::Clock::Instance().Advance(150);
  RT_SAMPLE s{};
  ASSERT_TRUE(c->LatestSample(&s));
  EXPECT_EQ(s.timeStamp, 99u) << "the last sample before the stop";
  plat::Clock::Instance().Advance(100);
  ASSERT_TRUE(c->LatestSample(&s));
  EXPECT_EQ(s.timeStamp, 250u);
  // Silence refuses every command, delivers no new sample (the stamp stays 250) and makes a
  // reopened link fail.
  c->SetSilent(true);
  EXPECT_TRUE(c->Refuses("TckTrack"));
  plat::Clock::Instance().Advance(10);
  ASSERT_TRUE(c->LatestSample(&s));
  EXPECT_EQ(s.timeStamp, 250u);
  c->CloseLink();
  EXPECT_FALSE(c->OpenLink()) << "a silent controller does not answer";

  // A scene marked silent refuses the very first link.
  scene.silent = true;
  EXPECT_FALSE(Make(scene)->OpenLink());
}

// Left alone for an hour, the controller keeps its time with the clock, and after a link opens,
// 500 ms advance it by exactly 0.5 s.
TEST_F(SimulatedControllerTest, AControllerLeftAloneAnswersAtOnceWhenALinkOpens) {
  const auto c = Make(simtest::AdmScene());
  plat::Clock::Instance().Advance(3600u * 1000u);
  EXPECT_NEAR(c->Truth().seconds, 3600.0, 1.0);
  ASSERT_TRUE(c->OpenLink());
  const double at = c->Truth().seconds;
  plat::Clock::Instance().Advance(500);
  EXPECT_NEAR(c->Truth().seconds - at, 0.5, 1e-9);
}

}  // namespace
