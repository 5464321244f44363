// Samples computed and samples skipped, told by the controller's time stamps.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/ready_tracker.h"

namespace {

using kavtest::ReadyTracker;

struct Counts {
  std::uint32_t processed, skipped;
};

// A fresh tracker per call keeps the cases apart; each stamp drives one cycle as a tracking sample
// whose other three values are zero, and both counters are read once at the end.
Counts Feed(const std::vector<std::uint32_t>& stamps) {
  ReadyTracker r;
  for (std::uint32_t s : stamps) r.Cycle(ReadyTracker::Tracking(s, 0.0f, 0.0f, 0.0f));
  Counts c{};
  r.t.GetSampleCounts(&c.processed, &c.skipped);
  return c;
}

// Expected counts follow the stamp spacing: in {10, 12, 14, 20, 22} the step is 2, so 14 to 20 is
// three steps with two samples skipped; after 0xFFFFFFFF the stamp 2 is three units on, skipping 0
// and 1; a repeated stamp adds nothing, and a lower stamp starts over without counting a gap.
TEST(SampleCounts, TimeStampsTellTheSamplesNeverComputed) {
  const struct {
    const char* name;
    std::vector<std::uint32_t> stamps;
    std::uint32_t processed, skipped;
  } cases[] = {
      {"every sample", {1, 2, 3, 4}, 4, 0},
      {"the same sample fetched again", {1, 2, 2, 3}, 3, 0},
      {"two missing", {1, 2, 5, 6}, 4, 2},
      {"a slower stream: two units a sample", {10, 12, 14, 20, 22}, 5, 2},
      {"across the wrap of the counter", {0xFFFFFFFEu, 0xFFFFFFFFu, 2u}, 3, 2},
      {"a new stream starting lower", {100, 101, 5, 6}, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Counts counts = Feed(c.stamps);
    EXPECT_EQ(counts.processed, c.processed);
    EXPECT_EQ(counts.skipped, c.skipped);
  }
}

// Either output pointer may be null, and asking for the processed count alone still fills it.
TEST(SampleCounts, NullOutputsAreAllowed) {
  ReadyTracker r;
  r.Cycle(ReadyTracker::Tracking(1, 0.0f, 0.0f, 0.0f));
  r.t.GetSampleCounts(nullptr, nullptr);
  std::uint32_t processed = 0;
  r.t.GetSampleCounts(&processed, nullptr);
  EXPECT_EQ(processed, 1u);
}

}  // namespace
