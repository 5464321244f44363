// The real-time stream of our controller with real threads and scaled time: the named per-sample
// event, the newest sample, stopping the stream, and measuring through it: servo moves, tracking
// a reflector, capture tasks and the latch.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "integration/sim/controller_fixture.h"
#include "platform/event.h"

namespace {

using simtest::ControllerFixture;
using simtest::LibraryModel;

// An empty subclass that reuses ControllerFixture under its own suite name, so these stream tests
// are grouped apart from the fixture's other users.
class ControllerStream : public ControllerFixture {};

// Follows one named event through a connection: there is no sample before the transmission starts,
// then 20 wakes each yield a sample, and finally the newest sample's time stamp is checked against
// the scaled clock.
TEST_F(ControllerStream, EverySampleSetsTheNamedEventAndRetrieveHandsOutTheNewest) {
  Register(simtest::AdmScene());
  controller = std::make_unique<S_SIXDTRACKER>();
  ASSERT_EQ(Init(*controller, "COM1", 115200), 1);
  RT_SAMPLE s{};
  EXPECT_EQ(controller->RetrieveRTData(&s), 0) << "no sample before the transmission starts";

  // The library opens the event by name; it exists from the connection on.
  plat::EventHandle event = plat::OpenEvent("Event12345");
  ASSERT_NE(event, nullptr);
  ASSERT_EQ(controller->StartRTDataTransmission(), 1);
  std::vector<std::uint32_t> stamps;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(plat::Wait(event, 5000), plat::WaitResult::kSignaled);
    // Clearing the event after each wake makes the next Wait depend on a later sample setting it
    // again, so each of the 20 retrievals follows a fresh signal.
    plat::ResetEvent(event);
    ASSERT_EQ(controller->RetrieveRTData(&s), 1);
    stamps.push_back(s.timeStamp);
  }
  // Time stamps may repeat between wakes but must never go back; the next check still requires
  // growth across all 20.
  for (std::size_t i = 1; i < stamps.size(); ++i) EXPECT_GE(stamps[i], stamps[i - 1]);
  EXPECT_GT(stamps.back(), stamps.front());

  // The newest sample keeps pace with the (scaled) clock: its time stamp moves as far as the clock
  // moved between the readings that bracket each retrieval.
  const double before0 = plat::NowMsPrecise();
  const std::uint32_t stamp0 = Latest().timeStamp;
  const double after0 = plat::NowMsPrecise();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const double before1 = plat::NowMsPrecise();
  const std::uint32_t stamp1 = Latest().timeStamp;
  const double after1 = plat::NowMsPrecise();
  const double moved = static_cast<double>(stamp1 - stamp0);
  EXPECT_GE(moved, before1 - after0 - 2.0);
  EXPECT_LE(moved, after1 - before0 + 2.0);
  // The 1000 ms bound only needs simulated time to run more than ten times faster than real time
  // over the 100 ms sleep.
  EXPECT_GT(before1 - after0, 1000.0) << "100 ms of real time are 2 s of simulated time";
  plat::CloseEvent(event);
}

// Checks two separate ways to freeze the newest sample: stopping the transmission through the
// controller, and stopping the simulator's stream underneath it.
TEST_F(ControllerStream, StoppingTheTransmissionOrTheStreamFreezesTheNewestSample) {
  const velcore::SimulatorHandle sim = Register(simtest::AdmScene());
  Connect();
  ASSERT_EQ(controller->StopRTDataTransmission(), 1);
  const std::uint32_t stopped = Latest().timeStamp;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // After the stop, 20 ms pass without the newest time stamp changing.
  EXPECT_EQ(Latest().timeStamp, stopped);

  ASSERT_EQ(controller->StartRTDataTransmission(), 1);
  // Waiting for a stamp past `stopped` proves that a restarted transmission delivers samples
  // again.
  ASSERT_TRUE(WaitFor([&] { return Latest().timeStamp > stopped; }, 30000.0));
  sim->SetStreamStopped(true);
  const std::uint32_t frozen = Latest().timeStamp;
  plat::EventHandle event = plat::OpenEvent("Event12345");
  ASSERT_NE(event, nullptr);
  // Let the producer announce what came before the stop, then listen for more.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The reset comes after the 50 ms pause, so a signal from a sample produced before the stop
  // cannot end the 200 ms wait.
  plat::ResetEvent(event);
  EXPECT_EQ(plat::Wait(event, 200), plat::WaitResult::kTimeout);
  EXPECT_EQ(Latest().timeStamp, frozen);
  sim->SetStreamStopped(false);
  // Resuming the stream must set the event again and move the newest stamp past the frozen one.
  EXPECT_EQ(plat::Wait(event, 5000), plat::WaitResult::kSignaled);
  EXPECT_GT(Latest().timeStamp, frozen);
  plat::CloseEvent(event);
}

