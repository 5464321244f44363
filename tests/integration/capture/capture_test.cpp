// Captures against the simulated tracker: a controller capture task and its retrieval, and library
// captures by distance step, by time interval and at stable points, compared with the simulator's
// truth.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "integration/tracker/tracker_fixture.h"
#include "platform/event.h"

namespace tracker_it {
namespace {

// Takes its argument by value so the caller's order is untouched. For an even count it returns the
// upper middle value; for example, {3,1,2,4} sorts to 1,2,3,4 and gives 3. An empty list gives 0.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

class CaptureTest : public TrackerFixture {
 protected:
  // Each test calls this first. A failed ASSERT here only leaves this helper, so the test body
  // goes on. The nest position found here is the starting point the tests move the reflector away
  // from.
  void Start(const char* prm = "adm_tracker") {
    sim = Register(kav::sim::DefaultScene());
    int err = 0;
    ASSERT_TRUE(Initialise(FixtureBase(prm), &err)) << tracker->errorMsg(err);
    TrackAndReset(sim);
    ASSERT_TRUE(sim->With([&](kav::sim::Instrument& i) { return i.ReflectorPosition("nest", &start); }));
  }
  // Closes the tracker before the fixture's own teardown, even when a test stopped midway.
  void TearDown() override {
    int err = 0;
    if (tracker) tracker->TrackerClosingOperation(&err);
    TrackerFixture::TearDown();
  }
  // The record starts zeroed and the error is ignored, so a failing call reads as nothing stored
  // or received.
  FIFO_INFO Info() {
    FIFO_INFO info{};
    int err = 0;
    tracker->TrackerFIFOinformation(&info, &err);
    return info;
  }
  // Moves the reflector from where it stands to `to` at `speed` mm/s and leaves it there.
  void MoveReflector(const kav::sim::Vec3& to, double speed) {
    // The path starts at the reflector's current position, so consecutive moves chain without a
    // jump.
    kav::sim::ReflectorSetup setup;
    setup.name = "nest";
    sim->With([&](kav::sim::Instrument& i) { return i.ReflectorPosition("nest", &setup.start); });
    setup.accel = 500.0;
    kav::sim::PathStep move;
    move.kind = kav::sim::PathStep::Kind::kMove;
    move.point = to;
    move.speed = speed;
    setup.path.push_back(move);
    sim->With([&](kav::sim::Instrument& i) { i.SetReflectorPath(setup); });
  }
  bool ReflectorAt(const kav::sim::Vec3& p) {
    kav::sim::Vec3 now;
    sim->With([&](kav::sim::Instrument& i) { return i.ReflectorPosition("nest", &now); });
    // Counts as arrived only when within 1e-6 mm of the target.
    return Distance(p, now.x, now.y, now.z) < 1e-6;
  }
  // Retrieves a finished controller capture; false with the error when the retrieval fails.
  bool Retrieve(FIFO_RECORD* records, int* err) {
    return Run([&](bool* done, int* e) { return tracker->TrackerFifoRetrieval(done, false, records, e); }, err);
  }

