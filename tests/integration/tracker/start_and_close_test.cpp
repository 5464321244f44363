// Initialisation over the ports and rates, a full start, and closing, against the simulator.

#include <cstring>

#include "tracker_fixture.h"

namespace tracker_it {
namespace {

// The default scene answering only on the given port and rate, with an optional serial number; the
// rate is narrowed to 32 bits.
kav::sim::Scene SceneOn(const char* port, unsigned long rate, std::uint32_t serial = 0) {
  kav::sim::Scene scene = kav::sim::DefaultScene();
  scene.port = port;
  scene.rate = static_cast<std::uint32_t>(rate);
  scene.serial = serial;
  return scene;
}

// Only COM3 at 19200 answers, so the step-wise scan must settle there. Closing must then end the
// monitoring thread and release the link.
TEST_F(TrackerFixture, StepWiseScanFindsTheOnlyAnsweringPortAndRate) {
  auto sim = Register(SceneOn("COM3", 19200), "COM3", 19200);
  int err = 0;
  ASSERT_TRUE(Initialise(FixtureBase("adm_tracker"), &err)) << tracker->errorMsg(err);
  EXPECT_EQ(tracker->m_systemState, 1);
  char port[8];
  unsigned long rate = 0;
  ASSERT_TRUE(tracker->LastGoodConfig(port, &rate));
  EXPECT_STREQ(port, "COM3");
  EXPECT_EQ(rate, 19200ul);
  EXPECT_TRUE(sim->LinkOpen());
  EXPECT_TRUE(tracker->TrackerClosingOperation(&err)) << tracker->errorMsg(err);
  EXPECT_EQ(tracker->m_hRealtimeThread, nullptr) << "the monitoring thread has ended";
  EXPECT_FALSE(sim->LinkOpen()) << "the controller link is released";
}

TEST_F(TrackerFixture, BlockingScanFindsTheOnlyAnsweringPortAndRate) {
  auto sim = Register(SceneOn("COM3", 19200), "COM3", 19200);
  std::string base = FixtureBase("adm_tracker");
  char second[] = "";
  int err = 0;
  ASSERT_TRUE(tracker->TrackerInitialization(base.data(), second, &err)) << tracker->errorMsg(err);
  EXPECT_EQ(tracker->m_systemState, 1);
  WaitSamples(5);
  // A nonzero stamp after five processed samples shows that the blocking call left the stream
  // running.
  EXPECT_NE(tracker->TrackerMonitoringData(8)->timeStamp, 0u) << "the stream runs after a blocking start";
  EXPECT_TRUE(tracker->TrackerClosingOperation(&err));
  EXPECT_FALSE(sim->LinkOpen());
}

TEST_F(TrackerFixture, ControllerWithoutParameterFileEndsTheScan) {
  // COM2 answers with a serial number no file is named after; COM5 would load. The scan must stop
  // at COM2.
  auto unknown = Register(SceneOn("COM2", 115200, 777), "COM2", 115200);
  auto known = Register(SceneOn("COM5", 115200), "COM5", 115200);
  std::string base = FixtureBase("no_such_tracker");
  char second[] = "";
  bool done = false;
  int err = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        // The return value is ignored; only the completion flag ends the wait, and the outcome is
        // read from err and the system state.
        tracker->TrackerInitialization(&done, false, base.data(), second, &err);
        return done;
      },
      60000.0));
  // Error 3 and state 3 both mark the scan ending at the controller without a parameter file.
  EXPECT_EQ(err, 3);
  EXPECT_EQ(tracker->m_systemState, 3);
  char text[64];
  tracker->getControlVersion(text);
  // The revision and serial texts stay readable after the link has closed.
  EXPECT_STREQ(text, "4.220") << "the cached revision text";
  tracker->getSerialNumber(text);
  EXPECT_STREQ(text, "777");
  EXPECT_FALSE(known->LinkOpen());
  EXPECT_FALSE(unknown->LinkOpen()) << "the link is closed again";
}

// A full start on COM1 must run the index search and end at the start position, after which
// closing releases everything.
TEST_F(TrackerFixture, FullStartEndsAtTheStartPosition) {
  auto sim = Register(SceneOn("COM1", 115200));
  int err = 0;
  ASSERT_TRUE(Initialise(FixtureBase("adm_tracker"), &err)) << tracker->errorMsg(err);
  ASSERT_EQ(tracker->m_systemState, 1);
  const kav::sim::TruthSnapshot truth = sim->Truth();
  EXPECT_TRUE(truth.indexed) << "the index search ran";
  // The start move: azimuth 0 and the nest's elevation offset, relative to home, within the
  // in-position tolerances of the parameter file (0.0025 and 0.003 degrees).
  EXPECT_NEAR(truth.correctedEl, tracker->m_elHomeOffset, 0.0025);
  EXPECT_NEAR(truth.correctedAz, 0.0, 0.003);
  // The adm_tracker parameter file makes the ADM available.
  EXPECT_TRUE(tracker->ADMTrackerAvailability());
  EXPECT_TRUE(tracker->TrackerClosingOperation(&err));
  EXPECT_EQ(tracker->m_hRealtimeThread, nullptr);
  EXPECT_FALSE(sim->LinkOpen());
}

}  // namespace
}  // namespace tracker_it
