// The monitoring thread fed by a producer at a fixed sample rate, as a controller streams: how many
// samples it computes, how many it never computes (it always takes the newest sample, so a thread
// that falls behind merges samples), and the time from the per-sample event to "UpdateEvent".

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "support/fake_controller.h"
#include "support/streaming_controller.h"
#include "support/tracker_probe.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSeconds = 2.0;
constexpr std::uint32_t kWarmUp = 100;

// Hands out the newest sample the producer has published, stamped with its index: one time-stamp
// step per sample, so the library's count of skipped samples is exact.
class PacedController : public kavtest::FakeController {
 public:
  PacedController() {
    m_ledMgr = &lamp;
    Log().SetQuiet(true);
  }
  int RetrieveRTData(void* out) override {
    const std::uint32_t index = latest.load(std::memory_order_acquire);
    const RT_SAMPLE s = kavtest::StreamSample(index, true);
    std::memcpy(out, &s, sizeof s);
    fetched.store(index, std::memory_order_release);
    if (index < taken.size()) taken[index] = 1;
    return 1;
  }
  int StartRTDataTransmission() override { return 1; }

  kavtest::QuietLamp lamp;
  std::atomic<std::uint32_t> latest{0};
  std::atomic<std::uint32_t> fetched{0};
  std::vector<std::uint8_t> taken;  // per sample index: fetched by a cycle (made before the run)
};

// Waits until `when`, sleeping while it is far and spinning for the last stretch, so that the
// producer keeps time like a controller's clock.
void WaitUntil(Clock::time_point when) {
  for (;;) {
    const auto left = when - Clock::now();
    if (left <= Clock::duration::zero()) return;
    if (left > std::chrono::microseconds(300)) std::this_thread::sleep_for(left - std::chrono::microseconds(200));
  }
}

// A sample no cycle took had, until the next one replaced it, a window of one period when the
// producer kept time. When the producer itself was held off (the machine stalled it too) and
// published the next sample less than a quarter period later, no consumer could take both: those
// losses are `bunched`; `missed` are the others, where the consumer had its window and did not wake.
void CountLosses(benchmark::State& state, const std::vector<std::uint8_t>& taken,
                 const std::vector<Clock::time_point>& producedAt, std::chrono::duration<double> period) {
  const auto tooClose = std::chrono::duration_cast<Clock::duration>(period / 4);
  std::uint32_t bunched = 0;
  std::uint32_t missed = 0;
  for (std::size_t i = kWarmUp + 1; i + 1 < producedAt.size(); ++i) {
    if (taken[i]) continue;
    if (producedAt[i + 1] - producedAt[i] < tooClose) {
      ++bunched;
    } else {
      ++missed;
    }
  }
  state.counters["bunched"] = bunched;
  state.counters["missed"] = missed;
}

double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0.0;
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i), v.end());
  return v[i];
}

