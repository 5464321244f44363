/*
 * Implements the session: Start scales the process clock and picks the simulated controller, the
 * default one or one registered from a scene file. SetCommand records the running command so that
 * Fail and FailTool can name it, and Fail turns one expected error number into a "refused"
 * success. Run and Wait are the polling loops: both measure elapsed tracker time with
 * plat::NowMsPrecise, check Interrupted on every pass, and report about every 500 ms of real time.
 * NextSample paces both loops on the library's per-sample event, which the constructor opens and
 * the destructor closes.
 */
#include "session.h"

#include <chrono>
#include <cmath>
#include <filesystem>

#include "interrupt.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "sim/scene_format.h"

namespace trackerctl {

namespace {

using RealClock = std::chrono::steady_clock;
constexpr auto kProgressEvery = std::chrono::milliseconds(500);

double SecondsSince(RealClock::time_point start) {
  return std::chrono::duration<double>(RealClock::now() - start).count();
}

// The controller's operating mode, as the phase of an operation that says nothing more itself.
std::string ModeName(int status) {
  switch (status) {
    case 0:
      return "idle";
    case 1:
      return "servo";
    case 2:
      return "tracking";
    case 3:
      return "tracking without reflector";
    case 5:
      return "encoder index search";
    case 7:
      return "target search";
    case 8:
      return "ADM search";
    default:
      return "mode " + std::to_string(status);
  }
}

}  // namespace

// Maps an outcome to the process exit code; the return after the switch covers a value outside the
// four enumerators.
int ExitCode(Outcome outcome) {
  switch (outcome) {
    case Outcome::kOk:
      return kExitOk;
    case Outcome::kFailed:
      return kExitFailed;
    case Outcome::kUsage:
      return kExitUsage;
    case Outcome::kInterrupted:
      return kExitInterrupted;
  }
  return kExitFailed;
}

Session::Session(Output& out) : m_out(out) { m_update = plat::OpenEvent("UpdateEvent"); }

Session::~Session() {
  if (m_update != nullptr) plat::CloseEvent(static_cast<plat::EventHandle>(m_update));
}

// The simulated controller announces its samples once per real millisecond, in batches when time
// runs scaled, and the library processes the newest sample of each batch. Its finest timing rule
// (one ADM sample every 20 ms of tracker time for the nest referencing, fifty of them within 5 s)
// therefore breaks once a real millisecond, stretched by a loaded machine's scheduling, spans more
// than 20 ms of tracker time. kMaxTimeScale keeps a margin for a busy 2-core machine.
Outcome Session::Start(const GlobalOptions& options) {
  // The isfinite test is needed because NaN fails both comparisons and would otherwise pass; a
  // scale of 30 is refused against the limit of 25.
  if (!std::isfinite(options.scale) || options.scale <= 0.0 || options.scale > kMaxTimeScale) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "time scale %g refused: the simulated tracker honours scales above 0 up to %g (it delivers "
                  "samples once per real millisecond, and homing needs one every 20 ms of tracker time)",
                  options.scale, kMaxTimeScale);
    return FailTool(text, Outcome::kUsage);
  }
  plat::Clock::Instance().SetScaled(options.scale);
  // With no scene the built-in default controller is used and no "scene" event is reported.
  if (options.scene.empty()) {
    m_sim = velcore::DefaultSimulator();
    return Outcome::kOk;
  }
  std::error_code ec;
  // The error_code overload keeps a missing or unreadable path from throwing, so it becomes a
  // usage failure.
  if (!std::filesystem::is_regular_file(options.scene, ec)) {
    return FailTool("scene " + options.scene + " is not a readable file", Outcome::kUsage);
  }
  const kav::sim::SceneParseResult parsed = kav::sim::LoadSceneFile(options.scene);
  if (!parsed.ok) {
    return FailTool("scene " + options.scene + " line " + std::to_string(parsed.line) + ": " + parsed.message,
                    Outcome::kUsage);
  }
  std::string error;
  m_sim = velcore::RegisterSimulator(parsed.scene, &error);
  if (!m_sim) return FailTool("scene " + options.scene + ": " + error, Outcome::kUsage);
  m_out.Event("scene", parsed.scene.name,
              {{"port", parsed.scene.port}, {"rate", static_cast<double>(parsed.scene.rate), "baud"}});
  return Outcome::kOk;
}

void Session::SetCommand(const std::string& name, const Context& context) {
  m_command = name;
  m_context = context;
  // Clears the previous command's explainer so that it cannot annotate this command's failures.
  m_explainer = nullptr;
}

