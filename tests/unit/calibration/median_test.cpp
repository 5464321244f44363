// The median of three.

#include <gtest/gtest.h>

#include "support/fake_controller.h"
#include "support/tracker_probe.h"

namespace {

// Makes the protected mid_value callable from the test.
class MedianProbe final : public CTracker2 {
 public:
  using CTracker2::mid_value;
};

TEST(MidValue, IndexOfTheMedian) {
  kavtest::ScopedFakeFactory factory;
  MedianProbe t;
  const struct {
    float a, b, c;
    int index;
  } cases[] = {{1, 2, 3, 1}, {3, 2, 1, 1}, {2, 1, 3, 0}, {1, 3, 2, 2}, {5, 5, 1, 0}, {1, 5, 5, 1}, {7, 7, 7, 0}};
  // mid_value returns the position 0, 1 or 2 of the median. When values tie, it gives the lower
  // position of the equal pair: {5,5,1} gives 0, {1,5,5} gives 1 and {7,7,7} gives 0.
  for (const auto& c : cases) EXPECT_EQ(t.mid_value(c.a, c.b, c.c), c.index) << c.a << " " << c.b << " " << c.c;
}

}  // namespace
