#pragma once
// A tracker in the ready state with a plain parameter record and the scripted controller, for
// tests that drive the real-time calculation sample by sample.

#include "support/fake_controller.h"
#include "support/tracker_probe.h"

namespace kavtest {

struct ReadyTracker {
  ReadyTracker() {
    fake = FakeController::last;
    t.m_pParams = new float[125]();
    t.m_pParams[93] = 0.5f;  // photosensor reference levels: intensity 1 at signals 0.5 + 0.5
    t.m_pParams[95] = 0.5f;
    t.m_pParams[108] = 1.0f;  // beam positions in mm
    t.m_pParams[110] = 1.0f;
    t.m_birdBathDistance = 254.0;
    t.m_systemState = 1;
  }
  // A tracking sample at the given angles (degrees) and IFM displacement (mm), beam locked and in
  // position, normal air.
  static SampleBuilder Tracking(std::uint32_t time, float elevation, float azimuth, float ifm) {
    SampleBuilder s;
    s.TimeStamp(time).State(2).Angles(elevation, azimuth).Ifm(ifm).Environment(20.0f, 760.0f);
    s.Status(kStatusLocked | kStatusInPosition);
    s.Put<float>(24, 0.5f).Put<float>(32, 0.5f);
    return s;
  }
  // Feeds one sample through the calculation.
  void Cycle(const SampleBuilder& sample) {
    fake->PushSample(sample);
    t.RealTime_Calculation();
  }

  ScopedFakeFactory factory;
  TrackerProbe t;
  FakeController* fake = nullptr;
};

}  // namespace kavtest
