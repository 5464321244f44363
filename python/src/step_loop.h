#pragma once
// Drives one step-wise operation of the library to its end: the step is called again and again
// with the GIL released; between slices of steps the interpreter gets the GIL back to deliver
// KeyboardInterrupt, to run the progress callback and to check the time-out. Whatever ends the
// run early stops the operation first (one more call with the stop request), so the tracker is
// left ready for the next operation.

#include <pybind11/pybind11.h>

#include <chrono>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "errors.h"
#include "platform/clock.h"
#include "records.h"

namespace kavpy {

struct RunOptions {
  pybind11::object progress;      // None or a callable taking a Progress
  std::optional<double> timeout;  // seconds of tracker clock
  // The part done (0..1) where the operation reports it; may be empty.
  std::function<std::optional<double>()> fraction;
};

// One call of the operation's step: (completion flag, stop request, error number) -> result.
using StepFn = std::function<bool(bool* done, bool stop, int* err)>;
// A copy of the live record, taken while the caller holds no lock of the wrapper.
using LiveFn = std::function<LiveRecord()>;

// Returns the error number the finished run left (some runs report a note on success); raises
// TrackerError on failure, TimeoutError past the time-out, and passes on KeyboardInterrupt and
// whatever the progress callback raises. `callLock` serialises the calls into the tracker object.
inline int DriveSteps(const char* name, std::mutex& callLock, const StepFn& step, const LiveFn& live,
                      const RunOptions& options) {
  namespace py = pybind11;
  using Steady = std::chrono::steady_clock;
  // The interpreter gets the GIL back this often: KeyboardInterrupt and other threads stay prompt.
  constexpr auto kSlice = std::chrono::milliseconds(20);
  constexpr auto kProgressEvery = std::chrono::milliseconds(100);

  bool done = false;
  int err = 0;
  bool ok = true;
  auto call = [&](bool stop) {
    std::lock_guard<std::mutex> lock(callLock);
    return step(&done, stop, &err);
  };
  auto stopRun = [&] {
    py::gil_scoped_release release;
    if (!done) call(true);
  };

  const double startMs = plat::NowMsPrecise();
  const double limitMs =
      options.timeout ? startMs + *options.timeout * 1000.0 : std::numeric_limits<double>::infinity();
  Steady::time_point nextReport = Steady::now() + kProgressEvery;
  for (;;) {
    bool timedOut = false;
    {
      py::gil_scoped_release release;
      const Steady::time_point sliceEnd = Steady::now() + kSlice;
      for (;;) {
        ok = call(false);
        if (done || !ok) break;
        if (plat::NowMsPrecise() > limitMs) {
          timedOut = true;
          break;
        }
        if (Steady::now() >= sliceEnd) break;
        // The host's polling interval: a step that waits for the tracker has nothing to do sooner.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    if (!ok) {
      stopRun();
      RaiseTrackerError(err);
    }
    if (done) return err;
    if (timedOut) {
      stopRun();
      RaiseTimeout(name, *options.timeout);
    }
    if (PyErr_CheckSignals() != 0) {
      stopRun();
      throw py::error_already_set();
    }
    if (!options.progress.is_none() && Steady::now() >= nextReport) {
      Progress progress;
      progress.operation = name;
      progress.elapsed = (plat::NowMsPrecise() - startMs) / 1000.0;
      const std::optional<double> fraction = options.fraction ? options.fraction() : std::nullopt;
      progress.fraction = fraction ? py::object(py::float_(*fraction)) : py::object(py::none());
      {
        py::gil_scoped_release release;
        progress.live = live();
      }
      try {
        options.progress(progress);
      } catch (...) {
        stopRun();
        throw;
      }
      nextReport = Steady::now() + kProgressEvery;
    }
  }
}

}  // namespace kavpy
