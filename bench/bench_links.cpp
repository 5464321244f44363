// The network data server's packet schedule: a client streams for a minute and measures when each
// packet arrives; the deviation of every period from 200 ms is reported as p50, p99 and maximum,
// with the rate. Run without and with two busy threads of the lowest priority.
//
// Real time throughout (the tracker's clock is left in real mode).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "kavtracker/tracker2.h"
#include "links/packet.h"
#include "platform/socket.h"
#include "support/fake_controller.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kMeasured = std::chrono::seconds(60);
constexpr double kPeriodMs = 200.0;

// Busy threads that keep the cores loaded while the server streams. They run at the lowest
// priority (per thread on Linux), so that the shared machine's other work is not starved.
class Load {
 public:
  explicit Load(int threads) {
    for (int i = 0; i < threads; ++i) {
      m_threads.emplace_back([this] {
        ::setpriority(PRIO_PROCESS, 0, 19);
        volatile double sink = 1.0;
        while (!m_stop.load(std::memory_order_relaxed)) sink = std::sqrt(sink + 1.0);
      });
    }
  }
  ~Load() {
    m_stop = true;
    for (std::thread& t : m_threads) t.join();
  }
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;

 private:
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;
};

// Reads whole packets and notes the arrival time of each.
bool ReadPacket(plat::SocketHandle socket, Clock::time_point* arrival) {
  kav::links::Packet packet{};
  std::size_t got = 0;
  while (got < packet.size()) {
    if (plat::WaitReadable(socket, 2000) != plat::Readiness::kReady) return false;
    const long n = plat::Receive(socket, packet.data() + got, packet.size() - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  *arrival = Clock::now();
  return true;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
  return values[std::min(index, values.size() - 1)];
}

void BM_PacketPeriod(benchmark::State& state) {
  kavtest::ScopedFakeFactory factory;
  CTracker2 tracker;
  tracker.SetServerLoopbackOnly(true);
  int port = 0;
  for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
    const plat::SocketHandle probe = plat::OpenTcpSocket();
    const int candidate = plat::BindIpv4(probe, plat::kLoopbackAddress, 0) ? plat::LocalPort(probe) : 0;
    plat::CloseSocket(probe);
    int err = 0;
    if (candidate != 0 && tracker.InitializeSocket(candidate, nullptr, &err)) port = candidate;
  }
  if (port == 0) {
    state.SkipWithError("no port for the server");
    return;
  }
  for (auto _ : state) {
    const Load load(static_cast<int>(state.range(0)));
    const plat::SocketHandle client = plat::OpenTcpSocket();
    const std::uint8_t start[12] = {0x80, 0x80, 0x80, 0x80, 144, 0, 0, 0, 0x80, 0x80, 0x80, 0x80};
    if (!plat::ConnectIpv4(client, plat::kLoopbackAddress, static_cast<std::uint16_t>(port)) ||
        plat::SendNow(client, start, sizeof start) != static_cast<long>(sizeof start)) {
      plat::CloseSocket(client);
      state.SkipWithError("no connection");
      return;
    }
    std::vector<Clock::time_point> arrivals;
    Clock::time_point arrival;
    const Clock::time_point end = Clock::now() + kMeasured;
    while (Clock::now() < end && ReadPacket(client, &arrival)) arrivals.push_back(arrival);
    plat::CloseSocket(client);

    std::vector<double> deviations;
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
      const double period = std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count();
      deviations.push_back(std::fabs(period - kPeriodMs));
    }
    const double span =
        arrivals.size() > 1 ? std::chrono::duration<double>(arrivals.back() - arrivals.front()).count() : 0.0;
    state.counters["packets"] = static_cast<double>(arrivals.size());
    state.counters["packets_per_s"] = span > 0.0 ? static_cast<double>(arrivals.size() - 1) / span : 0.0;
    state.counters["p50_dev_ms"] = Percentile(deviations, 0.50);
    state.counters["p99_dev_ms"] = Percentile(deviations, 0.99);
    state.counters["max_dev_ms"] = Percentile(deviations, 1.0);
  }
}
// Argument: busy threads beside the server (0: idle).
BENCHMARK(BM_PacketPeriod)->Arg(0)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
