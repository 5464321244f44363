/*
 * Exposes simulated tracker controllers to Python as the sim submodule. Register builds a scene
 * from a file, a text or the built-in default, applies any port and rate override, and registers
 * it with velcore; the returned handle is wrapped in a Simulator, whose methods reach the
 * SimulatedController through it. Carry gives a reflector a one-step straight move and can poll
 * until it arrives, releasing the GIL while it polls. Module functions also look up, remove and
 * clear registrations and set the speed of the process clock that the simulator and the library
 * share.
 */
#include "simulator.h"

#include <pybind11/stl.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "sim/default_scene.h"
#include "sim/scene_format.h"
#include "velcore/registry.h"

namespace py = pybind11;
using kav::sim::Vec3;

namespace kavpy {
namespace {

// Converts a Vec3 to a Python (x, y, z) tuple.
py::tuple ToTuple(const Vec3& v) { return py::make_tuple(v.x, v.y, v.z); }

// pybind11's stl caster fills this tuple from a Python sequence of three numbers before the call,
// so a wrong length is rejected by pybind11, not here.
Vec3 ToVec3(const std::tuple<double, double, double>& p) {
  return Vec3{std::get<0>(p), std::get<1>(p), std::get<2>(p)};
}

kav::sim::Scene ParsedOrRaise(const kav::sim::SceneParseResult& parsed, const std::string& source) {
  if (!parsed.ok) {
    throw py::value_error(source + (parsed.line ? ":" + std::to_string(parsed.line) : std::string()) + ": " +
                          parsed.message);
  }
  return parsed.scene;
}

// One simulated controller as Python sees it: its truth, and the changes a test or demo makes to
// its scene while the library runs.
class Simulator {
 public:
  // Every Controller() call dereferences this handle; register and find wrap a handle only after
  // checking it is set.
  explicit Simulator(velcore::SimulatorHandle handle) : m_handle(std::move(handle)) {}

  // A non-const reference from a const method: constness of the wrapper does not reach the
  // controller, so read-only properties can call its methods.
  kav::sim::SimulatedController& Controller() const { return *m_handle; }
  const velcore::SimulatorHandle& Handle() const { return m_handle; }

  // The new path starts at the reflector's current position with a single move step, so the
  // reflector travels in a straight line from where it stands.
  void Carry(const std::string& name, const std::tuple<double, double, double>& to, double speed, bool wait,
             double timeout) {
    // Written as !(speed > 0.0) so that NaN is refused as well as zero and negative speeds.
    if (!(speed > 0.0)) throw py::value_error("speed must be above 0 mm/s");
    Vec3 from;
    // Reading the position first also checks the name before anything is changed.
    if (!m_handle->ReflectorPosition(name, &from)) throw py::key_error("no reflector named " + name);
    kav::sim::ReflectorSetup setup;
    setup.name = name;
    setup.start = from;
    kav::sim::PathStep move;
    move.kind = kav::sim::PathStep::Kind::kMove;
    move.point = ToVec3(to);
    move.speed = speed;
    setup.path.push_back(move);
    m_handle->SetReflectorPath(setup);
    if (wait) WaitArrival(name, move.point, timeout);
  }

