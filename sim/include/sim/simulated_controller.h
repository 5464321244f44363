#pragma once
// A simulated tracker controller as the controller library reaches it over its link: the
// instrument run against the process clock (plat::Clock), its sample stream, the link's state and
// the faults injected into it. Thread-safe: the library's calls, its sample producer and the tests
// that read the truth or inject faults all go through one mutex, held only while the instrument
// catches up with the clock and does the work asked for.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "kavtracker/controller.h"
#include "sim/instrument.h"
#include "sim/scene.h"

namespace kav::sim {

class SimulatedController {
 public:
  // Null (with a message) when the scene cannot be built. The instrument starts at the current
  // clock time.
  static std::shared_ptr<SimulatedController> Create(const Scene& scene, std::string* error);

  // Runs fn on the instrument, caught up with the clock, under the lock. fn must not call back into
  // this controller.
  template <typename Fn>
  auto With(Fn&& fn) -> decltype(fn(std::declval<Instrument&>())) {
    std::lock_guard<std::mutex> lock(m_mutex);
    CatchUpLocked();
    return std::forward<Fn>(fn)(m_instrument);
  }

  const Scene& scene() const { return m_scene; }
  std::uint32_t Serial() const { return m_serial; }

  // The link is exclusive, like a serial port: false when already open or the controller is silent.
  bool OpenLink();
  void CloseLink();
  bool LinkOpen() const;

  // The real-time stream: while it runs, every sample is delivered.
  void StartStream();
  void StopStream();
  bool Streaming() const;
  // Catches up with the clock; the number of samples delivered so far.
  std::uint64_t Pump();
  // The newest delivered sample; false while none has been delivered.
  bool LatestSample(RT_SAMPLE* out);

  // Faults.
  void SetSilent(bool silent);
  bool Silent() const;
  void SetRefused(const std::string& command, bool refused);
  bool Refuses(std::string_view command) const;
  void SetStreamStopped(bool stopped);

  // The truth behind the newest sample, and changes of the scene while it runs (the same as
  // through With on the instrument).
  TruthSnapshot Truth();
  bool ReflectorPosition(const std::string& name, Vec3* p);
  bool PlaceReflector(const std::string& name, const Vec3& p);
  void SetReflectorPath(const ReflectorSetup& setup);
  bool SetBlocked(const std::string& name, bool blocked);
  void SetStatusFault(int bit, bool on);
  void PressTrigger(double seconds);
  void InjectCrcErrors(std::uint32_t n);
  // Milliseconds of clock time per sample.
  double SamplePeriodMs() const { return m_periodMs; }

  // Most samples one catch-up computes, so that a long stall of the caller does not hold the lock
  // for long; the instrument then catches up over the following calls.
  static constexpr std::uint64_t kMaxCatchUp = 20000;

 private:
  SimulatedController() = default;
  void CatchUpLocked();
  bool DeliveringLocked() const;

  mutable std::mutex m_mutex;
  Scene m_scene;
  Instrument m_instrument;
  std::uint32_t m_serial = 0;
  double m_startMs = 0.0;
  double m_periodMs = 1.0;
  RT_SAMPLE m_latest{};
  bool m_haveLatest = false;
  std::uint64_t m_delivered = 0;
  bool m_linkOpen = false;
  bool m_streaming = false;
  bool m_streamStopped = false;
  bool m_silent = false;
  std::set<std::string, std::less<>> m_refused;
};

}  // namespace kav::sim