  velcore::SimulatorHandle sim;
  kav::sim::Vec3 start;
};

TEST_F(CaptureTest, ControllerCaptureOfAStillReflectorRetrievesItsTruePosition) {
  Start();
  constexpr unsigned long kRecords = 200;
  // One record more than requested and zeroed, so a time stamp of 0 in the extra slot shows that
  // nothing was written past the request.
  std::vector<FIFO_RECORD> records(kRecords + 1);
  std::memset(static_cast<void*>(records.data()), 0, records.size() * sizeof(FIFO_RECORD));
  int err = 0;
  ASSERT_TRUE(tracker->TrackerCapturingOperation(0, records.data(), kRecords, 0ul, &err)) << tracker->errorMsg(err);
  ASSERT_TRUE(Retrieve(records.data(), &err)) << tracker->errorMsg(err);

  const kav::sim::TruthSnapshot truth = sim->Truth();
  for (unsigned long i = 0; i < kRecords; ++i) {
    const FIFO_RECORD& r = records[i];
    ASSERT_EQ(r.status, 2) << i;
    ASSERT_EQ(r.distanceError, 0) << i;
    EXPECT_LT(Distance(truth.targetPosition, r.x, r.y, r.z), 0.05) << "record " << i;
    EXPECT_NEAR(r.distance, truth.trueDistance, 0.05) << i;
    EXPECT_NEAR(r.azimuth, truth.trueAzimuth, 0.001) << i;
    EXPECT_NEAR(r.elevation, truth.trueElevation, 0.001) << i;
    EXPECT_NEAR(r.admDistance, truth.trueDistance, 0.1) << "the ADM curves applied, record " << i;
    if (i > 0) {
      // Consecutive stamps one apart mean that no sample was skipped or repeated.
      EXPECT_EQ(r.timeStamp - records[i - 1].timeStamp, 1u) << "one record per sample";
    }
  }
  EXPECT_EQ(records[kRecords].timeStamp, 0u) << "exactly the requested records";
  const FIFO_INFO info = Info();
  EXPECT_EQ(info.received, kRecords);

  // The task is gone: the next capture can be set up, and nothing is left to stop.
  EXPECT_FALSE(tracker->TrackerTaskingStop(&err));
  // Error 29 is what a stop with no task gives, as the later tests also expect.
  EXPECT_EQ(err, 29);
}

TEST_F(CaptureTest, TriggeredControllerCaptureStoresFromTheTrigger) {
  Start();
  constexpr unsigned long kRecords = 50;
  std::vector<FIFO_RECORD> records(kRecords);
  int err = 0;
  ASSERT_TRUE(tracker->TrackerCapturingOperation(1, records.data(), kRecords, 0ul, &err)) << tracker->errorMsg(err);
  WaitSamples(50);
  EXPECT_EQ(Info().stored, 0u) << "nothing before the trigger";
  // Time stamp read before the trigger, so the first record must come after it.
  const std::uint32_t before = tracker->TrackerMonitoringData(8)->timeStamp;
  ASSERT_TRUE(tracker->TrackerCommandTrigger(&err)) << tracker->errorMsg(err);
  ASSERT_TRUE(WaitFor([&] { return Info().stored == kRecords; }, 10000.0));
  ASSERT_TRUE(Retrieve(records.data(), &err)) << tracker->errorMsg(err);
  EXPECT_GT(records[0].timeStamp, before);
  const kav::sim::TruthSnapshot truth = sim->Truth();
  EXPECT_LT(Distance(truth.targetPosition, records[kRecords - 1].x, records[kRecords - 1].y, records[kRecords - 1].z),
            0.05);
}

TEST_F(CaptureTest, TriggersNeverRestartAFinishedCaptureBeforeOrDuringItsRetrieval) {
  Start();
  constexpr unsigned long kRecords = 50;
  std::vector<FIFO_RECORD> records(kRecords);
  int err = 0;
  ASSERT_TRUE(tracker->TrackerCapturingOperation(1, records.data(), kRecords, 0ul, &err)) << tracker->errorMsg(err);
  ASSERT_TRUE(tracker->TrackerCommandTrigger(&err)) << tracker->errorMsg(err);
  ASSERT_TRUE(WaitFor([&] { return Info().stored == kRecords; }, 10000.0));
  WaitSamples(5);

  // Finished and not yet retrieved: starting the task again would discard its records.
  const std::uint32_t firstRefusal = tracker->TrackerMonitoringData(8)->timeStamp;
  EXPECT_FALSE(tracker->TrackerCommandTrigger(&err));
  // After completion and before retrieval, a trigger is refused with error 15.
  EXPECT_EQ(err, 15);

  // The retrieval has begun: refused as a stop is.
  bool done = false;
  // Two steps get the retrieval under way; the check after it confirms it has not finished yet.
  for (int step = 0; step < 2; ++step) ASSERT_TRUE(tracker->TrackerFifoRetrieval(&done, false, records.data(), &err));
  ASSERT_FALSE(done);
  EXPECT_FALSE(tracker->TrackerCommandTrigger(&err));
  EXPECT_EQ(err, 27);
  EXPECT_FALSE(tracker->TrackerTaskingStop(&err));
  EXPECT_EQ(err, 27);

  // The retrieval completes with the records of the one capture, none lost.
  ASSERT_TRUE(Retrieve(records.data(), &err)) << tracker->errorMsg(err);
  EXPECT_EQ(Info().received, kRecords);
  const kav::sim::TruthSnapshot truth = sim->Truth();
  for (unsigned long i = 0; i < kRecords; ++i) {
    // Every record older than the first refused trigger shows that no refusal restarted the
    // capture.
    EXPECT_LT(records[i].timeStamp, firstRefusal) << "taken before the refused triggers, record " << i;
    if (i > 0) {
      EXPECT_EQ(records[i].timeStamp - records[i - 1].timeStamp, 1u) << i;
    }
    EXPECT_EQ(records[i].status, 2) << i;
    EXPECT_LT(Distance(truth.targetPosition, records[i].x, records[i].y, records[i].z), 0.05) << i;
  }
}

// The controller gets its pause before a stopped task is deleted; the monitoring thread must go on
// meanwhile. Real time for this part, so that the pause (half a second) dwarfs any hiccup of a
// loaded machine.
TEST_F(CaptureTest, TheLiveRecordKeepsFlowingWhileAControllerTaskIsStopped) {
  Start();
  std::vector<FIFO_RECORD> records(20);
  int err = 0;
  ASSERT_TRUE(tracker->TrackerCapturingOperation(1, records.data(), 20ul, 0ul, &err)) << tracker->errorMsg(err);
  // Switched to real time only after the capture is set up.
  ASSERT_TRUE(plat::Clock::Instance().SetScaled(1.0));
  plat::EventHandle update = plat::OpenEvent("UpdateEvent");
  ASSERT_NE(update, nullptr);

  // The stopper's result and error are read only after the thread has been joined.
  std::atomic<bool> stopped{false};
  bool stoppedOk = false;
  int stopErr = 0;
  const double begin = plat::NowMsPrecise();
  std::thread stopper([&] {
    stoppedOk = tracker->TrackerTaskingStop(&stopErr);
    stopped = true;
  });
  double last = begin;
  double longestGap = 0.0;
  while (!stopped) {
    plat::ResetEvent(update);
    // A timeout leaves the last time unchanged, so a gap keeps growing until an update really
    // arrives.
    if (plat::Wait(update, 20) != plat::WaitResult::kSignaled) continue;
    const double now = plat::NowMsPrecise();
    longestGap = std::max(longestGap, now - last);
    last = now;
  }
  stopper.join();
  const double end = plat::NowMsPrecise();
  // The stretch from the last update to the end of the stop counts as a gap too.
  longestGap = std::max(longestGap, end - last);
  plat::CloseEvent(update);

  ASSERT_TRUE(stoppedOk) << tracker->errorMsg(stopErr);
  EXPECT_GE(end - begin, 500.0) << "the controller was given its pause";
  EXPECT_LT(longestGap, 250.0) << "the live record stood still during the stop";
  EXPECT_FALSE(tracker->TrackerTaskingStop(&err));
  EXPECT_EQ(err, 29) << "the task is gone";
}

TEST_F(CaptureTest, DistanceStepsAlongAMovingReflector) {
  Start();
  constexpr unsigned long kRecords = 8;
  constexpr float kStep = 20.0f;
  std::vector<FIFO_RECORD> records(kRecords);
  int err = 0;
  ASSERT_TRUE(tracker->TrackerCapturingOperation(5, records.data(), kRecords, kStep, 0.0f, &err))
      << tracker->errorMsg(err);
  ASSERT_TRUE(tracker->TrackerCommandTrigger(&err)) << tracker->errorMsg(err);
  WaitSamples(20);
  EXPECT_EQ(Info().stored, 0u) << "nothing before the reflector moves";
  const kav::sim::Vec3 end = {start.x, start.y + 400.0, start.z};
  // At 20 mm/s over 400 mm, the 8 steps of 20 mm, 160 mm in all, fit well inside the move.
  MoveReflector(end, 20.0);
  ASSERT_TRUE(WaitFor([&] { return Info().stored == kRecords; }, 60000.0)) << Info().stored;

  // Every record lies on the path, the first at least a step from the start and each at least a step
  // from the one before; typically hardly more (a cycle that comes late adds the travel meanwhile).
  double previousY = start.y;
  std::vector<double> steps;
  for (unsigned long i = 0; i < kRecords; ++i) {
    const FIFO_RECORD& r = records[i];
    EXPECT_EQ(r.status, 2) << i;
    EXPECT_NEAR(r.x, start.x, 0.2) << i;
    EXPECT_NEAR(r.z, start.z, 0.2) << i;
    // The tenth of a mm allows for measurement noise below a full step.
    EXPECT_GE(r.y - previousY, kStep - 0.1) << i;
    steps.push_back(r.y - previousY);
    previousY = r.y;
  }
  // The median shows steps are usually close to 20 mm, with only the occasional late cycle adding
  // travel.
  EXPECT_LT(Median(steps), kStep + 5.0);
  int stopErr = 0;
  EXPECT_FALSE(tracker->TrackerTaskingStop(&stopErr)) << "the capture ended by itself";
  EXPECT_EQ(stopErr, 29);
}

TEST_F(CaptureTest, TimeIntervalsOfAMovingReflector) {
  Start();
  constexpr unsigned long kRecords = 10;
  std::vector<FIFO_RECORD> records(kRecords);
  int err = 0;
  // Mode 4 stores a record at least every 200 ms.
  ASSERT_TRUE(tracker->TrackerCapturingOperation(4, records.data(), kRecords, 200ul, 0.0f, &err))
      << tracker->errorMsg(err);
  // The move starts before the trigger, so the reflector is already moving when records begin.
  MoveReflector({start.x, start.y + 200.0, start.z}, 30.0);
  ASSERT_TRUE(tracker->TrackerCommandTrigger(&err)) << tracker->errorMsg(err);
  ASSERT_TRUE(WaitFor([&] { return Info().stored == kRecords; }, 60000.0)) << Info().stored;
  std::vector<double> gaps;
  for (unsigned long i = 1; i < kRecords; ++i) {
    // Unsigned difference of the time stamps.
    const std::uint32_t gap = records[i].timeStamp - records[i - 1].timeStamp;
    EXPECT_GE(gap, 200u) << i;
    gaps.push_back(gap);
    // At 30 mm/s a gap of 200 ms or more is at least 6 mm of travel.
    EXPECT_GT(records[i].y - records[i - 1].y, 5.0) << i;
    EXPECT_NEAR(records[i].x, start.x, 0.2) << i;
  }
  // A median under 300 ms rules out intervals regularly doubled to about 400 ms.
  EXPECT_LT(Median(gaps), 300.0) << "an interval, not two";
}

TEST_F(CaptureTest, StablePointsAreTakenWhereTheReflectorStops) {
  Start();
  const kav::sim::Vec3 stands[] = {{start.x - 150.0, start.y + 300.0, start.z + 50.0},
                                   {start.x + 200.0, start.y + 600.0, start.z - 80.0}};
  constexpr unsigned long kRecords = 3;
  FIFO_RECORD records[kRecords] = {};
  int err = 0;
  // Still for 500 ms below 5 mm/s and more than 1 mm from the last point; 50 samples a point.
  ASSERT_TRUE(tracker->TrackerCapturingOperation(-2, records, kRecords, 500l, 10.0f, 5.0f, 50ul, &err))
      << tracker->errorMsg(err);
  ASSERT_TRUE(tracker->TrackerCommandTrigger(&err)) << tracker->errorMsg(err);

  std::vector<kav::sim::TruthSnapshot> truths;
  // The reflector already stands still at the nest, so the first point is taken there.
  ASSERT_TRUE(WaitFor([&] { return Info().stored == 1; }, 30000.0));
  truths.push_back(sim->Truth());
  for (const kav::sim::Vec3& p : stands) {
    const std::uint32_t before = Info().stored;
    MoveReflector(p, 150.0);
    ASSERT_TRUE(WaitFor([&] { return ReflectorAt(p); }, 30000.0));
    // The truth is read after the point is stored, once the reflector stands at that position.
    ASSERT_TRUE(WaitFor([&] { return Info().stored == before + 1; }, 30000.0));
    truths.push_back(sim->Truth());
  }
  for (unsigned long i = 0; i < kRecords; ++i) {
    EXPECT_LT(Distance(truths[i].targetPosition, records[i].x, records[i].y, records[i].z), 0.05) << "point " << i;
    EXPECT_NEAR(records[i].distance, truths[i].trueDistance, 0.05) << i;
  }
  // Only the refusal is checked here, not its error code.
  EXPECT_FALSE(tracker->TrackerTaskingStop(&err)) << "the capture ended with its last point";
}

// In mode -3, the first pass only stores points. Returning to the first point makes the tracker
// change face and take both points again, and those count as received. Back in the front face, the
// task ends.
TEST_F(CaptureTest, TwoFaceStablePointsAgreeWithTheTruth) {
  Start();
  const kav::sim::Vec3 points[] = {start, {start.x + 250.0, start.y + 500.0, start.z + 100.0}};
  constexpr unsigned long kRecords = 2;
  FIFO_RECORD records[kRecords] = {};
  int err = 0;
  ASSERT_TRUE(tracker->TrackerCapturingOperation(-3, records, kRecords, 500l, 10.0f, 5.0f, 50ul, &err))
      << tracker->errorMsg(err);
  ASSERT_TRUE(tracker->TrackerCommandTrigger(&err)) << tracker->errorMsg(err);

  // First face: both points.
  std::vector<kav::sim::TruthSnapshot> truths;
  ASSERT_TRUE(WaitFor([&] { return Info().stored == 1; }, 30000.0));
  truths.push_back(sim->Truth());
  MoveReflector(points[1], 150.0);
  ASSERT_TRUE(WaitFor([&] { return Info().stored == 2; }, 30000.0));
  truths.push_back(sim->Truth());
  // Raw azimuth in the front face, the reference for telling the two faces apart.
  const double frontAz = sim->Truth().rawAz;
  EXPECT_EQ(Info().received, 0u) << "no record in the first pass";

  // Back to the first point: the tracker changes face and takes both points again.
  MoveReflector(points[0], 150.0);
  ASSERT_TRUE(WaitFor([&] { return Info().received == 1; }, 60000.0)) << Info().received;
  // A raw azimuth more than 90 degrees away from the front one shows that the reading was made in
  // the other face.
  EXPECT_GT(std::fabs(sim->Truth().rawAz - frontAz), 90.0) << "measured in the other face";
  MoveReflector(points[1], 150.0);
  ASSERT_TRUE(WaitFor([&] { return Info().received == 2; }, 60000.0)) << Info().received;

  // Back in the front face, the capture ends.
  ASSERT_TRUE(WaitFor([&] { return std::fabs(sim->Truth().rawAz - frontAz) < 1.0; }, 60000.0));
  // The live status is back to 2 and 200 more samples have passed before the check that the task
  // is gone.
  ASSERT_TRUE(WaitFor([&] { return tracker->TrackerMonitoringData(8)->status == 2; }, 10000.0));
  WaitSamples(200);
  EXPECT_FALSE(tracker->TrackerTaskingStop(&err));
  EXPECT_EQ(err, 29) << "nothing left to stop";
  for (unsigned long i = 0; i < kRecords; ++i) {
    // Each record is compared with the truth taken when its point was stored in the first pass;
    // the reflector stands at the same places in both passes.
    EXPECT_LT(Distance(truths[i].targetPosition, records[i].x, records[i].y, records[i].z), 0.05) << "point " << i;
    EXPECT_NEAR(records[i].distance, truths[i].trueDistance, 0.05) << i;
  }
}

}  // namespace
}  // namespace tracker_it