 private:
  // Waits (GIL released) until the reflector has reached its destination in simulated time.
  void WaitArrival(const std::string& name, const Vec3& to, double timeoutSeconds) {
    // The limit is on the process clock, so under a time scale the timeout counts clock seconds,
    // e.g. 600 s at factor 10 is about 60 real seconds.
    const double limit = plat::NowMsPrecise() + timeoutSeconds * 1000.0;
    for (;;) {
      bool arrived = false;
      {
        // The GIL is released only for a 20 ms slice, then reacquired, because raising and
        // checking signals below need it.
        py::gil_scoped_release release;
        const auto sliceEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        while (!arrived && std::chrono::steady_clock::now() < sliceEnd) {
          Vec3 p;
          // The result is not checked here: Carry already found the name before starting the path.
          m_handle->ReflectorPosition(name, &p);
          // Arrival means the summed absolute difference is under 1e-6 mm, so a reflector still
          // 0.5 mm short keeps the loop waiting.
          arrived = std::abs(p.x - to.x) + std::abs(p.y - to.y) + std::abs(p.z - to.z) < 1e-6;
          if (!arrived) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
      if (arrived) return;
      // Checked only between slices, so a timeout can be noticed up to one slice late.
      if (plat::NowMsPrecise() > limit) {
        PyErr_SetString(PyExc_TimeoutError, ("the reflector " + name + " did not arrive in time").c_str());
        throw py::error_already_set();
      }
      // Runs Python signal handlers; a KeyboardInterrupt leaves an error set and is thrown to
      // unwind, while the installed path stays in place.
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
  }

  velcore::SimulatorHandle m_handle;
};

// Both sources at once is an error, neither gives the built-in scene; baseDir is used only with a
// scene text.
kav::sim::Scene SceneFrom(const std::optional<std::string>& file, const std::optional<std::string>& text,
                          const std::string& baseDir) {
  if (file && text) throw py::value_error("give a scene file or a scene text, not both");
  if (file) return ParsedOrRaise(kav::sim::LoadSceneFile(*file), *file);
  if (text) return ParsedOrRaise(kav::sim::ParseScene(*text, baseDir), "scene text");
  return kav::sim::DefaultScene();
}

// The port and rate overrides are applied after parsing, so they win over the scene's own values.
Simulator Register(const std::optional<std::string>& file, const std::optional<std::string>& text,
                   const std::optional<std::string>& port, const std::optional<unsigned long>& rate,
                   const std::string& baseDir) {
  kav::sim::Scene scene = SceneFrom(file, text, baseDir);
  if (port) scene.port = *port;
  if (rate) scene.rate = static_cast<std::uint32_t>(*rate);
  std::string error;
  velcore::SimulatorHandle handle = velcore::RegisterSimulator(scene, &error);
  // The registry's error text is carried into the ValueError.
  if (!handle) throw py::value_error("the scene cannot be built: " + error);
  return Simulator(handle);
}

// target is None when the snapshot's target index is negative, otherwise the reflector's name.
py::dict TruthDict(const kav::sim::TruthSnapshot& t) {
  py::dict d;
  d["seconds"] = t.seconds;
  d["time_stamp"] = t.timeStamp;
  d["mode"] = t.mode;
  d["raw_elevation"] = t.rawEl;
  d["raw_azimuth"] = t.rawAz;
  d["target"] = t.target >= 0 ? py::object(py::str(t.targetName)) : py::object(py::none());
  d["target_position"] = ToTuple(t.targetPosition);
  d["azimuth"] = t.trueAzimuth;
  d["elevation"] = t.trueElevation;
  d["distance"] = t.trueDistance;
  d["return_present"] = t.returnPresent;
  d["in_position"] = t.inPosition;
  d["indexed"] = t.indexed;
  return d;
}

}  // namespace

void BindSimulator(py::module_& sim) {
  py::class_<Simulator>(sim, "Simulator", "A simulated tracker controller registered on a port of this process.")
      .def_property_readonly("port", [](const Simulator& s) { return s.Controller().scene().port; })
      .def_property_readonly("rate", [](const Simulator& s) { return s.Controller().scene().rate; })
      .def_property_readonly("serial", [](const Simulator& s) { return s.Controller().Serial(); })
      .def_property_readonly("scene_name", [](const Simulator& s) { return s.Controller().scene().name; })
      .def_property_readonly(
          "parameter_text", [](const Simulator& s) { return s.Controller().scene().truthText; },
          "Text of the tracker's own parameter file (its truth before the scene's deviations).")
      .def(
          "write_parameter_file",
          [](const Simulator& s, const std::string& base) {
            // Binary mode writes the text byte for byte, without newline translation on Windows.
            std::ofstream out(base + ".prm", std::ios::binary);
            out << s.Controller().scene().truthText;
            // The stream state is checked after writing, so failing to open or failing to write
            // both raise RuntimeError.
            if (!out) throw std::runtime_error("cannot write " + base + ".prm");
            return base;
          },
          py::arg("base"), "Writes the tracker's parameter file to base + '.prm' and returns base.")
      .def(
          "truth", [](Simulator& s) { return TruthDict(s.Controller().Truth()); },
          "What really is behind the newest sample: mode, gimbal angles, the reflector the beam is on, its "
          "position (mm) and true azimuth, elevation (degrees) and distance (mm).")
      .def(
          "reflector_position",
          [](Simulator& s, const std::string& name) {
            Vec3 p;
            if (!s.Controller().ReflectorPosition(name, &p)) throw py::key_error("no reflector named " + name);
            return ToTuple(p);
          },
          py::arg("name"))
      .def(
          "place_reflector",
          [](Simulator& s, const std::string& name, const std::tuple<double, double, double>& p) {
            if (!s.Controller().PlaceReflector(name, ToVec3(p))) throw py::key_error("no reflector named " + name);
          },
          py::arg("name"), py::arg("position"), "Puts the reflector at once at position (mm).")
      .def("carry", &Simulator::Carry, py::arg("name"), py::arg("to"), py::arg("speed") = 200.0, py::kw_only(),
           py::arg("wait") = true, py::arg("timeout") = 600.0,
           "Carries the reflector in a straight line to `to` (mm) at `speed` (mm/s), as an operator would; "
           "with wait, returns when it has arrived (simulated time).")
      .def(
          "set_blocked",
          [](Simulator& s, const std::string& name, bool blocked) {
            if (!s.Controller().SetBlocked(name, blocked)) throw py::key_error("no reflector named " + name);
          },
          py::arg("name"), py::arg("blocked") = true, "Breaks (or restores) the line of sight to a reflector.")
      .def("set_silent", [](Simulator& s, bool on) { s.Controller().SetSilent(on); }, py::arg("silent") = true)
      .def(
          "set_stream_stopped", [](Simulator& s, bool on) { s.Controller().SetStreamStopped(on); },
          py::arg("stopped") = true)
      .def(
          "press_trigger", [](Simulator& s, double seconds) { s.Controller().PressTrigger(seconds); },
          py::arg("seconds") = 0.1)
      .def("__repr__", [](const Simulator& s) {
        return py::str("Simulator(port={!r}, rate={}, serial={})")
            .format(s.Controller().scene().port, s.Controller().scene().rate, s.Controller().Serial());
      });

  // Only scene may be passed by position; the rest are keyword-only, and base_dir "." is relative
  // to the current directory.
  sim.def("register", &Register, py::arg("scene") = py::none(), py::kw_only(), py::arg("text") = py::none(),
          py::arg("port") = py::none(), py::arg("rate") = py::none(), py::arg("base_dir") = ".",
          "Puts a simulated tracker on a port: the scene file `scene`, the scene text `text`, or the built-in "
          "scene. The port and rate default to the scene's. Replaces one registered on that port before.");
  sim.def(
      "default", [] { return Simulator(velcore::DefaultSimulator()); },
      "The default simulated tracker (built-in scene, COM1 at 115200), made on first use.");
  // Returns None when no simulator matches both the port and the rate.
  sim.def(
      "find",
      [](const std::string& port, unsigned long rate) -> std::optional<Simulator> {
        velcore::SimulatorHandle h = velcore::FindSimulator(port, rate);
        if (!h) return std::nullopt;
        return Simulator(h);
      },
      py::arg("port"), py::arg("rate"));
  sim.def("unregister", &velcore::UnregisterSimulator, py::arg("port"));
  sim.def("clear", &velcore::ClearSimulators, "Removes every registration; the default tracker starts afresh.");
  sim.def(
      "set_time_scale",
      [](double factor) {
        // A factor of exactly 1.0 returns the clock to real time; any other value goes to
        // SetScaled, whose refusal becomes ValueError.
        if (factor == 1.0) {
          plat::Clock::Instance().SetReal();
        } else if (!plat::Clock::Instance().SetScaled(factor)) {
          throw py::value_error("the time scale must be a number above 0");
        }
      },
      py::arg("factor"),
      "Runs the process clock (the simulator's and the library's) `factor` times faster than real time.");
  // Reports the factor currently applied to the process clock.
  sim.def(
      "time_scale", [] { return plat::Clock::Instance().Factor(); }, "Clock seconds per real second.");
}

}  // namespace kavpy
