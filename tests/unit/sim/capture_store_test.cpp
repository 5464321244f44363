// Capture tasks of the simulated controller: records of the selected channels at the sample rate,
// exactly as many as asked, handed over at the link's pace.
#include <gtest/gtest.h>

#include <vector>

#include "sim/capture_store.h"
#include "unit/sim/sim_fixture.h"

namespace {

using kav::sim::CaptureStore;

// The mask has 11 set bits (four low bits, five in 0x7C0, bits 15 and 16), and the test expects
// one float word per set bit.
constexpr std::uint32_t kBaseMask = 0x1u | 0x2u | 0x4u | 0x8u | 0x7C0u | (1u << 15) | (1u << 16);  // 11 words
// Adding bit 20 gives 12 set bits, so 12 words per record.
constexpr std::uint32_t kStatusMask = kBaseMask | (1u << 20);                                      // 12 words
// 0x7F00000 sets bits 20 through 26, seven bits on top of the base 11, so 18 words per record.
constexpr std::uint32_t kAdmMask = kBaseMask | 0x7F00000u;                                         // 18 words

class CaptureTest : public simtest::InstrumentFixture {
 protected:
  CaptureStore& store() { return instrument.captures(); }
  // Each call returns 1 on success and 0 on refusal, so any failed setup step shows as a failed
  // expectation here. The task's final state is created, not started.
  std::uint32_t Arm(std::uint32_t mask, std::uint32_t records, int event = 1, std::uint32_t delay = 0) {
    std::uint32_t task = kNoSimTask;
    EXPECT_EQ(store().Create(&task), 1);
    EXPECT_EQ(store().SelectTrigger(task, event, delay), 1);
    EXPECT_EQ(store().SelectChannels(task, mask), 1);
    EXPECT_EQ(store().SetRecords(task, records), 1);
    return task;
  }
  std::uint32_t StatusOf(std::uint32_t task) {
    // 99 is not a task state, so a Status call that leaves the output unwritten cannot pass as a
    // real state.
    std::uint32_t status = 99;
    EXPECT_EQ(store().Status(task, &status), 1);
    return status;
  }
};

struct Layout {
  std::uint32_t mask;
  int words;
  bool adm;
};

TEST_F(CaptureTest, TaskStoresExactlyTheRequestedRecordsOfItsChannels) {
  const Layout layouts[] = {{kBaseMask, 11, false}, {kStatusMask, 12, false}, {kAdmMask, 18, true}};
  for (const Layout& l : layouts) {
    // Only the ADM scene offers the ADM channels, so the 18-word layout needs that scene.
    Load(l.adm ? simtest::AdmScene() : simtest::LevelScene());
    EXPECT_EQ(CaptureStore::WordsForMask(l.mask), l.words);
    const std::uint32_t records = 250;
    const std::uint32_t task = Arm(l.mask, records);
    EXPECT_EQ(StatusOf(task), kav::sim::kTaskCreated);
    ASSERT_EQ(store().Start(task), 1);
    EXPECT_EQ(store().Start(task), 0) << "a running task cannot be restarted";
    std::vector<RT_SAMPLE> samples;
    // The loop runs 20 steps past the 250 records, so the task must stop at exactly 250 and not go
    // on recording.
    for (std::uint32_t i = 0; i < records + 20; ++i) {
      if (i == 100) {
        EXPECT_EQ(StatusOf(task), kSimTaskRunning);
      }
      instrument.Step();
      samples.push_back(instrument.Sample());
    }
    EXPECT_EQ(StatusOf(task), kSimTaskComplete);
    std::uint32_t stored = 0;
    ASSERT_EQ(store().Stored(task, &stored), 1);
    EXPECT_EQ(stored, records);

    // Five extra floats preset to -1 sit past the 250 records and act as a guard for overruns.
    std::vector<float> buffer(static_cast<std::size_t>(l.words) * records + 5, -1.0f);
    ASSERT_EQ(store().Retrieve(task, buffer.data(), static_cast<std::uint32_t>(buffer.size()), instrument.Seconds()),
              1);
    EXPECT_EQ(buffer[buffer.size() - 1], -1.0f) << "nothing written past the records";
    // Record r matches the r-th sample taken after Start, so capture begins with the first Step
    // after starting. Words 5 and 7 are not compared.
    for (std::uint32_t r = 0; r < records; ++r) {
      const float* w = &buffer[static_cast<std::size_t>(r) * static_cast<std::size_t>(l.words)];
      const RT_SAMPLE& s = samples[r];
      ASSERT_EQ(w[0], static_cast<float>(s.timeStamp)) << r;
      EXPECT_EQ(w[1], s.state);
      EXPECT_EQ(w[2], s.elevation);
      EXPECT_EQ(w[3], s.azimuth);
      EXPECT_EQ(w[4], s.ifmDisplacement);
      EXPECT_EQ(w[6], s.beamPositionX);
      EXPECT_EQ(w[8], s.beamPositionY);
      EXPECT_EQ(w[9], s.levelA);
      EXPECT_EQ(w[10], s.levelB);
      if (l.words >= 12) {
        EXPECT_EQ(w[11], static_cast<float>(s.statusBits));
      }
      if (l.words == 18) {
        EXPECT_EQ(w[12], s.admIntensity);
        EXPECT_EQ(w[13], s.admRawDistance);
        EXPECT_EQ(w[14], s.admChannel2);
        EXPECT_EQ(w[15], s.admChannel3);
        EXPECT_EQ(w[16], s.admChannel1);
        EXPECT_EQ(w[17], s.admAux);
      }
    }
    // Record 1 starts exactly one stride of l.words floats in, so records are packed back to back
    // with no header or padding.
    EXPECT_EQ(buffer[static_cast<std::size_t>(l.words)], static_cast<float>(samples[1].timeStamp));
  }
}

TEST_F(CaptureTest, HandOverProgressesAtTheLinkRate) {
  kav::sim::Scene scene = simtest::AdmScene();
  // At 5000 records per second the 1000 records need 0.2 s on the link.
  scene.transferRecordsPerSecond = 5000.0;
  Load(scene);
  const std::uint32_t task = Arm(kAdmMask, 1000);
  ASSERT_EQ(store().Start(task), 1);
  Run(1.1);
  std::vector<float> buffer(18 * 1000);
  // Nothing counts as received until Retrieve starts the hand-over.
  EXPECT_EQ(store().Received(task, instrument.Seconds()), 0u);
  ASSERT_EQ(store().Retrieve(task, buffer.data(), 18 * 1000, instrument.Seconds()), 1);
  // After 0.1 s about half of the 1000 records have arrived, so the count must fall strictly
  // between 0 and 1000.
  Run(0.1);
  const std::uint32_t partly = store().Received(task, instrument.Seconds());
  EXPECT_GT(partly, 0u);
  EXPECT_LT(partly, 1000u);
  // After 0.25 s in all, the 0.2 s transfer is done and all 1000 records have arrived.
  Run(0.15);
  EXPECT_EQ(store().Received(task, instrument.Seconds()), 1000u);
}

TEST_F(CaptureTest, SoftwareTriggerStartsAWaitingTaskAndTheDelaySkipsSamples) {
  Load(simtest::AdmScene());
  // Trigger event 2 waits for a software trigger, with a delay of 5 samples and 10 records.
  const std::uint32_t task = Arm(kBaseMask, 10, 2, 5);
  // Without a trigger the task stays in the created state and records nothing.
  Run(0.05);
  EXPECT_EQ(StatusOf(task), kav::sim::kTaskCreated);
  const std::uint32_t triggeredAt = instrument.Sample().timeStamp;
  ASSERT_EQ(store().SoftTrigger(task), 1);
  Run(0.05);
  EXPECT_EQ(StatusOf(task), kSimTaskComplete);
  std::vector<float> buffer(11 * 10);
  ASSERT_EQ(store().Retrieve(task, buffer.data(), 110, instrument.Seconds()), 1);
  // Timestamps count one per sample. With a delay of 5, the first record is 6 samples after the
  // one current at the trigger, and the tenth is 15 samples after it, so the records are
  // consecutive.
  EXPECT_EQ(buffer[0], static_cast<float>(triggeredAt + 6));
  EXPECT_EQ(buffer[11 * 9], static_cast<float>(triggeredAt + 15));
}

TEST_F(CaptureTest, RefusesWhatTheControllerCannotDo) {
  kav::sim::Scene scene = simtest::FixtureScene("level_tracker.prm", false);
  // The level scene has no ADM, so the ADM mask is refused.
  scene.minorRevision = 42;  // too old for the status word
  scene.captureMemoryRecords = 1000;
  Load(scene);
  std::uint32_t task = 0;
  ASSERT_EQ(store().Create(&task), 1);
  EXPECT_EQ(store().SelectChannels(task, kAdmMask), 0);
  EXPECT_EQ(store().SelectChannels(task, kStatusMask), 0);
  EXPECT_EQ(store().SelectChannels(task, 1u << 30), 0);
  EXPECT_EQ(store().SelectTrigger(task, 3, 0), 0);
  // captureMemoryRecords sets the upper bound, so 1001 is refused. Zero records is refused too.
  EXPECT_EQ(store().SetRecords(task, 1001), 0);
  EXPECT_EQ(store().SetRecords(task, 0), 0);
  EXPECT_EQ(store().Start(task), 0) << "no channels chosen yet";
  std::vector<float> buffer(11);
  // Retrieve needs a completed task, and this task was never started.
  EXPECT_EQ(store().Retrieve(task, buffer.data(), 11, 0.0), 0) << "nothing complete to hand over";
  EXPECT_EQ(store().Delete(task), 1);
  // A second delete fails because the task is gone, and Status on a deleted task also returns 0.
  EXPECT_EQ(store().Delete(task), 0);
  std::uint32_t status = 0;
  EXPECT_EQ(store().Status(task, &status), 0);
}

}  // namespace
