#pragma once
// A tracker initialised on the default scene and tracking the nest, closed at the end of the test.

#include "integration/tracker/tracker_fixture.h"

namespace linksit {

class TrackingFixture : public tracker_it::TrackerFixture {
 protected:
  void TearDown() override {
    int err = 0;
    if (tracker) tracker->TrackerClosingOperation(&err);
    TrackerFixture::TearDown();
  }

  void StartTracking() {
    sim = Register(kav::sim::DefaultScene());
    int err = 0;
    ASSERT_TRUE(Initialise(tracker_it::FixtureBase("adm_tracker"), &err)) << tracker->errorMsg(err);
    TrackAndReset(sim);
  }

  velcore::SimulatorHandle sim;
};

}  // namespace linksit
