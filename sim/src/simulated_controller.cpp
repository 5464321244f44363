/*
 * Runs a simulated controller against the wall clock. The instrument advances one sample per
 * period, counted from creation, and nearly every public call first catches up with the clock
 * under one mutex. The link, stream, silence and stream-stop flags decide whether each stepped
 * sample is stored as the latest and counted. Calls that change the stream state catch up before
 * changing it, so samples already due are judged by the old state. Reflector, fault and trigger
 * calls reach the instrument through With.
 */
#include "sim/simulated_controller.h"

#include "platform/clock.h"

namespace kav::sim {

// Returns nullptr if the instrument cannot load the scene, passing error straight to its Load;
// otherwise the scene's silence and refused commands seed the live flags.
std::shared_ptr<SimulatedController> SimulatedController::Create(const Scene& scene, std::string* error) {
  std::shared_ptr<SimulatedController> c(new SimulatedController());
  if (!c->m_instrument.Load(scene, error)) return nullptr;
  c->m_scene = scene;
  c->m_serial = c->m_instrument.Serial();
  // The period is in milliseconds: a scene at 250 Hz samples every 4 ms.
  c->m_periodMs = 1000.0 / scene.sampleRateHz;
  c->m_startMs = plat::NowMsPrecise();
  c->m_silent = scene.silent;
  c->m_refused.insert(scene.refusedCommands.begin(), scene.refusedCommands.end());
  return c;
}

// A sample is delivered only while streaming, not stopped, not silent, and outside every scene
// stop window. The windows are judged by the instrument's own seconds, not by the wall clock.
bool SimulatedController::DeliveringLocked() const {
  if (!m_streaming || m_streamStopped || m_silent) return false;
  const double t = m_instrument.Seconds();
  for (const TimeWindow& w : m_scene.streamStops) {
    if (w.Contains(t)) return false;
  }
  return true;
}

void SimulatedController::CatchUpLocked() {
  // A nanosecond of slack: a sample falls due exactly when the clock reaches its time.
  const double now = plat::NowMsPrecise() + 1e-6;
  // With no link open nobody sees the samples: a long gap is skipped rather than computed, so that
  // a controller left alone for long answers at once when a link opens again.
  const double due = (now - m_startMs) / m_periodMs;
  const double behind = due - static_cast<double>(m_instrument.SampleCount());
  // Skipping the whole part of behind less half the cap leaves about half the cap plus a fraction
  // due, which the loop below then steps.
  if (!m_linkOpen && behind > static_cast<double>(kMaxCatchUp)) {
    m_instrument.Skip(static_cast<std::uint64_t>(behind) - kMaxCatchUp / 2);
  }
  std::uint64_t steps = 0;
  // At most kMaxCatchUp samples are stepped per call, so a large backlog with a link open is
  // worked off over several calls. Sample n+1 falls due at start + (n+1) periods.
  while (steps < kMaxCatchUp && m_startMs + static_cast<double>(m_instrument.SampleCount() + 1) * m_periodMs <= now) {
    m_instrument.Step();
    ++steps;
    // Delivery is judged after each step, so a stop window that opens partway through a backlog
    // withholds only the samples inside it.
    if (DeliveringLocked()) {
      m_latest = m_instrument.Sample();
      m_haveLatest = true;
      ++m_delivered;
    }
  }
}

bool SimulatedController::OpenLink() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A silent controller cannot be connected, and a second open on a live link is refused.
  if (m_linkOpen || m_silent) return false;
  m_linkOpen = true;
  return true;
}

void SimulatedController::CloseLink() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_linkOpen = false;
  // Closing also ends the stream, so a reopened link delivers nothing until StartStream.
  m_streaming = false;
}

bool SimulatedController::LinkOpen() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_linkOpen;
}

void SimulatedController::StartStream() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Catching up first keeps samples that fell due before the stream started from being delivered.
  CatchUpLocked();
  m_streaming = true;
}

void SimulatedController::StopStream() {
  std::lock_guard<std::mutex> lock(m_mutex);
  CatchUpLocked();
  m_streaming = false;
}

bool SimulatedController::Streaming() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_streaming;
}

std::uint64_t SimulatedController::Pump() {
  std::lock_guard<std::mutex> lock(m_mutex);
  CatchUpLocked();
  // Returns the running total of delivered samples, not the number delivered by this call.
  return m_delivered;
}

bool SimulatedController::LatestSample(RT_SAMPLE* out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  CatchUpLocked();
  // Stays false until the first sample is delivered; after that the last one is returned even if
  // delivery has since stopped.
  if (!m_haveLatest || !out) return false;
  *out = m_latest;
  return true;
}

void SimulatedController::SetSilent(bool silent) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_silent = silent;
}

bool SimulatedController::Silent() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_silent;
}

void SimulatedController::SetRefused(const std::string& command, bool refused) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (refused) {
    m_refused.insert(command);
  } else {
    m_refused.erase(command);
  }
}

bool SimulatedController::Refuses(std::string_view command) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Silence refuses every command, whatever the refused set holds.
  return m_silent || m_refused.find(command) != m_refused.end();
}

void SimulatedController::SetStreamStopped(bool stopped) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Catching up first applies the stop only to samples due from now on.
  CatchUpLocked();
  m_streamStopped = stopped;
}

TruthSnapshot SimulatedController::Truth() {
  return With([](Instrument& i) { return i.Truth(); });
}

bool SimulatedController::ReflectorPosition(const std::string& name, Vec3* p) {
  return With([&](Instrument& i) { return i.ReflectorPosition(name, p); });
}

bool SimulatedController::PlaceReflector(const std::string& name, const Vec3& p) {
  return With([&](Instrument& i) { return i.PlaceReflector(name, p); });
}

void SimulatedController::SetReflectorPath(const ReflectorSetup& setup) {
  With([&](Instrument& i) { i.SetReflectorPath(setup); });
}

bool SimulatedController::SetBlocked(const std::string& name, bool blocked) {
  return With([&](Instrument& i) { return i.SetBlocked(name, blocked); });
}

void SimulatedController::SetStatusFault(int bit, bool on) {
  With([&](Instrument& i) { i.SetStatusFault(bit, on); });
}

void SimulatedController::PressTrigger(double seconds) {
  With([&](Instrument& i) { i.PressTrigger(seconds); });
}

void SimulatedController::InjectCrcErrors(std::uint32_t n) {
  With([&](Instrument& i) { i.InjectCrcErrors(n); });
}

}  // namespace kav::sim
