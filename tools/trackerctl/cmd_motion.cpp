// Homing, searches, operating modes, jogs, moves, distance resets and the ADM's settings.

#include <map>

#include "commands.h"

namespace trackerctl {

namespace {

// Puts the caller's extra fields first, then the live azimuth, elevation, distance, x, y, z and
// status, and emits them under the given event. It always returns kOk, so callers can return it
// directly.
Outcome ReportPosition(Session& s, const std::string& event, const std::string& text, Fields extra = {}) {
  const REALTIME_INFO& live = *s.tracker().TrackerMonitoringData(8);
  Fields fields = std::move(extra);
  fields.insert(fields.end(), {{"azimuth", live.azimuth, "deg"},
                               {"elevation", live.elevation, "deg"},
                               {"distance", live.distance, "mm"},
                               {"x", live.x, "mm"},
                               {"y", live.y, "mm"},
                               {"z", live.z, "mm"},
                               {"status", static_cast<double>(live.status)}});
  s.out().Event(event, text, fields);
  return Outcome::kOk;
}

// Runs a step-wise operation on a connected tracker and reports the position it ends at.
Outcome RunMotion(Session& s, const std::string& operation, const StepFn& step, const std::string& event,
                  const std::string& text, double limitMs = kShortLimitMs) {
  // The connection check runs before Run. The position is reported only when both give kOk;
  // otherwise the first failing outcome is returned.
  if (Outcome o = s.NeedConnection(); o != Outcome::kOk) return o;
  if (Outcome o = s.Run(operation, step, limitMs); o != Outcome::kOk) return o;
  return ReportPosition(s, event, text);
}

struct SearchArgs {
  // -1.0 is only a default. The search action tests whether --distance was given, not this value.
  double distance = -1.0;
  double scan = 0.002;
};

// Shared by all jog commands. Each command binds only the fields it uses and leaves the rest at
// zero.
struct JogArgs {
  double az = 0.0, el = 0.0, az2 = 0.0, el2 = 0.0, x = 0.0, y = 0.0, z = 0.0, distance = 0.0;
  bool relative = false;
  bool noWait = false;
  bool azOffset = false;
};

// At most one of --xyz, --polar and --distance may be given; the parser enforces this with
// excludes.
struct ResetArgs {
  std::vector<double> xyz;
  std::vector<double> polar;
  double distance = 0.0;
  bool reference = false;
};

// A setting is applied only when its option was given, so the defaults here never reach the
// tracker.
struct AdmArgs {
  std::string fly;
  std::vector<double> criteria;
  double targetOffset = 0.0;
  long long average = 0;
  std::vector<double> params;
  std::string calibration;
  double nestOffset = 0.0;
};

Outcome AdmSettings(Session& s, CLI::App* c, const AdmArgs& a) {
  CTracker2& t = s.tracker();
  // An empty --fly leaves the fly mode alone. When --fly is given, a false return from the switch
  // is reported as a tracker without an ADM, and no later setting is applied.
  if (!a.fly.empty() && !t.AdmFlySwitch(a.fly == "on")) return s.FailTool("this tracker has no ADM");
  // --criteria takes exactly two numbers, so both indices exist whenever it is non-empty.
  if (!a.criteria.empty()) t.SetAdmflyCriteria(static_cast<float>(a.criteria[0]), static_cast<float>(a.criteria[1]));
  // Zero is a valid offset, so count() rather than the value decides whether the option was given.
  if (c->count("--target-offset") != 0) t.SetAdmTargetOffset(static_cast<float>(a.targetOffset));
  // The average is at most 100000 from the option's range, so the int cast keeps it. A refusal
  // stops before the remaining settings are applied.
  if (c->count("--average") != 0 && !t.SetADMAvgNumber(static_cast<int>(a.average))) {
    return s.FailTool("ADM averaging of " + std::to_string(a.average) + " readings refused");
  }
  if (!a.params.empty()) {
    float p[4];
    // --params takes exactly four numbers, so all four indices are present.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<float>(a.params[i]);
    t.UpdateAdmParam(p);
  }
  if (!a.calibration.empty()) t.AdmCalibrationSwitch(a.calibration == "on");
  if (c->count("--nest-offset") != 0) t.UpdateBirdBathCalib(static_cast<float>(a.nestOffset));
  // The settings are read back after every change, so the event shows the state the tracker now
  // holds rather than the values requested.
  float p[4] = {};
  t.GetAdmParam(p);
  s.out().Event("adm", "ADM settings",
                {{"available", t.ADMTrackerAvailability()},
                 {"fly", t.AdmFlyState()},
                 {"target_offset", t.GetAdmTargetOffset(), "mm"},
                 {"nest_offset", t.GetBirdBathOffset(), "mm"},
                 {"param_0", p[0]},
                 {"param_1", p[1]},
                 {"param_2", p[2]},
                 {"param_3", p[3], "mm"}});
  return Outcome::kOk;
}

Outcome Reset(Session& s, const ResetArgs& a, CLI::App* c) {
  if (Outcome o = s.NeedConnection(); o != Outcome::kOk) return o;
  CTracker2& t = s.tracker();
  // --distance is checked first and returns at once. The parser forbids combining it with --xyz or
  // --polar, and count() is used because 0 mm is a valid distance.
  if (c->count("--distance") != 0) {
    if (!t.ResetDistance(static_cast<float>(a.distance))) return s.FailTool("the controller refused the distance");
    return ReportPosition(s, "reset", "distance set here", {{"to", a.distance, "mm"}});
  }
  if (!a.xyz.empty()) {
    // The three coordinates and the --reference flag go to the cartesian reset. The struct must
    // stay alive for all of Run because the step captures it by reference.
    RESET_CARTESIAN p{static_cast<float>(a.xyz[0]), static_cast<float>(a.xyz[1]), static_cast<float>(a.xyz[2]),
                      a.reference};
    const Outcome o = s.Run(
        "reset", [&](bool* d, bool stop, int* e) { return t.TrackerResetOperation(d, stop, &p, e); }, kShortLimitMs);
    return o != Outcome::kOk ? o : ReportPosition(s, "reset", "distance reset at a known point");
  }
  if (!a.polar.empty()) {
    // The three --polar values are passed in the order given on the command line, followed by the
    // --reference flag.
    RESET_ANGULAR p{static_cast<float>(a.polar[0]), static_cast<float>(a.polar[1]), static_cast<float>(a.polar[2]),
                    a.reference};
    const Outcome o = s.Run(
        "reset", [&](bool* d, bool stop, int* e) { return t.TrackerResetOperation(d, stop, &p, e); }, kShortLimitMs);
    return o != Outcome::kOk ? o : ReportPosition(s, "reset", "distance reset at a known direction and distance");
  }
  // No target: the position the reset forms would keep (the live values).
  RESET_CARTESIAN here{};
  RESET_ANGULAR polar{};
  // Both overloads fill in the current values, one as a point and one as direction and distance;
  // they are only displayed and nothing is reset.
  t.TrackerResetPosition(&here);
  t.TrackerResetPosition(&polar);
  s.out().Event("reset-position", "current position for a reset",
                {{"x", here.x, "mm"},
                 {"y", here.y, "mm"},
                 {"z", here.z, "mm"},
                 {"distance", polar.distance, "mm"},
                 {"azimuth", polar.azimuth, "deg"},
                 {"elevation", polar.elevation, "deg"}});
  return Outcome::kOk;
}

void AddJogs(CommandSet& set, const std::string& group) {
  // Lets each jog variant add the same --no-wait flag bound to its own JogArgs.
  const auto waitFlag = [](CLI::App* c, JogArgs& a) {
    c->add_flag("--no-wait", a.noWait, "end once the move is commanded, without waiting for arrival");
  };
  {
    auto a = std::make_shared<JogArgs>();
    CLI::App* c = set.Add("jog", "Jog to azimuth and elevation (absolute from home, or --relative)", group);
    AddNumber(c, "azimuth", a->az, "deg")->required();
    AddNumber(c, "elevation", a->el, "deg")->required();
    c->add_flag("--relative", a->relative, "move by the angles instead of to them");
    c->add_flag("--az-offset", a->azOffset, "add the tracker's azimuth offset to the target");
    waitFlag(c, *a);
    set.SetAction(c, [a](Session& s) {
      // The first two fields are absolute (the inverse of --relative) and wait for arrival (the
      // inverse of --no-wait).
      auto target = std::make_shared<TARGET_EXTENDED>(
          TARGET_EXTENDED{!a->relative, !a->noWait, static_cast<float>(a->az), static_cast<float>(a->el)});
      CTracker2& t = s.tracker();
      // The step holds copies of the target and args shared pointers, so both stay alive as long
      // as the step does. --az-offset selects the overload that takes an extra true.
      StepFn step = [&t, target, a](bool* d, bool stop, int* e) {
        return a->azOffset ? t.TrackerJoggingMotion(d, stop, target.get(), true, e)
                           : t.TrackerJoggingMotion(d, stop, target.get(), e);
      };
      return RunMotion(s, "jog", step, "jogged", "target reached");
    });
  }
  {
    auto a = std::make_shared<JogArgs>();
    CLI::App* c = set.Add("jog4", "Jog all four axes: azimuth, elevation and the second pair", group);
    AddNumber(c, "azimuth", a->az, "deg")->required();
    AddNumber(c, "elevation", a->el, "deg")->required();
    AddNumber(c, "azimuth2", a->az2, "deg")->required();
    AddNumber(c, "elevation2", a->el2, "deg")->required();
    c->add_flag("--relative", a->relative, "move by the angles instead of to them");
    waitFlag(c, *a);
    set.SetAction(c, [a](Session& s) {
      // Same absolute and wait flags as jog, followed by both angle pairs.
      TARGET_EX target{!a->relative,
                       !a->noWait,
                       static_cast<float>(a->az),
                       static_cast<float>(a->el),
                       static_cast<float>(a->az2),
                       static_cast<float>(a->el2)};
      CTracker2& t = s.tracker();
      return RunMotion(
          s, "jog4", [&](bool* d, bool stop, int* e) { return t.TrackerJoggingMotion(d, stop, &target, e); }, "jogged",
          "target reached");
    });
  }
  {
    auto a = std::make_shared<JogArgs>();
    CLI::App* c = set.Add("jog-xyz", "Point the beam at a point x, y, z of the tracker frame", group);
    AddNumber(c, "x", a->x, "mm")->required();
    AddNumber(c, "y", a->y, "mm")->required();
    AddNumber(c, "z", a->z, "mm")->required();
    AddNumber(c, "--azimuth2", a->az2, "deg, second azimuth axis");
    AddNumber(c, "--elevation2", a->el2, "deg, second elevation axis");
    waitFlag(c, *a);
    set.SetAction(c, [a](Session& s) {
      // Cartesian and polar targets carry no absolute flag. The second-axis angles stay 0.0 when
      // their options are omitted.
      TARGET_Cartesian target{!a->noWait,
                              static_cast<float>(a->x),
                              static_cast<float>(a->y),
                              static_cast<float>(a->z),
                              static_cast<float>(a->az2),
                              static_cast<float>(a->el2)};
      CTracker2& t = s.tracker();
      return RunMotion(
          s, "jog-xyz", [&](bool* d, bool stop, int* e) { return t.TrackerJoggingMotion(d, stop, &target, e); },
          "jogged", "pointing at the point");
    });
  }
  {
    auto a = std::make_shared<JogArgs>();
    CLI::App* c = set.Add("jog-polar", "Point the beam at azimuth, elevation and distance", group);
    AddNumber(c, "azimuth", a->az, "deg")->required();
    AddNumber(c, "elevation", a->el, "deg")->required();
    AddNumber(c, "distance", a->distance, "mm")->required();
    AddNumber(c, "--azimuth2", a->az2, "deg, second azimuth axis");
    AddNumber(c, "--elevation2", a->el2, "deg, second elevation axis");
    waitFlag(c, *a);
    set.SetAction(c, [a](Session& s) {
      TARGET_Polar target{!a->noWait,
                          static_cast<float>(a->az),
                          static_cast<float>(a->el),
                          static_cast<float>(a->distance),
                          static_cast<float>(a->az2),
                          static_cast<float>(a->el2)};
      CTracker2& t = s.tracker();
      return RunMotion(
          s, "jog-polar", [&](bool* d, bool stop, int* e) { return t.TrackerJoggingMotion(d, stop, &target, e); },
          "jogged", "pointing at the point");
    });
  }
  {
    auto a = std::make_shared<JogArgs>();
    CLI::App* c = set.Add("jog-encoder", "Jog to absolute angles with the encoder correction applied", group);
    AddNumber(c, "azimuth", a->az, "deg")->required();
    AddNumber(c, "elevation", a->el, "deg")->required();
    waitFlag(c, *a);
    set.SetAction(c, [a](Session& s) {
      // Always absolute, because this command has no --relative flag.
      TARGET_EXTENDED target{true, !a->noWait, static_cast<float>(a->az), static_cast<float>(a->el)};
      CTracker2& t = s.tracker();
      return RunMotion(
          s, "jog-encoder", [&](bool* d, bool stop, int* e) { return t.TrackerJogEx(d, stop, &target, e); }, "jogged",
          "target reached");
    });
  }
  {
    auto a = std::make_shared<JogArgs>();
    CLI::App* c = set.Add("move", "Command a move to azimuth and elevation and return at once", group);
    AddNumber(c, "azimuth", a->az, "deg")->required();
    AddNumber(c, "elevation", a->el, "deg")->required();
    c->add_flag("--relative", a->relative, "move by the angles instead of to them");
    set.SetAction(c, [a](Session& s) {
      // move calls the two-argument overload directly, without Run. It therefore ends once the
      // command is accepted and reports the requested angles, not the live position.
      if (Outcome o = s.NeedConnection(); o != Outcome::kOk) return o;
      TARGET target{!a->relative, static_cast<float>(a->az), static_cast<float>(a->el)};
      int err = 0;
      if (!s.tracker().TrackerJoggingMotion(&target, &err)) return s.Fail(err);
      s.out().Event("moving", "move commanded", {{"azimuth", a->az, "deg"}, {"elevation", a->el, "deg"}});
      return Outcome::kOk;
    });
  }
}

}  // namespace

void AddMotionCommands(CommandSet& set) {
  const std::string group = "Motion";
  // home registers its action inline; RunMotion supplies the connection check and the final
  // position report.
  set.SetAction(
      set.Add("home", "Drive to the home nest, lock on its reflector, set the distance, reference the ADM", group),
      [](Session& s) {
        CTracker2& t = s.tracker();
        return RunMotion(
            s, "home", [&](bool* d, bool stop, int* e) { return t.TrackerHomingOperation(d, stop, e); }, "homed",
            "tracking the nest reflector");
      });
  {
    auto a = std::make_shared<SearchArgs>();
    CLI::App* c = set.Add("search",
                          "Spiral search for a reflector and lock on; with --distance the scan suits a reflector "
                          "that far away, without it the fixed scan assumes 25 m",
                          group);
    AddNumber(c, "--distance", a->distance, "mm, expected distance of the reflector");
    AddNumber(c, "--scan", a->scan, "first scan parameter (with --distance)")
        ->needs("--distance")
        ->capture_default_str();
    // The action captures the App pointer so it can learn, after parsing, whether --distance was
    // given.
    set.SetAction(c, [a, c](Session& s) {
      CTracker2& t = s.tracker();
      // With --distance the search gets the scan value and the distance; for example, --distance
      // 5000 passes 0.002, 0 and 5000. Without it, both scan parameters are zero.
      const bool adapted = c->count("--distance") != 0;
      const auto scan = static_cast<float>(a->scan);
      const auto distance = static_cast<float>(a->distance);
      return RunMotion(
          s, "search",
          [&](bool* d, bool stop, int* e) {
            return adapted ? t.TrackerTargetSearch(d, stop, scan, 0.0f, distance, e)
                           : t.TrackerTargetSearch(d, stop, 0.0f, 0.0f, e);
          },
          "found", "locked on a reflector");
    });
  }
  // One body registers two commands: adm-search when search is true and read-adm when it is false.
  // Each lambda keeps its own copy of search.
  for (const bool search : {true, false}) {
    CLI::App* c = search ? set.Add("adm-search", "Set the distance from the ADM while tracking", group)
                         : set.Add("read-adm", "Measure the ADM beam offset (a sideways step and back)", group);
    set.SetAction(c, [search](Session& s) {
      if (Outcome o = s.NeedConnection(); o != Outcome::kOk) return o;
      CTracker2& t = s.tracker();
      // Both calls fill the same two-value result, which is reported raw as result_0 and result_1
      // next to the position.
      float result[2] = {};
      const Outcome o = s.Run(
          search ? "adm-search" : "read-adm",
          [&](bool* d, bool stop, int* e) {
            return search ? t.TrackerADMSearch(d, stop, result, e) : t.ReadADM(d, stop, result, e);
          },
          kShortLimitMs);
      if (o != Outcome::kOk) return o;
      return ReportPosition(s, search ? "adm-search" : "read-adm", search ? "distance set from the ADM" : "ADM offset",
                            {{"result_0", result[0]}, {"result_1", result[1]}});
    });
  }
  set.SetAction(set.Add("adm-reference", "Reference the ADM on the reflector in the home nest", group), [](Session& s) {
    if (Outcome o = s.NeedConnection(); o != Outcome::kOk) return o;
    float result = 0.0f;
    CTracker2& t = s.tracker();
    // The step writes the reference offset into result, which is reported in millimetres only
    // after kOk.
    const Outcome o = s.Run(
        "adm-reference", [&](bool* d, bool stop, int* e) { return t.AdmBBCalibration(d, stop, &result, e); },
        kShortLimitMs);
    if (o != Outcome::kOk) return o;
    s.out().Event("adm-reference", "ADM referenced", {{"offset", result, "mm"}});
    return Outcome::kOk;
  });
  {
    auto a = std::make_shared<AdmArgs>();
    CLI::App* c = set.Add("adm", "Show and change the ADM settings", group);
    // Options left unset keep their empty or zero values, and AdmSettings skips them.
    c->add_option("--fly", a->fly, "re-reference from the ADM after a beam break")->check(CLI::IsMember({"on", "off"}));
    c->add_option("--criteria", a->criteria, "the two fly criteria")->expected(2)->check(kNumber);
    AddNumber(c, "--target-offset", a->targetOffset, "mm, ADM offset of the reflector");
    AddWhole(c, "--average", a->average, "readings the ADM averages", 0, 100000);
    c->add_option("--params", a->params, "the four ADM parameters")->expected(4)->check(kNumber);
    c->add_option("--calibration", a->calibration, "use the ADM parameters' nest offset")
        ->check(CLI::IsMember({"on", "off"}));
    AddNumber(c, "--nest-offset", a->nestOffset, "mm, correction of the nest distance");
    // The App pointer is captured so AdmSettings can ask which scalar options were given.
    set.SetAction(c, [a, c](Session& s) { return AdmSettings(s, c, *a); });
  }
  {
    auto mode = std::make_shared<std::string>();
    // Named modes map to their numbers; any other input is tried as a whole number.
    const std::map<std::string, int> modes = {{"idle", 0},       {"servo", 1}, {"track", 2},
                                              {"track-idle", 3}, {"index", 5}, {"search", 7}};
    CLI::App* c = set.Add("mode", "Put the controller into an operating mode", group);
    c->add_option("mode", *mode, "idle, servo, track, track-idle, index, search, or the mode's number")->required();
    set.SetAction(c, [mode, modes](Session& s) {
      if (Outcome o = s.NeedConnection(); o != Outcome::kOk) return o;
      long long number = 0;
      // For example, "track" resolves to 2 and "4" parses to 4. "fast" or "5000" fails with a
      // usage outcome before anything is sent.
      const auto named = modes.find(*mode);
      if (named != modes.end()) {
        number = named->second;
      } else if (!ParseWhole(*mode, &number) || number < -1000 || number > 1000) {
        return s.FailTool("unknown mode '" + *mode + "'", Outcome::kUsage);
      }
      int err = 0;
      // The number is bounded to -1000..1000, so the int cast keeps it.
      if (!s.tracker().TrackerChangingMode(static_cast<int>(number), &err)) return s.Fail(err);
      s.out().Event("mode", "mode commanded", {{"mode", static_cast<double>(number)}});
      return Outcome::kOk;
    });
  }
  AddJogs(set, group);
  {
    auto a = std::make_shared<ResetArgs>();
    CLI::App* c = set.Add("reset",
                          "Distance reset: at a known point (--xyz), a known direction and distance (--polar), "
                          "or set the distance here (--distance); with no option, show the current position",
                          group);
    CLI::Option* xyz = c->add_option("--xyz", a->xyz, "x y z of the known point, mm")->expected(3)->check(kNumber);
    CLI::Option* polar =
        c->add_option("--polar", a->polar, "distance (mm), azimuth, elevation (deg)")->expected(3)->check(kNumber);
    CLI::Option* distance = AddNumber(c, "--distance", a->distance, "mm: the distance of the reflector now");
    c->add_flag("--reference", a->reference, "the point is a reference point");
    // Together these make the three options mutually exclusive, so Reset sees at most one of them.
    xyz->excludes(polar)->excludes(distance);
    polar->excludes(distance);
    // Reset gets the App pointer to test whether --distance was given, because 0 mm is a valid
    // distance.
    set.SetAction(c, [a, c](Session& s) { return Reset(s, *a, c); });
  }
}

}  // namespace trackerctl
