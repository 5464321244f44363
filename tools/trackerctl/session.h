#pragma once
// One tracker object in one process, driven command after command. The session owns the tracker,
// the simulated controller it talks to, the capture buffer that outlives a command, and the loop
// that drives a step-wise operation to its end: one step per processed sample, progress about
// twice a second, a stop request on Ctrl-C, and a generous limit on how long it may take.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kavtracker/tracker2.h"
#include "output.h"
#include "velcore/registry.h"

namespace trackerctl {

// How a command ended; the process exit code follows the first that was not kOk.
enum class Outcome { kOk = 0, kFailed = 1, kUsage = 2, kInterrupted = 3 };

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
int ExitCode(Outcome outcome);

// The fastest time scale the simulated tracker honours (see SimulatorTimeLimits in session.cpp).
constexpr double kMaxTimeScale = 25.0;

struct GlobalOptions {
  bool json = false;
  double scale = 10.0;
  std::string scene;
  bool keepGoing = false;
  // Arguments of the commands that only the process's own command line takes.
  std::string script;     // run FILE|-
  std::string demoPrm;    // demo --prm BASE
  std::string demoOut;    // demo --out FILE (the capture)
  std::string helpTopic;  // help COMMAND
};

// A measured point beside the simulator's truth, for the demo's closing table.
struct Comparison {
  std::string what;
  double measured[3];
  double truth[3];
};

// One step of a step-wise operation: (completion flag, stop request, error number) -> success.
using StepFn = std::function<bool(bool* done, bool stop, int* err)>;
// What the progress line says about the running operation (its phase and values).
using PhaseFn = std::function<std::string(Fields* fields)>;

class Session {
 public:
  explicit Session(Output& out);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sets the clock and registers the scene; reports and returns kUsage when that is impossible.
  Outcome Start(const GlobalOptions& options);

  CTracker2& tracker() { return m_tracker; }
  Output& out() { return m_out; }
  const velcore::SimulatorHandle& sim() const { return m_sim; }

  // The command being run and where it came from, for the failures it reports.
  void SetCommand(const std::string& name, const Context& context);
  const std::string& command() const { return m_command; }

  // The next failure with this number is what the command is meant to show (a refusal): it is
  // reported as "refused" and the command succeeds. -1: none expected.
  void ExpectError(int err) { m_expected = err; }
  // Reports a failure of the tracker (its number and text) and returns kFailed.
  Outcome Fail(int err, const std::string& detail = "", const std::vector<std::string>& paths = {});
  // While a command runs: adds what the tracker's number alone does not say (the files tried).
  using Explainer = std::function<void(int err, std::string* detail, std::vector<std::string>* paths)>;
  void SetExplainer(Explainer explainer) { m_explainer = std::move(explainer); }
  // Reports a failure of the tool itself (bad argument, file) with no error number.
  Outcome FailTool(const std::string& message, Outcome outcome = Outcome::kFailed);

  // Drives a step-wise operation to completion. `limitMs` bounds it in tracker (clock) time; past
  // it the operation gets its stop and the run fails.
  Outcome Run(const std::string& operation, const StepFn& step, double limitMs, const PhaseFn& phase = nullptr);
  // Lets `clockMs` of tracker time pass, calling `each` about twice a second of real time with the
  // elapsed seconds; stops early on Ctrl-C (kInterrupted) or when `each` returns false. With
  // `poll`, it is called at every processed sample and the wait ends when it returns false.
  Outcome Wait(const std::string& operation, double clockMs, const std::function<bool(double)>& each = nullptr,
               const std::function<bool()>& poll = nullptr);
  // Returns once the library has processed a new sample (or a short time-out has passed).
  void NextSample();

  bool ready() const { return m_connected; }
  void MarkConnected(bool connected) { m_connected = connected; }
  // Refuses a command that needs a connected tracker.
  Outcome NeedConnection();
  // Closes the link if it is open; reports it.
  Outcome Close();

  // The capture buffer: the library writes library captures into it while they run, and the
  // retrieval converts controller captures into it.
  std::vector<FIFO_RECORD>& captureRecords() { return m_capture; }
  int captureMode() const { return m_captureMode; }
  void SetCaptureMode(int mode) { m_captureMode = mode; }

  void Compare(const Comparison& c) { m_comparisons.push_back(c); }
  const std::vector<Comparison>& comparisons() const { return m_comparisons; }

 private:
  Output& m_out;
  // Declared before the tracker, so that it outlives the tracker's monitoring thread, which writes
  // library captures into it.
  std::vector<FIFO_RECORD> m_capture;
  CTracker2 m_tracker;
  velcore::SimulatorHandle m_sim;
  void* m_update = nullptr;  // the library's per-sample event
  bool m_connected = false;
  std::string m_command;
  Context m_context;
  Explainer m_explainer;
  int m_expected = -1;
  int m_captureMode = -100;  // none armed
  std::vector<Comparison> m_comparisons;
};

}  // namespace trackerctl
