#pragma once
// A controller that streams the same tracking sample again and again with a rising time stamp and
// records nothing (the scripted controller's call log allocates), for allocation tests and
// benchmarks of the real-time cycle.

#include <cstring>

#include "support/fake_controller.h"

namespace kavtest {

class QuietLamp : public LED_MANAGER {
 public:
  int updateStatus(LEDSTATUS) override { return 1; }
  int ParamReceiptAckldg() override { return 1; }
};

// Sample number `time` of a reflector moving a little near 2 m: tracking, or with the beam lost.
inline RT_SAMPLE StreamSample(std::uint32_t time, bool tracking) {
  RT_SAMPLE s{};
  s.timeStamp = time;
  s.state = tracking ? kModeTracking : kModeTrackingNoReflector;
  s.elevation = 10.0f + 1e-5f * static_cast<float>(time % 100);
  s.azimuth = 20.0f;
  s.ifmDisplacement = 0.01f * static_cast<float>(time % 1000);
  s.photoSignalA = s.photoSignalB = 0.5f;
  s.temperature = 21.0f;
  s.pressure = 750.0f;
  s.statusBits = tracking ? (kStatusLocked | kStatusInPosition) : 0;
  s.admIntensity = 8000.0f;
  s.admRawDistance = 2000.0f + 0.001f * static_cast<float>(time % 7);
  s.levelB = 100.0f;
  return s;
}

class StreamingController : public FakeController {
 public:
  StreamingController() { m_ledMgr = &lamp; }
  int RetrieveRTData(void* out) override {
    ++time;
    // Every 500 samples the beam is lost for 50, so the cycle also runs its lost-target paths.
    const RT_SAMPLE s = StreamSample(time, !withBreaks || time % 500 < 450);
    std::memcpy(out, &s, sizeof s);
    return 1;
  }
  int StartRTDataTransmission() override { return 1; }

  QuietLamp lamp;
  std::uint32_t time = 0;
  bool withBreaks = true;
};

}  // namespace kavtest
