/*
 * Wraps one library tracker object as the Python class _Tracker, plus the Reading record that
 * measure returns. Quick queries go through Call, which releases the GIL and holds m_call for a
 * single library call. Long operations go through Drive, which refuses to start when the tracker
 * is closed or already busy, then hands a step lambda to DriveSteps together with a live-record
 * callback. The constructor runs the connect operation and, if it fails, runs the closing
 * operation before rethrowing. Close and the destructor both use the closing operation, with
 * m_closed keeping it to one run. Options validates the progress and timeout keywords of every
 * blocking binding.
 */
#include "tracker.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cstring>
#include <utility>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "errors.h"
#include "kavtracker/tracker2.h"
#include "platform/clock.h"
#include "records.h"
#include "step_loop.h"

namespace py = pybind11;

namespace kavpy {
namespace {

// The library's identity getters fill caller buffers without a length; this is ample for them.
constexpr std::size_t kTextBuffer = 256;

// Marks a blocking operation as running; a second one on the same tracker (from another thread)
// is refused instead of interleaving its steps with the first.
class RunningMark {
 public:
  // exchange returns the previous value: true means another Drive holds the mark. Because this
  // constructor throws, no destructor runs, so the first operation keeps its flag.
  explicit RunningMark(std::atomic<bool>& running) : m_running(running) {
    if (m_running.exchange(true)) throw std::runtime_error("another operation of this tracker is running");
  }
  // Runs on every way out of Drive, including TrackerError, TimeoutError and KeyboardInterrupt, so
  // the next operation can start.
  ~RunningMark() { m_running = false; }
  // A copy would clear the same flag a second time, possibly while another operation is running.
  RunningMark(const RunningMark&) = delete;
  RunningMark& operator=(const RunningMark&) = delete;

 private:
  // Refers to the Tracker's m_running, so the mark must not outlive its Tracker; Drive keeps it on
  // its own stack.
  std::atomic<bool>& m_running;
};

// The result of Measure: the library fills the three deviations through pointers during the drive,
// and mean is built as a tuple afterwards.
struct Reading {
  py::tuple mean;
  float meanDeviation = 0.0f;
  float maxDeviation = 0.0f;
  float rmsDeviation = 0.0f;
};

// Owns the library object by value and serialises every call into it through m_call.
class Tracker {
 public:
  Tracker(std::optional<std::string> prm, std::optional<std::string> port, std::optional<unsigned long> rate,
          std::optional<double> timeout, py::object progress) {
    // Checked before anything reaches the library; Connect picks its initialisation overload on
    // the assumption that a rate never comes without a port.
    if (rate && !port) throw py::value_error("a rate needs a port: give both, or neither to try every port and rate");
    try {
      // Connect drives the "connect" operation, so a time-out, Ctrl-C or an exception from
      // progress can end it early.
      Connect(prm, port, rate, timeout, std::move(progress));
    } catch (...) {
      // raise=false keeps an error from the closing operation from replacing the exception that is
      // already being rethrown.
      Close(false);
      throw;
    }
  }
  ~Tracker() {
    // Waits for m_call without the GIL, as every other locker does, so the thread that holds
    // m_call is never stuck waiting for a GIL held here.
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> lock(m_call);
    if (!m_closed) {
      int err = 0;
      // The error number is dropped: a destructor cannot raise into Python.
      m_tracker.TrackerClosingOperation(&err);
    }
  }
  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;

  // Closes the link and ends the tracker's threads; a second call does nothing.
  void Close(bool raise = true) {
    // m_closed is set below even when closing fails, so a failed close is never retried, and
    // EnsureOpen refuses later calls.
    if (m_closed) return;
    bool ok = false;
    int err = 0;
    {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> lock(m_call);
      ok = m_tracker.TrackerClosingOperation(&err);
      m_closed = true;
    }
    // Raises only when the caller asked for it and the library gave a non-zero number; a failure
    // reported with err 0 passes silently.
    if (!ok && raise && err != 0) RaiseTrackerError(err);
  }
  bool Closed() const { return m_closed; }

  // --- State -----------------------------------------------------------------------------------

