// Averaged readings, latched data and the level alignment.

#include <cmath>

#include "commands.h"

namespace trackerctl {

namespace {

// Options of measure. kind is checked against nest, static or ball, and count against 0..100000.
struct MeasureArgs {
  std::string kind = "nest";
  long long count = 100;
  // Filled only by --ball, which takes exactly three numbers. Without it the ball step passes
  // zeros.
  std::vector<double> ball;
};

// What the simulator knows about the reflector the beam is on, for comparison with a reading.
Fields TruthOf(Session& s, bool cartesian, const RESET_CARTESIAN& mean) {
  // Yields no fields when the session has no simulator or the beam is on no reflector (target
  // below zero), so the caller can append the result unconditionally.
  if (!s.sim()) return {};
  const kav::sim::TruthSnapshot truth = s.sim()->Truth();
  if (truth.target < 0) return {};
  // Static readings are angular, so they are paired with the true angles and distance rather than
  // with a point.
  if (!cartesian) {
    return {{"true_azimuth", truth.trueAzimuth, "deg"},
            {"true_elevation", truth.trueElevation, "deg"},
            {"true_distance", truth.trueDistance, "mm"}};
  }
  const kav::sim::Vec3& p = truth.targetPosition;
  s.Compare({"reading of " + truth.targetName, {mean.x, mean.y, mean.z}, {p.x, p.y, p.z}});
  // Euclidean distance between the averaged point and the true one. For example, mean (1, 2, 2)
  // against truth (0, 0, 0) gives sqrt(1 + 4 + 4) = 3 mm.
  const double error =
      std::sqrt((mean.x - p.x) * (mean.x - p.x) + (mean.y - p.y) * (mean.y - p.y) + (mean.z - p.z) * (mean.z - p.z));
  return {{"reflector", truth.targetName},
          {"true_x", p.x, "mm"},
          {"true_y", p.y, "mm"},
          {"true_z", p.z, "mm"},
          {"error", error, "mm"}};
}

Outcome Measure(Session& s, const MeasureArgs& a) {
  if (Outcome o = s.NeedConnection(); o != Outcome::kOk) return o;
  CTracker2& t = s.tracker();
  // count is at most 100000 from the option's range, so the unsigned cast keeps the value.
  const auto count = static_cast<unsigned int>(a.count);
  // progress, mean and the three deviations are written by the library call inside each step and
  // read after Run. The step lambdas capture them by reference, so they must outlive those
  // lambdas.
  float progress = 0.0f;
  RESET_CARTESIAN mean{};
  float meanDev = 0.0f, maxDev = 0.0f, rmsDev = 0.0f;
  // Nest and ball results are x, y, z. Only static puts azimuth, elevation and distance into the
  // same three fields of mean.
  const bool cartesian = a.kind != "static";
  StepFn step;
  if (a.kind == "nest") {
    step = [&](bool* d, bool stop, int* e) {
      return t.TrackerNestReading(d, stop, count, &progress, &mean, &meanDev, &maxDev, &rmsDev, e);
    };
  } else if (a.kind == "static") {
    step = [&](bool* d, bool stop, int* e) {
      return t.StaticPosReading(d, stop, count, &progress, &mean, &meanDev, &maxDev, &rmsDev, e);
    };
  } else {
    // The ball values are copied into the lambda; with no --ball all three are 0.0.
    const double b0 = a.ball.size() == 3 ? a.ball[0] : 0.0, b1 = a.ball.size() == 3 ? a.ball[1] : 0.0,
                 b2 = a.ball.size() == 3 ? a.ball[2] : 0.0;
    step = [&, b0, b1, b2](bool* d, bool stop, int* e) {
      return t.TrackerToolingBall(d, stop, static_cast<float>(b0), static_cast<float>(b1), static_cast<float>(b2),
                                  count, &progress, &mean, &meanDev, &maxDev, &rmsDev, e);
    };
  }
  // The progress callback adds the library's percent done to each report.
  const Outcome o = s.Run("measure " + a.kind, step, kShortLimitMs, [&](Fields* fields) {
    fields->emplace_back("done", progress, "percent");
    return std::string("sampling");
  });
  if (o != Outcome::kOk) return o;
  Fields fields;
  if (cartesian) {
    fields = {{"x", mean.x, "mm"}, {"y", mean.y, "mm"}, {"z", mean.z, "mm"}};
  } else {
    // For static, mean.x, mean.y and mean.z hold azimuth, elevation and distance, so they are
    // relabelled here.
    fields = {{"azimuth", mean.x, "deg"}, {"elevation", mean.y, "deg"}, {"distance", mean.z, "mm"}};
  }
  // The library averages whatever the live record holds; say when that was no tracked reflector.
  const REALTIME_INFO& live = *t.TrackerMonitoringData(8);
  fields.insert(fields.end(), {{"samples", static_cast<double>(count)},
                               {"beam_lost", live.beamLost != 0},
                               {"distance_error", live.distanceError != 0},
                               {"mean_deviation", meanDev},
                               {"max_deviation", maxDev},
                               {"rms_deviation", rmsDev}});
  // Appended last, so the simulator truth and the error follow the reading and its flags in the
  // event.
  const Fields truth = TruthOf(s, cartesian, mean);
  fields.insert(fields.end(), truth.begin(), truth.end());
  s.out().Event("measured", std::to_string(count) + " samples averaged (" + a.kind + ")", fields);
  return Outcome::kOk;
}

// Options of latched: --send also writes the sample out, and --within bounds the wait in seconds.
struct LatchedArgs {
  bool send = false;
  double within = 10.0;
};

// Waits for the trigger to latch a sample: the trigger is the operator's, it comes when it comes.
Outcome Latched(Session& s, const LatchedArgs& a) {
  if (Outcome o = s.NeedConnection(); o != Outcome::kOk) return o;
  LATCHED_DATA d{};
  bool latched = false;
  // The first callable only keeps the wait going. The second polls the latched record each round
  // and returns false once a sample has been latched.
  const Outcome waited = s.Wait(
      "latched", a.within * 1000.0, [&](double) { return true; },
      [&] {
        latched = s.tracker().TrackerGetLatchedData(&d);
        return !latched;
      });
  if (waited != Outcome::kOk) return waited;
  // A wait can end with kOk and still have no sample; that case is reported as a tool failure
  // instead of showing zeros.
  if (!latched) return s.FailTool("no latched sample: no trigger fired during a capture");
  s.out().Event("latched", "latched sample",
                {{"time", static_cast<double>(d.timeStamp), "ms"},
                 {"x", d.x, "mm"},
                 {"y", d.y, "mm"},
                 {"z", d.z, "mm"},
                 {"distance", d.distance, "mm"},
                 {"azimuth_raw", d.azimuthRaw, "deg"},
                 {"elevation_raw", d.elevationRaw, "deg"},
                 {"status", static_cast<double>(d.status)}});
  if (!a.send) return Outcome::kOk;
  int err = 0;
  // A false return is reported with the hint to run serial-out first. A true return with a nonzero
  // error code is still treated as a failure.
  if (!s.tracker().TrackerSendLatchedData(&err)) return s.Fail(err, "open the port with serial-out first");
  if (err != 0) return s.Fail(err);
  s.out().Event("sent", "latched sample written to the serial output port");
  return Outcome::kOk;
}

Outcome Level(Session& s) {
  if (Outcome o = s.NeedConnection(); o != Outcome::kOk) return o;
  CTracker2& t = s.tracker();
  // The two tilt values filled by the level alignment, reported in arcseconds.
  float result[2] = {};
  // Captured by reference, so it persists between step calls. The step reports done once the call
  // has cleared it.
  bool running = true;
  const Outcome o = s.Run(
      "level",
      [&](bool* d, bool stop, int* e) {
        const bool ok = t.TrackerLevelAlign(running, stop, result, e);
        *d = !running;
        return ok;
      },
      kLongLimitMs);
  if (o != Outcome::kOk) return o;
  s.out().Event("levelled", "tilt of the standing axis",
                {{"tilt_x", result[0], "arcsec"}, {"tilt_y", result[1], "arcsec"}});
  return Outcome::kOk;
}

}  // namespace

void AddMeasureCommands(CommandSet& set) {
  const std::string group = "Measuring";
  {
    auto a = std::make_shared<MeasureArgs>();
    CLI::App* c = set.Add("measure",
                          "Averaged reading of a still reflector: nest (x, y, z), static (azimuth, elevation, "
                          "distance) or ball (tooling ball)",
                          group);
    c->add_option("kind", a->kind, "nest, static or ball")
        ->check(CLI::IsMember({"nest", "static", "ball"}))
        ->capture_default_str();
    // capture_default_str makes the help show the default of 100 samples.
    AddWhole(c, "--count", a->count, "samples to average", 0, 100000)->capture_default_str();
    c->add_option("--ball", a->ball, "the tooling ball's three values")->expected(3)->check(kNumber);
    set.SetAction(c, [a](Session& s) { return Measure(s, *a); });
  }
  {
    auto a = std::make_shared<LatchedArgs>();
    CLI::App* c = set.Add("latched", "Wait for a trigger during a capture and show the sample it latched", group);
    c->add_flag("--send", a->send, "also write it to the serial output port");
    AddNumber(c, "--within", a->within, "seconds of tracker time to wait at most")->capture_default_str();
    set.SetAction(c, [a](Session& s) { return Latched(s, *a); });
  }
  // level takes no options, so the free function is registered as the action directly.
  set.SetAction(set.Add("level", "Align the level sensor: read the tilt of the standing axis", group), Level);
}

}  // namespace trackerctl
