// Two-face verification and the QVC, the parameter-file updates, checking and backsight.

#include <cmath>

#include "commands.h"
#include "platform/clock.h"
#include "sim_control.h"

namespace trackerctl {

namespace {

// Options of the verify command; stands is either empty or, as its option demands, twelve numbers:
// x y z of A, B, C and D in turn.
struct VerifyArgs {
  long long mode = 2;
  std::vector<double> stands;
  std::string reflector = "nest";
  double speed = 250.0;
};

// Euclidean distance in mm between two simulator points.
double Apart(const kav::sim::Vec3& a, const kav::sim::Vec3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The operator's part of the verification in the simulator: carry the reflector to the stand of the
// point asked for, and ask for the measurement once it has stood still there for a second.
class Operator {
 public:
  // Holds references only: the session and the arguments must outlive the Operator, which Verify
  // keeps on its stack for the one run.
  Operator(Session& s, const VerifyArgs& a) : m_s(s), m_a(a) {}

  // Called after each step of the verification with the point the tracker asks for; it may set
  // measure, and only a failure to carry returns anything other than kOk.
  Outcome Act(unsigned char point, bool ready, bool* measure) {
    if (m_a.stands.empty()) {
      *measure = ready;  // the reflector is wherever the user put it
      return Outcome::kOk;
    }
    if (point < 1 || point > 4) return Outcome::kOk;
    // Point 1 is A; point 3, for example, gives i = 6 and reads stands[6], stands[7] and
    // stands[8].
    const std::size_t i = 3u * (point - 1u);
    const kav::sim::Vec3 stand{m_a.stands[i], m_a.stands[i + 1], m_a.stands[i + 2]};
    // A new point starts one carry and resets the arrival time; later calls for the same point
    // only check where the reflector is.
    if (point != m_carried) {
      if (!m_s.sim() || !CarryReflector(*m_s.sim(), m_a.reflector, {stand}, m_a.speed)) {
        return m_s.FailTool("the scene has no reflector '" + m_a.reflector + "' to carry");
      }
      m_carried = point;
      m_arrivedMs = -1.0;
      m_s.out().Event("carrying",
                      "reflector to the stand of point " + std::string(1, static_cast<char>('A' + point - 1)),
                      {{"x", stand.x, "mm"}, {"y", stand.y, "mm"}, {"z", stand.z, "mm"}});
    }
    kav::sim::Vec3 now;
    ReflectorAt(*m_s.sim(), m_a.reflector, &now);
    // Still on the way: the stand counts as reached only within 1e-6 mm.
    if (Apart(now, stand) > 1e-6) return Outcome::kOk;
    if (m_arrivedMs < 0.0) m_arrivedMs = plat::NowMsPrecise();
    // The one-second settle time counts from the first call that found the reflector at the stand,
    // and measure is set only while the tracker reports ready.
    if (ready && plat::NowMsPrecise() - m_arrivedMs > 1000.0) *measure = true;
    return Outcome::kOk;
  }

 private:
  Session& m_s;
  const VerifyArgs& m_a;
  // Zero means no point carried yet, since points run from 1 to 4.
  unsigned char m_carried = 0;
  double m_arrivedMs = -1.0;
};

// Runs the library's verification step by step through Session::Run, letting the simulated
// operator act between steps, and reports the six QVC results once it ends.
Outcome Verify(Session& s, const VerifyArgs& a) {
  if (Outcome o = s.NeedConnection(); o != Outcome::kOk) return o;
  CTracker2& t = s.tracker();
  bool ready = false;
  bool measure = false;
  unsigned char point = 0;
  float results[6] = {};
  Operator op(s, a);
  Outcome acted = Outcome::kOk;
  int finalErr = 0;
  // The time limit is three times kLongLimitMs because the whole four-point verification runs
  // inside this one Run.
  const Outcome o = s.Run(
      "verify",
      [&](bool* d, bool stop, int* e) {
        const bool ok =
            t.TrackerVerifyingOperation(static_cast<int>(a.mode), d, stop, &ready, &measure, &point, results, e);
        // Keeps the last error number so the final event can report it even when the run itself
        // succeeds.
        finalErr = *e;
        // The operator acts only after a good step that is neither finished nor being stopped.
        if (ok && !*d && !stop) {
          acted = op.Act(point, ready, &measure);
          if (acted != Outcome::kOk) {
            // The operator cannot go on: end the run.
            int ignored = 0;
            // A second call with stop set ends the tracker's side; its error is dropped because
            // the operator's failure is what gets returned.
            t.TrackerVerifyingOperation(static_cast<int>(a.mode), d, true, &ready, &measure, &point, results, &ignored);
          }
        }
        return ok;
      },
      kLongLimitMs * 3,
      [&](Fields* f) {
        f->emplace_back("point", static_cast<double>(point));
        f->emplace_back("ready", ready);
        return std::string("two-face measurement");
      });
  // The operator's failure takes precedence over the outcome of the run.
  if (acted != Outcome::kOk) return acted;
  if (o != Outcome::kOk) return o;
  Fields fields{{"squareness", results[0], "deg"},
                {"t_axis_offset", results[1], "mm"},
                {"z_axis_offset", results[2], "mm"},
                {"t_axis_beam_deviation", results[3], "deg"},
                {"z_axis_beam_deviation", results[4], "deg"},
                {"tv_distance", results[5], "mm"},
                {"error", static_cast<double>(finalErr)}};
  // A nonzero final error still yields kOk; the event text is then the library's message for that
  // number instead of QVC values.
  s.out().Event("verified", finalErr != 0 ? std::string(t.errorMsg(finalErr)) : "QVC values", fields);
  return Outcome::kOk;
}

// seconds arrives limited to 0-255 by its option, so the narrowing to unsigned char keeps the
// value.
Outcome Check(Session& s, long long seconds) {
  if (Outcome o = s.NeedConnection(); o != Outcome::kOk) return o;
  CTracker2& t = s.tracker();
  float diff[2] = {};
  float angles[4] = {};
  const Outcome o = s.Run(
      "check",
      [&](bool* d, bool stop, int* e) {
        return t.TrackerCheckingOperation(d, stop, static_cast<unsigned char>(seconds), diff, angles, e);
      },
      kLongLimitMs);
  if (o != Outcome::kOk) return o;
  s.out().Event("checked", "two-face differences",
                {{"horizontal", diff[0], "deg"},
                 {"vertical", diff[1], "deg"},
                 {"front_azimuth", angles[0], "deg"},
                 {"front_elevation", angles[1], "deg"},
                 {"back_azimuth", angles[2], "deg"},
                 {"back_elevation", angles[3], "deg"}});
  return Outcome::kOk;
}

Outcome Backsight(Session& s) {
  if (Outcome o = s.NeedConnection(); o != Outcome::kOk) return o;
  CTracker2& t = s.tracker();
  const Outcome o = s.Run(
      "backsight", [&](bool* d, bool stop, int* e) { return t.TrackerBacksightOperation(d, stop, e); }, kLongLimitMs);
  if (o != Outcome::kOk) return o;
  // Reads the current monitoring data after the face change, so the event shows where the
  // reflector is tracked in the new face.
  const REALTIME_INFO& live = *t.TrackerMonitoringData(8);
  s.out().Event("face-changed", "tracking in the other face",
                {{"azimuth", live.azimuth, "deg"},
                 {"elevation", live.elevation, "deg"},
                 {"x", live.x, "mm"},
                 {"y", live.y, "mm"},
                 {"z", live.z, "mm"}});
  return Outcome::kOk;
}

// A parameter-file update: the library reports success or a number.
Outcome FileUpdate(Session& s, bool (CTracker2::*update)(int*), const char* text) {
  if (Outcome o = s.NeedConnection(); o != Outcome::kOk) return o;
  int err = 0;
  // update is a member-function pointer, so this one helper serves qvc-update and
  // default-recovery; a false return hands the library's number to Fail.
  if (!(s.tracker().*update)(&err)) return s.Fail(err);
  s.out().Event("updated", text);
  return Outcome::kOk;
}

}  // namespace

void AddCalibrationCommands(CommandSet& set) {
  const std::string group = "Calibration";
  {
    // Each command's values live behind a shared_ptr: CLI11 writes into them while parsing, and
    // the action lambda keeps them alive until it runs.
    auto a = std::make_shared<VerifyArgs>();
    CLI::App* c = set.Add("verify",
                          "Two-face verification at four points A-D; gives the QVC values and logs them beside the "
                          "parameter file. With --stands the simulated operator carries the reflector there",
                          group);
    // The mode is bounded to 0-2 here; Verify narrows it to int for the library.
    AddWhole(c, "--mode", a->mode, "0: each point three times, 1: three cycles, 2: each point once", 0, 2)
        ->capture_default_str();
    // expected(12) makes --stands take exactly twelve numbers, which the three-per-point indexing
    // in Operator::Act relies on.
    c->add_option("--stands", a->stands, "x y z of A, B, C and D (12 numbers, mm)")->expected(12)->check(kNumber);
    c->add_option("--reflector", a->reflector, "the reflector to carry")->capture_default_str();
    AddNumber(c, "--speed", a->speed, "mm/s of the carrying")->check(CLI::Range(1.0, 5000.0))->capture_default_str();
    set.SetAction(c, [a](Session& s) { return Verify(s, *a); });
  }
  set.SetAction(set.Add("qvc-update", "Apply the last QVC result and rewrite the parameter file", group),
                [](Session& s) { return FileUpdate(s, &CTracker2::TrackerQvcUpdate, "QVC result applied"); });
  set.SetAction(
      set.Add("default-recovery", "Restore the factory geometry and rewrite the parameter file", group),
      [](Session& s) { return FileUpdate(s, &CTracker2::TrackerDefaultRecovery, "factory geometry restored"); });
  {
    auto offset = std::make_shared<double>(0.0);
    CLI::App* c = set.Add("distance-cal", "Write a nest distance offset into the parameter file", group);
    AddNumber(c, "offset", *offset, "mm")->required();
    set.SetAction(c, [offset](Session& s) {
      if (Outcome o = s.NeedConnection(); o != Outcome::kOk) return o;
      // The offset is narrowed to float for the library.
      s.tracker().DistanceCalibrationUpdate(static_cast<float>(*offset));
      s.out().Event("updated", "nest offset written to the parameter file", {{"offset", *offset, "mm"}});
      return Outcome::kOk;
    });
  }
  {
    auto dev = std::make_shared<std::vector<double>>();
    CLI::App* c = set.Add("one-point-qvc", "Set the two beam deviations (the file is not rewritten)", group);
    c->add_option("deviations", *dev, "T-axis and Z-axis beam deviation, deg")->expected(2)->required()->check(kNumber);
    set.SetAction(c, [dev](Session& s) {
      if (Outcome o = s.NeedConnection(); o != Outcome::kOk) return o;
      // required and expected(2) together mean both entries exist, so indexes 0 and 1 are in
      // range.
      const float d[2] = {static_cast<float>((*dev)[0]), static_cast<float>((*dev)[1])};
      s.tracker().UpdateOnePointQVC(d);
      s.out().Event("updated", "beam deviations set", {{"t_axis", (*dev)[0], "deg"}, {"z_axis", (*dev)[1], "deg"}});
      return Outcome::kOk;
    });
  }
  {
    auto seconds = std::make_shared<long long>(1);
    CLI::App* c = set.Add("check", "Two-face check of the reflector tracked now", group);
    // The 0-255 range matches the unsigned char that Check passes on.
    AddWhole(c, "--seconds", *seconds, "averaging time per face (0: none)", 0, 255)->capture_default_str();
    set.SetAction(c, [seconds](Session& s) { return Check(s, *seconds); });
  }
  // Backsight already has the action's signature, so it is passed without a lambda.
  set.SetAction(set.Add("backsight", "Turn over to the other face and track the reflector there", group), Backsight);
}

}  // namespace trackerctl