TEST_F(ControllerStream, ServoMoveEndsInPositionAtTheTarget) {
  const velcore::SimulatorHandle sim = Register(simtest::AdmScene());
  Connect();
  ASSERT_NE(controller->TckServo(), 0);
  // Elevation comes first and azimuth second, as the checks below show: 10 is compared with
  // s.elevation and -45 with s.azimuth.
  const FVECTOR4 target{{10.0f, -45.0f, 0.0f, 0.0f}};
  ASSERT_NE(controller->TckServoMoveTo(target), 0);
  // The move takes 45/180 + 180/360 = 0.75 s of simulated time; allow for plenty more.
  ASSERT_TRUE(WaitFor(
      [&] {
        const RT_SAMPLE s = Latest();
        // The in-position bit counts only together with the target azimuth, so the wait cannot end
        // on the bit alone.
        return (s.statusBits & kStatusInPosition) && std::fabs(s.azimuth + 45.0f) < 0.001f;
      },
      30000.0));
  const RT_SAMPLE s = Latest();
  EXPECT_EQ(s.state, kModeServo);
  EXPECT_NEAR(s.elevation, 10.0f, 0.001f);
  // A relative move of 5 on azimuth only: -45 + 5 gives the -40 awaited below, and elevation stays
  // at 10.
  const FVECTOR4 by{{0.0f, 5.0f, 0.0f, 0.0f}};
  ASSERT_NE(controller->TckServoMoveBy(by), 0);
  ASSERT_TRUE(WaitFor(
      [&] {
        const RT_SAMPLE r = Latest();
        return (r.statusBits & kStatusInPosition) && std::fabs(r.azimuth + 40.0f) < 0.001f;
      },
      30000.0));
}

