// Whether a usable level sensor is present.

#include <gtest/gtest.h>

#include "support/fake_controller.h"
#include "support/tracker_probe.h"

namespace {

// The table count must be 0 or above 1 (here 9); a single knot is refused. The raw reading must
// lie strictly inside ±30000, so 29999 passes and ±30000 fail.
TEST(LevelAvailability, NeedsATableAndAReadingInRange) {
  kavtest::ScopedFakeFactory factory;
  kavtest::TrackerProbe t;
  const struct {
    int knots;
    float raw;
    bool available;
  } cases[] = {{9, 120.0f, true}, {0, 120.0f, true}, {1, 120.0f, false}, {9, 29999.0f, true},
               {9, 30000.0f, false}, {9, -30000.0f, false}};
  for (const auto& c : cases) {
    t.m_levelTable1.count = c.knots;
    t.m_levelRaw = c.raw;
    EXPECT_EQ(t.IsLevelAvailable(), c.available) << c.knots << " knots, raw " << c.raw;
  }
  // Leaves the table count at 0 after the last case.
  t.m_levelTable1.count = 0;
}

}  // namespace