Outcome Session::Fail(int err, const std::string& detail, const std::vector<std::string>& paths) {
  Context context = m_context;
  context.detail = detail;
  context.paths = paths;
  // The explainer runs before the expectation check, so its detail also reaches the failure
  // report.
  if (m_explainer) m_explainer(err, &context.detail, &context.paths);
  // The expectation is used up once: after ExpectError(5), a first Fail(5) returns kOk as a
  // refusal and a second returns kFailed; the err >= 0 test keeps the -1 marker from ever
  // matching.
  if (err == m_expected && err >= 0) {
    m_expected = -1;
    m_out.Event("refused", std::string(m_tracker.errorMsg(err)) + " (as expected)",
                {{"command", m_command}, {"error", static_cast<double>(err)}});
    return Outcome::kOk;
  }
  m_out.Failure(m_command, err, m_tracker.errorMsg(err), context);
  return Outcome::kFailed;
}

Outcome Session::FailTool(const std::string& message, Outcome outcome) {
  m_out.Failure(m_command.empty() ? "trackerctl" : m_command, -1, message, m_context);
  return outcome;
}

void Session::NextSample() {
  if (m_update == nullptr || !m_connected) {
    plat::SleepMs(1);
    return;
  }
  const auto event = static_cast<plat::EventHandle>(m_update);
  // Resetting first means a signal left from an earlier sample cannot end the wait at once; the 20
  // ms time-out bounds the wait when no sample arrives.
  plat::ResetEvent(event);
  plat::Wait(event, 20);
}

Outcome Session::Run(const std::string& operation, const StepFn& step, double limitMs, const PhaseFn& phase) {
  bool done = false;
  int err = 0;
  const RealClock::time_point realStart = RealClock::now();
  RealClock::time_point nextProgress = realStart + kProgressEvery;
  const double clockStart = plat::NowMsPrecise();
  for (;;) {
    const bool stop = Interrupted();
    // The stop flag goes to the step before returning, so the operation can wind itself down on
    // Ctrl-C.
    const bool ok = step(&done, stop, &err);
    if (stop) {
      m_out.Event("stopped", operation + " stopped on request", {{"elapsed", SecondsSince(realStart), "s"}});
      return Outcome::kInterrupted;
    }
    if (!ok) return Fail(err);
    if (done) return Outcome::kOk;
    const double elapsedMs = plat::NowMsPrecise() - clockStart;
    if (elapsedMs > limitMs) {
      int ignored = 0;
      // One last step with the stop request lets the operation halt; its error is deliberately
      // discarded because the time-out is what gets reported.
      step(&done, true, &ignored);
      char text[160];
      std::snprintf(text, sizeof text, "%s did not finish within %.0f s of tracker time and was stopped",
                    operation.c_str(), limitMs / 1000.0);
      return FailTool(text);
    }
    if (RealClock::now() >= nextProgress) {
      nextProgress = RealClock::now() + kProgressEvery;
      Fields fields{{"tracker_time", elapsedMs / 1000.0, "s"}};
      // The label falls back in order: the caller's phase text, then the controller's mode once
      // connected, otherwise "connecting".
      std::string text = "connecting";
      if (phase) {
        text = phase(&fields);
      } else if (m_connected) {
        text = ModeName(m_tracker.TrackerMonitoringData(8)->status);
      }
      m_out.Progress(operation, text, SecondsSince(realStart), fields);
    }
    NextSample();
  }
}

Outcome Session::Wait(const std::string& operation, double clockMs, const std::function<bool(double)>& each,
                      const std::function<bool()>& poll) {
  const RealClock::time_point realStart = RealClock::now();
  RealClock::time_point nextReport = realStart + kProgressEvery;
  const double clockStart = plat::NowMsPrecise();
  for (;;) {
    if (Interrupted()) {
      m_out.Event("stopped", operation + " stopped on request", {{"elapsed", SecondsSince(realStart), "s"}});
      return Outcome::kInterrupted;
    }
    const double elapsed = plat::NowMsPrecise() - clockStart;
    if (elapsed >= clockMs) return Outcome::kOk;
    if (each && RealClock::now() >= nextReport) {
      nextReport = RealClock::now() + kProgressEvery;
      if (!each(elapsed / 1000.0)) return Outcome::kOk;
    }
    if (poll) {
      if (!poll()) return Outcome::kOk;
      NextSample();
      continue;
    }
    const double remaining = clockMs - elapsed;
    // Each sleep is at most the remaining time, capped so that interrupts and reports are checked
    // often; ceil keeps a fractional remainder such as 0.4 ms from becoming a zero-length sleep.
    plat::SleepMs(static_cast<std::uint32_t>(std::ceil(std::min(remaining, 20.0 * plat::Clock::Instance().Factor()))));
  }
}

Outcome Session::NeedConnection() {
  if (m_connected) return Outcome::kOk;
  return FailTool("not connected: run connect first");
}

Outcome Session::Close() {
  if (!m_connected) return Outcome::kOk;
  int err = 0;
  const bool closed = m_tracker.TrackerClosingOperation(&err);
  // The flag is cleared even when closing fails, so a later Close returns kOk without trying
  // again.
  m_connected = false;
  if (!closed) return Fail(err);
  m_out.Event("closed", "link closed");
  return Outcome::kOk;
}

}  // namespace trackerctl