TEST_F(ControllerStream, LibraryMeasuresATrackedReflectorFromTheStream) {
  kav::sim::Scene scene = simtest::AdmScene();
  // The 3500 matches the distance given at the reset below and the distance each measurement must
  // show.
  scene.reflectors.push_back(simtest::Fixed("smr", simtest::Polar(4.0, 3.0, 3500.0)));
  const velcore::SimulatorHandle sim = Register(scene);
  Connect();
  // Reads the reflector's position inside the simulated instrument and turns it into the ideal
  // pose from its truth model, which becomes the servo target.
  const kav::sim::RawPose ideal = sim->With([](kav::sim::Instrument& i) {
    kav::sim::Vec3 p;
    i.ReflectorPosition("smr", &p);
    return i.truth().Ideal(p, false, 0.0);
  });
  ASSERT_NE(controller->TckServo(), 0);
  ASSERT_NE(controller->TckServoMoveTo(FVECTOR4{{static_cast<float>(ideal.el), static_cast<float>(ideal.az), 0, 0}}),
            0);
  // The move is complete only when the beam returns from the reflector and the in-position bit is
  // set, since the reset below needs both.
  ASSERT_TRUE(WaitFor([&] { return sim->Truth().returnPresent && (Latest().statusBits & kStatusInPosition); }, 30000.0));
  // A reset at a known distance: the raw distance there becomes the library's distance base.
  ASSERT_NE(controller->SetTckInitTrackDistance(3500.0f), 0);
  ASSERT_NE(controller->TckResetLaser(), 0);
  // Read immediately after the reset, this raw distance is the base that LibraryModel subtracts
  // from later samples.
  const double base = sim->Truth().rawDistance;
  ASSERT_NE(controller->TckTrack(), 0);
  ASSERT_TRUE(WaitFor(
      [&] {
        const RT_SAMPLE s = Latest();
        return s.state == kModeTracking && (s.statusBits & kStatusLocked);
      },
      30000.0));
  LibraryModel library(simtest::Fixture("adm_tracker.prm"));
  // One truth snapshot serves all 20 samples, because the reflector is fixed.
  const kav::sim::TruthSnapshot truth = sim->Truth();
  for (int i = 0; i < 20; ++i) {
    const simtest::Measurement m = library.Measure(Latest(), base);
    EXPECT_NEAR(m.azimuth, truth.trueAzimuth, 1e-6);
    EXPECT_NEAR(m.elevation, truth.trueElevation, 1e-6);
    EXPECT_NEAR(m.distance, 3500.0, 1e-3);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Blocking the beam breaks the lock and the distance.
  ASSERT_TRUE(sim->SetBlocked("smr", true));
  ASSERT_TRUE(WaitFor([&] { return Latest().state == kModeTrackingNoReflector; }, 30000.0));
  EXPECT_EQ(Latest().statusBits & kStatusLocked, 0u);
}

TEST_F(ControllerStream, CaptureTaskDeliversTheRequestedRawRecords) {
  Register(simtest::AdmScene());
  Connect();
  SIMMGRLEVEL0* sim = controller->SimManager();
  ASSERT_NE(sim, nullptr);
  // As the library arms a capture on an ADM tracker: 18 words per record.
  const std::uint32_t mask = 0x1u | 0x2u | 0x4u | 0x8u | 0x7C0u | (1u << 15) | (1u << 16) | 0x7F00000u;
  const std::uint32_t records = 400;
  // kNoSimTask marks "no task yet"; the check after CreateSimTask proves that a real id replaced
  // it.
  std::uint32_t task = kNoSimTask;
  ASSERT_NE(sim->Init(), 0);
  ASSERT_NE(sim->CreateSimTask(&task), 0);
  ASSERT_NE(task, kNoSimTask);
  ASSERT_NE(sim->SelectTrigEvent(task, 1, 0), 0);
  ASSERT_NE(sim->SelectStoreChannel(task, mask), 0);
  ASSERT_NE(sim->SetNumDataRecordTobeLatched(task, records), 0);
  // The task is configured in full (trigger, channels, record count) before it starts.
  ASSERT_NE(sim->StartSimTask(task), 0);
  std::uint32_t status = 0;
  ASSERT_NE(sim->GetSimTaskStatus(task, &status), 0);
  EXPECT_EQ(status, kSimTaskRunning);
  // GetSimTaskStatus returns nonzero while the task exists; the wait ends once the task reports
  // completion.
  ASSERT_TRUE(WaitFor([&] { return sim->GetSimTaskStatus(task, &status) && status == kSimTaskComplete; }, 30000.0));
  std::uint32_t stored = 0;
  ASSERT_NE(sim->ReportStoredRecordSize(task, &stored), 0);
  EXPECT_EQ(stored, records);
  // 18 words times 400 records makes 7200 floats. The -1 fill means any record that was never
  // written breaks the check on consecutive first words.
  std::vector<float> buffer(18u * records, -1.0f);
  ASSERT_NE(sim->RetrieveStoredRecord(task, buffer.data(), 18u * records), 0);
  std::uint32_t received = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        // The received count may only grow, and the wait ends once all 400 records have arrived in
        // the buffer.
        const std::uint32_t now = sim->NumOfDataRecordReceived(task);
        EXPECT_GE(now, received);
        received = now;
        return now == records;
      },
      30000.0));
  for (std::uint32_t r = 1; r < records; ++r) {
    // Word 0 of record r sits at offset 18 * r, and each record's first word must exceed the
    // previous one by exactly 1.
    ASSERT_EQ(buffer[18u * r], buffer[18u * (r - 1)] + 1.0f) << "consecutive samples at 1 kHz";
  }
  EXPECT_NE(sim->DeleteSimTask(task), 0);
  // Once the task is deleted, its id no longer answers a status query.
  EXPECT_EQ(sim->GetSimTaskStatus(task, &status), 0);
}

// The latch holds no valid sample until a probe trigger, and reading it never fails, either before
// or after the trigger.
TEST_F(ControllerStream, ProbeTriggerLatchesASampleForGetLatchedData) {
  Register(simtest::AdmScene());
  Connect();
  LATCHED_RAW latched{};
  ASSERT_NE(controller->getLatchedData(&latched), 0);
  EXPECT_EQ(latched.valid, 0u);
  ASSERT_NE(controller->ProbeTrigger(), 0);
  ASSERT_NE(controller->getLatchedData(&latched), 0);
  EXPECT_EQ(latched.valid, 1u);
  EXPECT_NE(controller->TckRemoteTriggerReturn(true), 0);
}

}  // namespace