void BM_SustainedRate(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  const auto samples = static_cast<std::uint32_t>(rate * kSeconds);
  for (auto _ : state) {
    kavtest::ScopedFakeFactory factory;
    kavtest::TrackerProbe t;
    PacedController controller;
    t.m_pParams = new float[125]();
    t.m_pParams[93] = t.m_pParams[95] = 0.5f;
    t.m_pParams[108] = t.m_pParams[110] = 1.0f;
    t.m_systemState = 1;
    t.m_distanceBase = 2000.0f;
    t.m_admAvailable = 1;
    t.m_trackerSN = 4545;
    auto* original = static_cast<SIXDTRACKER*>(t.GetTck());
    t.Attach(&controller);
    plat::EventHandle data = plat::CreateEvent(true, false, "Event4545");
    auto update = static_cast<plat::EventHandle>(t.m_hUpdateEvent);
    std::vector<Clock::time_point> producedAt(samples + 1);
    controller.taken.assign(samples + 1, 0);
    std::vector<double> latencyUs;
    latencyUs.reserve(samples);
    t.ResumeRtStream();

    std::atomic<bool> producing{true};
    std::thread listener([&] {
      std::uint32_t last = 0;
      while (producing.load(std::memory_order_acquire)) {
        if (plat::Wait(update, 20) != plat::WaitResult::kSignaled) continue;
        const auto now = Clock::now();
        plat::ResetEvent(update);
        const std::uint32_t i = controller.fetched.load(std::memory_order_acquire);
        if (i == 0 || i == last || i > samples) continue;
        last = i;
        latencyUs.push_back(std::chrono::duration<double, std::micro>(now - producedAt[i]).count());
      }
    });
    const auto start = Clock::now() + std::chrono::milliseconds(5);
    const auto period = std::chrono::duration<double>(1.0 / rate);
    std::uint32_t warmProcessed = 0;
    std::uint32_t warmSkipped = 0;
    for (std::uint32_t i = 1; i <= samples; ++i) {
      WaitUntil(start + std::chrono::duration_cast<Clock::duration>(period * i));
      producedAt[i] = Clock::now();
      controller.latest.store(i, std::memory_order_release);
      plat::SetEvent(data);
      // The first samples wake a thread that has not run yet: they are warm-up, not the rate.
      if (i == kWarmUp) t.GetSampleCounts(&warmProcessed, &warmSkipped);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the last sample's cycle
    producing.store(false, std::memory_order_release);
    listener.join();
    t.PauseRtStream();

    std::uint32_t processed = 0;
    std::uint32_t skipped = 0;
    t.GetSampleCounts(&processed, &skipped);
    processed -= warmProcessed;
    skipped -= warmSkipped;
    const double produced = samples - kWarmUp;
    state.counters["produced"] = produced;
    state.counters["processed"] = processed;
    state.counters["skipped"] = skipped;
    state.counters["lost_pct"] = 100.0 * skipped / produced;
    CountLosses(state, controller.taken, producedAt, period);
    state.counters["p50_us"] = Percentile(latencyUs, 0.50);
    state.counters["p99_us"] = Percentile(latencyUs, 0.99);
    state.counters["p999_us"] = Percentile(latencyUs, 0.999);
    t.Attach(original);
    plat::CloseEvent(data);
  }
}
BENCHMARK(BM_SustainedRate)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(50000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same producer and the same two-processor machine with no library at all: a thread of its own
// waits on a condition variable and takes the newest sample. What it misses, the machine misses, and
// no normal-priority thread of the library can do better.
void BM_BareWakeup(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  const auto samples = static_cast<std::uint32_t>(rate * kSeconds);
  for (auto _ : state) {
    std::vector<Clock::time_point> producedAt(samples + 1);
    std::vector<std::uint8_t> taken(samples + 1, 0);
    std::mutex mutex;
    std::condition_variable wake;
    std::uint32_t latest = 0;
    bool producing = true;
    std::thread consumer([&] {
      std::unique_lock<std::mutex> lock(mutex);
      std::uint32_t last = 0;
      while (producing) {
        wake.wait(lock, [&] { return latest != last || !producing; });
        last = latest;
        taken[last] = 1;
      }
    });
    const auto start = Clock::now() + std::chrono::milliseconds(5);
    const auto period = std::chrono::duration<double>(1.0 / rate);
    for (std::uint32_t i = 1; i <= samples; ++i) {
      WaitUntil(start + std::chrono::duration_cast<Clock::duration>(period * i));
      producedAt[i] = Clock::now();
      {
        std::lock_guard<std::mutex> guard(mutex);
        latest = i;
      }
      wake.notify_one();
    }
    {
      std::lock_guard<std::mutex> guard(mutex);
      producing = false;
    }
    wake.notify_one();
    consumer.join();
    CountLosses(state, taken, producedAt, period);
  }
}
BENCHMARK(BM_BareWakeup)->Arg(1000)->Arg(5000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
