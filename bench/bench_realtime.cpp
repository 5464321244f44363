// The real-time cycle: the cost of one calculation and the time from the controller's per-sample
// event to "UpdateEvent" with one sample outstanding. The rate the thread sustains, with the samples
// it skips, is measured by bench_stream against a producer at fixed rates.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/event.h"
#include "platform/thread.h"
#include "support/streaming_controller.h"
#include "support/tracker_probe.h"

namespace {

using kavtest::StreamingController;

// A ready tracker with realistic tables on the streaming controller.
struct Bench {
  Bench() {
    controller.withBreaks = false;
    t.m_pParams = new float[125]();
    t.m_pParams[93] = t.m_pParams[95] = 0.5f;
    t.m_pParams[108] = t.m_pParams[110] = 1.0f;
    t.m_systemState = 1;
    t.m_distanceBase = 2000.0f;
    t.m_birdBathDistance = 254.0;
    for (int i = 0; i < 60; ++i) {
      table[2 * i] = -300.0f + 10.0f * static_cast<float>(i);
      table[2 * i + 1] = 3.0f * static_cast<float>((i % 5) - 2);
    }
    t.m_encTableAz = t.m_encTableEl = table;
    t.m_encCountAz = t.m_encCountEl = 60;
    t.m_calParams[19] = t.m_calParams[20] = 1.0f;
    t.Attach(&controller);
  }
  ~Bench() {
    t.m_encTableAz = t.m_encTableEl = nullptr;
    t.m_encCountAz = t.m_encCountEl = 0;
  }
  kavtest::ScopedFakeFactory factory;
  kavtest::TrackerProbe t;
  StreamingController controller;
  float table[120];
};

void BM_RealTimeCalculation(benchmark::State& state) {
  Bench b;
  b.t.m_admAvailable = static_cast<std::uint8_t>(state.range(0));
  for (auto _ : state) {
    b.t.RealTime_Calculation();
    benchmark::DoNotOptimize(b.t.m_rtLive.x);
  }
}
BENCHMARK(BM_RealTimeCalculation)->Arg(0)->Arg(1);

// Event to "UpdateEvent" through the real monitoring thread, one sample at a time; reports the
// median and 99th percentile.
void BM_EventToUpdate(benchmark::State& state) {
  Bench b;
  b.t.m_trackerSN = 4242;
  plat::EventHandle data = plat::CreateEvent(true, false, "Event4242");
  b.t.ResumeRtStream();
  auto update = static_cast<plat::EventHandle>(b.t.m_hUpdateEvent);
  std::vector<double> micros;
  micros.reserve(1 << 20);
  for (auto _ : state) {
    plat::ResetEvent(update);
    const auto start = std::chrono::steady_clock::now();
    plat::SetEvent(data);
    plat::Wait(update, plat::kInfinite);
    const auto end = std::chrono::steady_clock::now();
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
  plat::CloseEvent(data);
}
BENCHMARK(BM_EventToUpdate)->Iterations(20000)->UseRealTime();

}  // namespace