  LiveRecord Live() {
    // LiveUnlocked takes m_call itself, so Live must not hold it; only the GIL is released here.
    EnsureOpen();
    py::gil_scoped_release release;
    return LiveUnlocked();
  }
  int Smoothing() const { return m_smoothing; }
  void SetSmoothing(int count) {
    // 0 is accepted; the value is passed as-is to TrackerMonitoringData on each live read.
    if (count < 0) throw py::value_error("smoothing is a number of samples, 0 or more");
    m_smoothing = count;
  }

  // The next live record with a time stamp other than `after`, not sooner than clock second
  // `notBefore`; None once clock second `until` has passed.
  std::optional<LiveRecord> WaitLive(std::optional<std::uint32_t> after, double notBefore, std::optional<double> until) {
    // The GIL is released in 20 ms slices, polling about every millisecond; between slices Ctrl-C
    // is checked. Example: after=1000, not_before=5.0, until=6.0. Before 5.0 s nothing is read;
    // from 5.0 s records stamped 1000 are skipped; the first other stamp is returned; after 6.0 s
    // the result is None.
    EnsureOpen();
    using Steady = std::chrono::steady_clock;
    for (;;) {
      std::optional<LiveRecord> found;
      bool expired = false;
      {
        py::gil_scoped_release release;
        const Steady::time_point sliceEnd = Steady::now() + std::chrono::milliseconds(20);
        while (Steady::now() < sliceEnd) {
          const double now = plat::NowMsPrecise() / 1000.0;
          // until is tested before not_before, so with until earlier than not_before the call
          // returns None without reading a record.
          if (until && now > *until) {
            expired = true;
            break;
          }
          if (now >= notBefore) {
            // No RunningMark is taken here, so this can run beside a Drive; it gets m_call between
            // that operation's steps.
            const LiveRecord record = LiveUnlocked();
            if (!after || record.info.timeStamp != *after) {
              found = record;
              break;
            }
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
      if (found) return found;
      if (expired) return std::nullopt;
      // Runs with the GIL held, once per slice, so KeyboardInterrupt reaches the caller within
      // about 20 ms.
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
  }

  // Takes a getter member pointer, so every identity property shares this path.
  std::string Text(void (CTracker2::*getter)(char*)) {
    EnsureOpen();
    // Zero-filled, so a getter that writes nothing yields an empty string; the return copies up to
    // the first NUL.
    char buffer[kTextBuffer] = {};
    Call([&](CTracker2& t) { (t.*getter)(buffer); });
    return buffer;
  }
  unsigned Model() {
    EnsureOpen();
    unsigned model = 0;
    Call([&](CTracker2& t) { t.getModelNumber(&model); });
    return model;
  }
  double RefractiveIndex() {
    EnsureOpen();
    // Call returns whatever the lambda returns, here the library's double unchanged.
    return Call([](CTracker2& t) { return t.GetRefIndex(); });
  }

  // --- Motion ----------------------------------------------------------------------------------

  void Home(const RunOptions& options) {
    // done, stop and err are handed straight to the library; DriveSteps makes a last call with
    // stop=true when the run ends early.
    Drive("home", options, [this](bool* done, bool stop, int* err) {
      return m_tracker.TrackerHomingOperation(done, stop, err);
    });
  }

  void Search(std::optional<float> distance, float scan, const RunOptions& options) {
    // distance and scan are captured by value. With a distance the overload taking the expected
    // distance is used, otherwise the one without; both pass 0.0f as the second float.
    Drive("search", options, [this, distance, scan](bool* done, bool stop, int* err) {
      if (distance) return m_tracker.TrackerTargetSearch(done, stop, scan, 0.0f, *distance, err);
      return m_tracker.TrackerTargetSearch(done, stop, scan, 0.0f, err);
    });
  }

  py::tuple AdmSearch(const RunOptions& options) {
    // Captured by reference: Drive returns or throws before result is read, so the lambda never
    // outlives it.
    float result[2] = {0.0f, 0.0f};
    Drive("adm_search", options, [this, &result](bool* done, bool stop, int* err) {
      return m_tracker.TrackerADMSearch(done, stop, result, err);
    });
    return py::make_tuple(result[0], result[1]);
  }

  void Jog(float azimuth, float elevation, bool absolute, bool wait, const RunOptions& options) {
    // Aggregate initialisation follows the struct's field order: absolute, wait, azimuth,
    // elevation. The target stays on this stack for the whole drive.
    TARGET_EXTENDED target{absolute, wait, azimuth, elevation};
    Drive("jog", options, [this, &target](bool* done, bool stop, int* err) {
      return m_tracker.TrackerJoggingMotion(done, stop, &target, err);
    });
  }

  void MoveTo(float x, float y, float z, bool wait, const RunOptions& options) {
    // Fields in declared order: wait, x, y, z, then two floats left at zero.
    TARGET_Cartesian target{wait, x, y, z, 0.0f, 0.0f};
    Drive("move_to", options, [this, &target](bool* done, bool stop, int* err) {
      return m_tracker.TrackerJoggingMotion(done, stop, &target, err);
    });
  }

  void PointAt(float azimuth, float elevation, float distance, bool wait, const RunOptions& options) {
    // Fields in declared order: wait, azimuth, elevation, distance, then two floats left at zero.
    TARGET_Polar target{wait, azimuth, elevation, distance, 0.0f, 0.0f};
    Drive("point_at", options, [this, &target](bool* done, bool stop, int* err) {
      return m_tracker.TrackerJoggingMotion(done, stop, &target, err);
    });
  }

  void SetMode(int mode) {
    EnsureOpen();
    int err = 0;
    // The lambda's bool comes back through Call; false raises with the number the library wrote to
    // err.
    if (!Call([&](CTracker2& t) { return t.TrackerChangingMode(mode, &err); })) RaiseTrackerError(err);
  }

  void ResetDistance(float distance) {
    EnsureOpen();
    // This call gives no error number, so the refusal becomes a ValueError.
    if (!Call([&](CTracker2& t) { return t.ResetDistance(distance); })) {
      throw py::value_error("the distance reset was refused: the distance must be a positive number and the "
                            "tracker must be tracking");
    }
  }

  void ResetAt(float x, float y, float z, const RunOptions& options) {
    // The fourth field is passed as false.
    RESET_CARTESIAN point{x, y, z, false};
    Drive("reset_at", options, [this, &point](bool* done, bool stop, int* err) {
      return m_tracker.TrackerResetOperation(done, stop, &point, err);
    });
  }

  py::tuple Level(const RunOptions& options) {
    float result[2] = {0.0f, 0.0f};
    // This operation reports through `running`, not a done flag: it starts true, and after each
    // call *done is set to its negation, so the run ends once `running` reads false.
    bool running = true;
    Drive("level", options, [this, &result, &running](bool* done, bool stop, int* err) {
      const bool ok = m_tracker.TrackerLevelAlign(running, stop, result, err);
      *done = !running;
      return ok;
    });
    return py::make_tuple(result[0], result[1]);
  }

  // --- Readings and checks ---------------------------------------------------------------------

  Reading Measure(unsigned count, bool angular, RunOptions options) {
    RESET_CARTESIAN mean{};
    float percent = 0.0f;
    Reading reading;
    // Reports the library's percentage as a 0..1 fraction; for example, percent 25 shows as 0.25
    // in Progress.
    options.fraction = [&percent]() -> std::optional<double> { return percent / 100.0; };
    Drive("measure", options, [&](bool* done, bool stop, int* err) {
      // angular picks StaticPosReading, otherwise TrackerNestReading; both take the same
      // arguments, so one call line serves both.
      auto read = angular ? &CTracker2::StaticPosReading : &CTracker2::TrackerNestReading;
      return (m_tracker.*read)(done, stop, count, &percent, &mean, &reading.meanDeviation,
                                      &reading.maxDeviation, &reading.rmsDeviation, err);
    });
    // Built after Drive has returned, with the GIL held again, because it creates Python objects.
    reading.mean = py::make_tuple(mean.x, mean.y, mean.z);
    return reading;
  }

  py::dict Check(unsigned seconds, const RunOptions& options) {
    // The library takes an unsigned char, so larger values are refused rather than wrapped (300
    // would become 44).
    if (seconds > 255) throw py::value_error("seconds must be 0 to 255");
    float diff[2] = {0.0f, 0.0f};
    float angles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Drive("check", options, [&](bool* done, bool stop, int* err) {
      return m_tracker.TrackerCheckingOperation(done, stop, static_cast<unsigned char>(seconds), diff, angles, err);
    });
    py::dict out;
    out["horizontal_difference"] = diff[0];
    out["vertical_difference"] = diff[1];
    // angles holds the front pair first, then the back pair.
    out["front"] = py::make_tuple(angles[0], angles[1]);
    out["back"] = py::make_tuple(angles[2], angles[3]);
    return out;
  }

  void Backsight(const RunOptions& options) {
    Drive("backsight", options, [this](bool* done, bool stop, int* err) {
      return m_tracker.TrackerBacksightOperation(done, stop, err);
    });
  }

  py::dict Verify(int mode, const RunOptions& options) {
    float results[6] = {};
    bool ready = false;
    bool measure = false;
    unsigned char point = 0;
    // DriveSteps returns the err left by the finished run; a successful run can still carry a
    // warning number, returned as note.
    const int note = Drive("verify", options, [&](bool* done, bool stop, int* err) {
      // Measures each point as soon as the procedure reports the target suits it.
      if (ready) measure = true;
      return m_tracker.TrackerVerifyingOperation(mode, done, stop, &ready, &measure, &point, results, err);
    });
    py::dict out;
    const char* names[6] = {"squareness", "t_axis_offset", "z_axis_offset", "t_axis_beam_deviation",
                            "z_axis_beam_deviation", "tv_distance"};
    // names follows the order of the six slots in results.
    for (int i = 0; i < 6; ++i) out[names[i]] = results[i];
    out["note"] = note;
    return out;
  }

  // --- Environment -----------------------------------------------------------------------------

  py::tuple Environment() {
    EnsureOpen();
    float pressure = 0.0f, temperature = 0.0f, humidity = 0.0f;
    int err = 0;
    // All three values are fetched in one locked call; on failure the library's error number is
    // raised.
    if (!Call([&](CTracker2& t) { return t.TrackerGetEnvironment(&pressure, &temperature, &humidity, &err); })) {
      RaiseTrackerError(err);
    }
    return py::make_tuple(pressure, temperature, humidity);
  }

  void SetEnvironment(float pressure, float temperature, float humidity, std::optional<unsigned> seconds) {
    EnsureOpen();
    // Checked before the narrowing cast below. Without seconds, the overload that takes no
    // averaging time is called.
    if (seconds && *seconds > 255) throw py::value_error("seconds must be 0 to 255");
    int err = 0;
    const bool ok = Call([&](CTracker2& t) {
      return seconds ? t.TrackerSetEnvironment(static_cast<unsigned char>(*seconds), pressure, temperature,
                                               humidity, &err)
                     : t.TrackerSetEnvironment(pressure, temperature, humidity, &err);
    });
    if (!ok) RaiseTrackerError(err);
  }

  // --- Captures --------------------------------------------------------------------------------

  // A capture run by the controller: armed, then fetched and converted into the array.
  py::array Capture(unsigned long count, bool triggered, unsigned long triggerParam, RunOptions options) {
    // data points into this NumPy buffer. The array stays referenced in records until it is
    // returned, so the library writes into live memory.
    py::array records = NewRecords(count);
    FIFO_RECORD* data = RecordsOf(records);
    EnsureOpen();
    int err = 0;
    // Mode 1 arms a capture that waits for a trigger (with triggerParam), mode 0 one that does
    // not.
    const int mode = triggered ? 1 : 0;
    // Arming is one locked call outside Drive. If it fails, no retrieval is driven.
    if (!Call([&](CTracker2& t) { return t.TrackerCapturingOperation(mode, data, count, triggerParam, &err); })) {
      RaiseTrackerError(err);
    }
    // The retrieval is the blocking part, so progress, the time-out and Ctrl-C apply only to it.
    Drive("capture", options, [this, data](bool* done, bool stop, int* e) {
      return m_tracker.TrackerFifoRetrieval(done, stop, data, e);
    });
    return records;
  }

  // A capture run by the library: one live sample every `intervalMs` of controller time, written
  // straight into the array by the monitoring thread.
  py::array CaptureInterval(unsigned long count, unsigned long intervalMs, RunOptions options) {
    py::array records = NewRecords(count);
    FIFO_RECORD* data = RecordsOf(records);
    EnsureOpen();
    int err = 0;
    // && arms with mode 4 and triggers only if arming succeeded; err holds the number from
    // whichever call failed.
    if (!Call([&](CTracker2& t) {
          return t.TrackerCapturingOperation(4, data, count, intervalMs, 0.0f, &err) && t.TrackerCommandTrigger(&err);
        })) {
      int ignored = 0;
      // Stops any half-started task. Its own error number is dropped so that the arming error is
      // the one raised.
      Call([&](CTracker2& t) { t.TrackerTaskingStop(&ignored); });
      RaiseTrackerError(err);
    }
    FIFO_INFO info{};
    // Stored records over count; for example, 250 of 1000 gives 0.25. A count of 0 reports 1.0
    // instead of dividing by zero.
    options.fraction = [&info, count]() -> std::optional<double> {
      return count ? static_cast<double>(info.stored) / static_cast<double>(count) : 1.0;
    };
    // The array stays referenced here until the capture has ended or was stopped: the library writes
    // no record after either.
    Drive("capture_interval", options, [this, &info, count](bool* done, bool stop, int* e) {
      // A stop request ends the task and reports done, so DriveSteps' closing stop call completes
      // at once.
      if (stop) {
        int ignored = 0;
        m_tracker.TrackerTaskingStop(&ignored);
        *done = true;
        return true;
      }
      m_tracker.TrackerFIFOinformation(&info, e);
      *done = info.stored >= count;
      return true;
    });
    return records;
  }

  void Trigger() {
    EnsureOpen();
    int err = 0;
    // A single locked call; false raises with the library's error number.
    if (!Call([&](CTracker2& t) { return t.TrackerCommandTrigger(&err); })) RaiseTrackerError(err);
  }

  py::object Latched() {
    EnsureOpen();
    LATCHED_DATA data{};
    // A false return is reported as None, not as an error.
    if (!Call([&](CTracker2& t) { return t.TrackerGetLatchedData(&data); })) return py::none();
    // A one-element zeroed array of the latched dtype; the memcpy fills it byte for byte, so the
    // dtype's item size must match sizeof(LATCHED_DATA).
    py::array out = py::module_::import("numpy").attr("zeros")(1, LatchedDataDtype());
    std::memcpy(out.mutable_data(), &data, sizeof data);
    // Indexing element 0 returns a single NumPy record rather than the array.
    return out[py::int_(0)];
  }

 private:
  // The return type follows the lambda, so one helper serves calls returning void, bool or double.
  template <typename Fn>
  auto Call(Fn&& fn) -> decltype(fn(std::declval<CTracker2&>())) {
    // The GIL is released before m_call is locked. Every locker follows this order, so no thread
    // holds m_call while waiting for the GIL.
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> lock(m_call);
    return fn(m_tracker);
  }

  // Needs m_call free; takes it.
  LiveRecord LiveUnlocked() {
    std::lock_guard<std::mutex> lock(m_call);
    // The monitoring record is copied while the lock is held, so later monitoring updates do not
    // change the returned value.
    LiveRecord record{*m_tracker.TrackerMonitoringData(m_smoothing)};
    return record;
  }

  void EnsureOpen() const {
    // Each method that reaches the library checks this first; Smoothing and SetSmoothing do not,
    // since they only touch m_smoothing.
    if (m_closed) RaiseTrackerError(5);
  }

  template <typename Step>
  int Drive(const char* name, const RunOptions& options, Step step) {
    // Checked before the mark is taken, so a closed tracker raises without claiming m_running.
    EnsureOpen();
    RunningMark mark(m_running);
    // m_call is passed so DriveSteps locks it per step, leaving gaps in which live reads and quick
    // calls get through.
    return DriveSteps(name, m_call, step, [this] { return LiveUnlocked(); }, options);
  }

  static py::array NewRecords(unsigned long count) {
    // Zero-filled records of the FIFO dtype; a count of 0 gives an empty array.
    return py::module_::import("numpy").attr("zeros")(count, FifoRecordDtype());
  }
  // The pointer is valid only while the array is alive and not reallocated.
  static FIFO_RECORD* RecordsOf(py::array& records) { return static_cast<FIFO_RECORD*>(records.mutable_data()); }

  void Connect(const std::optional<std::string>& prm, const std::optional<std::string>& port,
               std::optional<unsigned long> rate, std::optional<double> timeout, py::object progress) {
    // These strings live outside the step lambda, so the pointers passed to the library stay valid
    // across all steps of the connect.
    std::string prmText = prm.value_or("");
    std::string portText = port.value_or("");
    // A writable one-character buffer, as the overloads take a char pointer here.
    char reserved[] = "";
    RunOptions options{std::move(progress), timeout, {}};
    Drive("connect", options, [&](bool* done, bool stop, int* err) {
      CTracker2& t = m_tracker;
      // Overload by what was given: port and rate, port only (prm text, empty when absent), prm
      // only, or nothing. The constructor has already refused a rate without a port.
      if (port && rate) return t.TrackerInitialization(done, stop, portText.c_str(), *rate, prmText.data(), reserved, err);
      if (port) return t.TrackerInitialization(done, stop, portText.c_str(), prmText.data(), reserved, err);
      if (prm) return t.TrackerInitialization(done, stop, prmText.data(), reserved, err);
      return t.TrackerInitialization(done, stop, err);
    });
  }

  // Held by value: the class is not meant to be deleted through a pointer (no virtual destructor).
  CTracker2 m_tracker;
  std::mutex m_call;  // one call into the tracker object at a time
  // Claimed and cleared by RunningMark inside Drive.
  std::atomic<bool> m_running{false};
  // Set by Close, even on failure; read by EnsureOpen, Close and the destructor.
  bool m_closed = false;
  // Sample count passed to TrackerMonitoringData on every live read.
  int m_smoothing = 8;
};

// Keyword arguments every blocking method takes.
RunOptions Options(py::object progress, std::optional<double> timeout) {
  // Validated before the operation starts, so a bad keyword never begins a drive that would then
  // need stopping.
  if (!progress.is_none() && !PyCallable_Check(progress.ptr())) throw py::type_error("progress must be callable");
  // Written as !(x >= 0) so that NaN is refused along with negative values.
  if (timeout && !(*timeout >= 0.0)) throw py::value_error("timeout must be a number of seconds, 0 or more");
  // fraction starts empty; Measure and CaptureInterval fill it with their own progress measure.
  return RunOptions{std::move(progress), timeout, {}};
}

}  // namespace

void BindTracker(py::module_& m) {
  py::class_<Reading>(m, "Reading", "An averaged reading of a reflector that stands still.")
      .def_readonly("mean", &Reading::mean, "Mean (x, y, z) in mm, or (azimuth, elevation, distance) for angular.")
      .def_readonly("mean_deviation", &Reading::meanDeviation, "Mean distance of the samples from the mean.")
      .def_readonly("max_deviation", &Reading::maxDeviation, "Largest distance of a sample from the mean.")
      .def_readonly("rms_deviation", &Reading::rmsDeviation, "Root mean square of the distances from the mean.")
      .def("__repr__", [](const Reading& r) {
        // Shows only mean and rms_deviation; the other deviations stay reachable as attributes.
        return py::str("Reading(mean={!r}, rms_deviation={})").format(r.mean, r.rmsDeviation);
      });

  // Shared keyword arguments defaulting to None, reused by every blocking method below.
  const auto progress = py::arg("progress") = py::none();
  const auto timeout = py::arg("timeout") = py::none();
  using T = Tracker;
  // Unlike the other operations, the constructor defaults to a 120 s time-out; its progress is not
  // passed through Options.
  py::class_<T>(m, "_Tracker", "One laser tracker; see kavtracker.Tracker.")
      .def(py::init<std::optional<std::string>, std::optional<std::string>, std::optional<unsigned long>,
                    std::optional<double>, py::object>(),
           py::arg("prm") = py::none(), py::arg("port") = py::none(), py::arg("rate") = py::none(),
           py::arg("timeout") = 120.0, progress)
      .def("close", [](T& t) { t.Close(); }, "Closes the link and ends the tracker's threads; a second call does nothing.")
      .def_property_readonly("closed", &T::Closed)
      .def_property_readonly("live", &T::Live, "The live record now (a LiveRecord).")
      .def_property("smoothing", &T::Smoothing, &T::SetSmoothing)
      .def("_wait_live", &T::WaitLive, py::arg("after"), py::arg("not_before"), py::arg("until"))
      .def_property_readonly("serial_number", [](T& t) { return t.Text(&CTracker2::getSerialNumber); })
      .def_property_readonly("device", [](T& t) { return t.Text(&CTracker2::getDevNumber); })
      .def_property_readonly("control_version", [](T& t) { return t.Text(&CTracker2::getControlVersion); })
      .def_property_readonly("library_revision", [](T& t) { return t.Text(&CTracker2::getTrackerKavRevision); })
      .def_property_readonly("library_release", [](T& t) { return t.Text(&CTracker2::getTrackerKavRelease); })
      .def_property_readonly("model", &T::Model)
      .def_property_readonly("refractive_index", &T::RefractiveIndex)
      .def(
          "home", [](T& t, py::object p, std::optional<double> s) { t.Home(Options(p, s)); }, py::kw_only(),
          progress, timeout,
          "Drives to the home nest, sets the distance there and starts tracking. Blocking: progress is called with a Progress about ten times a second; timeout in seconds; Ctrl-C, a time-out (TimeoutError) or an exception from progress stops the operation on the tracker first. Raises TrackerError on failure.")
      .def(
          "search",
          [](T& t, std::optional<float> distance, float scan, py::object p, std::optional<double> s) {
            t.Search(distance, scan, Options(p, s));
          },
          py::arg("distance") = py::none(), py::arg("scan") = 0.002f, py::kw_only(), progress, timeout,
          "Spiral target search around the current direction. distance: where the reflector is expected (mm), None for the fixed search; scan: the scan's first parameter. Blocking: progress is called with a Progress about ten times a second; timeout in seconds; Ctrl-C, a time-out (TimeoutError) or an exception from progress stops the operation on the tracker first. Raises TrackerError on failure.")
      .def(
          "adm_search", [](T& t, py::object p, std::optional<double> s) { return t.AdmSearch(Options(p, s)); },
          py::kw_only(), progress, timeout,
          "Sets the distance from the ADM. Returns (raw ADM distance mm, ADM intensity). Blocking: progress is called with a Progress about ten times a second; timeout in seconds; Ctrl-C, a time-out (TimeoutError) or an exception from progress stops the operation on the tracker first. Raises TrackerError on failure.")
      .def(
          "jog",
          [](T& t, float az, float el, bool absolute, bool wait, py::object p, std::optional<double> s) {
            t.Jog(az, el, absolute, wait, Options(p, s));
          },
          py::arg("azimuth"), py::arg("elevation"), py::kw_only(), py::arg("absolute") = false,
          py::arg("wait") = true, progress, timeout,
          "Turns the beam by (absolute: to) azimuth and elevation, degrees. Blocking: progress is called with a Progress about ten times a second; timeout in seconds; Ctrl-C, a time-out (TimeoutError) or an exception from progress stops the operation on the tracker first. Raises TrackerError on failure.")
      .def(
          "move_to",
          [](T& t, float x, float y, float z, bool wait, py::object p, std::optional<double> s) {
            t.MoveTo(x, y, z, wait, Options(p, s));
          },
          py::arg("x"), py::arg("y"), py::arg("z"), py::kw_only(), py::arg("wait") = true, progress, timeout,
          "Points the beam at the point (x, y, z), mm. Blocking: progress is called with a Progress about ten times a second; timeout in seconds; Ctrl-C, a time-out (TimeoutError) or an exception from progress stops the operation on the tracker first. Raises TrackerError on failure.")
      .def(
          "point_at",
          [](T& t, float az, float el, float d, bool wait, py::object p, std::optional<double> s) {
            t.PointAt(az, el, d, wait, Options(p, s));
          },
          py::arg("azimuth"), py::arg("elevation"), py::arg("distance"), py::kw_only(), py::arg("wait") = true,
          progress, timeout,
          "Points the beam at azimuth, elevation (degrees) and distance (mm). Blocking: progress is called with a Progress about ten times a second; timeout in seconds; Ctrl-C, a time-out (TimeoutError) or an exception from progress stops the operation on the tracker first. Raises TrackerError on failure.")
      .def("set_mode", &T::SetMode, py::arg("mode"), "Commands the controller into a Mode.")
      .def("reset_distance", &T::ResetDistance, py::arg("distance"),
           "Sets the distance (mm) at the current position; ValueError when refused.")
      .def(
          "reset_at",
          [](T& t, float x, float y, float z, py::object p, std::optional<double> s) {
            t.ResetAt(x, y, z, Options(p, s));
          },
          py::arg("x"), py::arg("y"), py::arg("z"), py::kw_only(), progress, timeout,
          "Moves to the known point (x, y, z), mm, and sets the distance there. Blocking: progress is called with a Progress about ten times a second; timeout in seconds; Ctrl-C, a time-out (TimeoutError) or an exception from progress stops the operation on the tracker first. Raises TrackerError on failure.")
      .def(
          "level", [](T& t, py::object p, std::optional<double> s) { return t.Level(Options(p, s)); },
          py::kw_only(), progress, timeout,
          "Level alignment at the home nest. Returns the two results of the level sensors. Blocking: progress is called with a Progress about ten times a second; timeout in seconds; Ctrl-C, a time-out (TimeoutError) or an exception from progress stops the operation on the tracker first. Raises TrackerError on failure.")
      .def(
          "measure",
          [](T& t, unsigned count, bool angular, py::object p, std::optional<double> s) {
            return t.Measure(count, angular, Options(p, s));
          },
          py::arg("count") = 100u, py::kw_only(), py::arg("angular") = false, progress, timeout,
          "Averaged reading of `count` (1-1500) fresh samples of a reflector that stands still. Returns a Reading: mean (x, y, z) in mm, or (azimuth, elevation, distance) when angular, and the deviations from it. Blocking: progress is called with a Progress about ten times a second; timeout in seconds; Ctrl-C, a time-out (TimeoutError) or an exception from progress stops the operation on the tracker first. Raises TrackerError on failure.")
      .def(
          "check",
          [](T& t, unsigned seconds, py::object p, std::optional<double> s) { return t.Check(seconds, Options(p, s)); },
          py::arg("seconds") = 2u, py::kw_only(), progress, timeout,
          "Two-face check, averaging `seconds` on each face. Returns the horizontal and vertical differences (degrees) and the front and back angles. Blocking: progress is called with a Progress about ten times a second; timeout in seconds; Ctrl-C, a time-out (TimeoutError) or an exception from progress stops the operation on the tracker first. Raises TrackerError on failure.")
      .def(
          "backsight", [](T& t, py::object p, std::optional<double> s) { t.Backsight(Options(p, s)); },
          py::kw_only(), progress, timeout,
          "Changes face onto the same reflector. Blocking: progress is called with a Progress about ten times a second; timeout in seconds; Ctrl-C, a time-out (TimeoutError) or an exception from progress stops the operation on the tracker first. Raises TrackerError on failure.")
      .def(
          "verify",
          [](T& t, int mode, py::object p, std::optional<double> s) { return t.Verify(mode, Options(p, s)); },
          py::arg("mode") = 2, py::kw_only(), progress, timeout,
          "Two-face verification (mode 0: each point three times, 1: three cycles, 2: each point once); each point is measured as soon as the target suits it. Returns the six results (degrees, mm) and `note`, a warning number or 0. Blocking: progress is called with a Progress about ten times a second; timeout in seconds; Ctrl-C, a time-out (TimeoutError) or an exception from progress stops the operation on the tracker first. Raises TrackerError on failure.")
      .def_property_readonly("environment", &T::Environment)
      .def("set_environment", &T::SetEnvironment, py::arg("pressure"), py::arg("temperature"), py::arg("humidity"),
           py::arg("seconds") = py::none())
      .def(
          "capture",
          [](T& t, unsigned long count, bool triggered, unsigned long param, py::object p, std::optional<double> s) {
            return t.Capture(count, triggered, param, Options(p, s));
          },
          py::arg("count"), py::kw_only(), py::arg("triggered") = false, py::arg("trigger_param") = 0ul, progress,
          timeout,
          "Captures `count` samples in the controller and fetches them. Returns a NumPy array of FIFO_RECORD_DTYPE that the library filled in place. Blocking: progress is called with a Progress about ten times a second; timeout in seconds; Ctrl-C, a time-out (TimeoutError) or an exception from progress stops the operation on the tracker first. Raises TrackerError on failure.")
      .def(
          "capture_interval",
          [](T& t, unsigned long count, unsigned long interval, py::object p, std::optional<double> s) {
            return t.CaptureInterval(count, interval, Options(p, s));
          },
          py::arg("count"), py::arg("interval_ms"), py::kw_only(), progress, timeout,
          "Captures `count` live samples, one every `interval_ms` of controller time, written by the library straight into a NumPy array of FIFO_RECORD_DTYPE. Blocking: progress is called with a Progress about ten times a second; timeout in seconds; Ctrl-C, a time-out (TimeoutError) or an exception from progress stops the operation on the tracker first. Raises TrackerError on failure.")
      .def("trigger", &T::Trigger, "Fires the trigger of a capture that waits for one.")
      .def("latched", &T::Latched, "The latched measurement (LATCHED_DATA_DTYPE), or None.");
}

}  // namespace kavpy
