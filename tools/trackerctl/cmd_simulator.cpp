// The operator's hand in the simulated scene: carrying reflectors, blocking the beam, pressing the
// trigger, and the truth to compare with.

#include "commands.h"
#include "platform/clock.h"
#include "sim_control.h"

namespace trackerctl {

namespace {

// Options of carry and place; place uses only name and points.
struct CarryArgs {
  std::string name;
  std::vector<double> points;
  double speed = 250.0;
  bool noWait = false;
};

// Scene commands need a simulated controller, and a session on a real tracker fails here.
Outcome NeedSimulator(Session& s) {
  return s.sim() ? Outcome::kOk : s.FailTool("no simulated tracker in this session");
}

Outcome Carry(Session& s, const CarryArgs& a) {
  if (Outcome o = NeedSimulator(s); o != Outcome::kOk) return o;
  // The points must form a non-empty list of whole triples: 6 values give two points, and 7 are
  // refused as a usage error.
  if (a.points.empty() || a.points.size() % 3 != 0) {
    return s.FailTool("give points as x y z triples", Outcome::kUsage);
  }
  std::vector<kav::sim::Vec3> points;
  for (std::size_t i = 0; i < a.points.size(); i += 3)
    points.push_back({a.points[i], a.points[i + 1], a.points[i + 2]});
  kav::sim::SimulatedController& sim = *s.sim();
  // The reflector starts moving through the points at the given speed. A false return means the
  // name is unknown.
  if (!CarryReflector(sim, a.name, points, a.speed)) return s.FailTool("the scene has no reflector '" + a.name + "'");
  // The last point is where the reflector ends; it is used both to detect arrival and in the final
  // event.
  const kav::sim::Vec3 end = points.back();
  if (!a.noWait) {
    // Written by the step and read by the progress callback, so it lives outside both lambdas.
    kav::sim::Vec3 now;
    // The limit is 86400000 ms, one day, so a long carry is not cut short by the usual limit.
    const Outcome o = s.Run(
        "carry",
        [&](bool* d, bool, int*) {
          // Arrival requires exact equality with the last point. The step ignores the stop flag
          // and the error slot and returns true each round.
          ReflectorAt(sim, a.name, &now);
          *d = now.x == end.x && now.y == end.y && now.z == end.z;
          return true;
        },
        86400000.0,
        [&](Fields* f) {
          f->insert(f->end(), {{"x", now.x, "mm"}, {"y", now.y, "mm"}, {"z", now.z, "mm"}});
          return std::string("carrying ") + a.name;
        });
    if (o != Outcome::kOk) return o;
  }
  // With --no-wait the event is emitted right after the move starts, under "carrying". It shows
  // the end point, not the current position.
  s.out().Event(a.noWait ? "carrying" : "carried", a.name,
                {{"x", end.x, "mm"}, {"y", end.y, "mm"}, {"z", end.z, "mm"}, {"speed", a.speed, "mm_per_s"}});
  return Outcome::kOk;
}

Outcome Truth(Session& s) {
  if (Outcome o = NeedSimulator(s); o != Outcome::kOk) return o;
  const kav::sim::TruthSnapshot t = s.sim()->Truth();
  // The reflector is reported as "none" when the beam is on no reflector (target below zero).
  Fields fields{{"time", static_cast<double>(t.timeStamp), "ms"},
                {"mode", static_cast<double>(t.mode)},
                {"reflector", t.target >= 0 ? t.targetName : std::string("none")},
                {"raw_azimuth", t.rawAz, "deg"},
                {"raw_elevation", t.rawEl, "deg"},
                {"return_present", t.returnPresent},
                {"indexed", t.indexed}};
  // The true position, angles and distance exist only when a reflector is targeted, so they are
  // added only then.
  if (t.target >= 0) {
    fields.insert(fields.end(), {{"x", t.targetPosition.x, "mm"},
                                 {"y", t.targetPosition.y, "mm"},
                                 {"z", t.targetPosition.z, "mm"},
                                 {"azimuth", t.trueAzimuth, "deg"},
                                 {"elevation", t.trueElevation, "deg"},
                                 {"distance", t.trueDistance, "mm"}});
  }
  s.out().Event("truth", "what the simulated tracker really sees", fields);
  return Outcome::kOk;
}

}  // namespace

void AddSimulatorCommands(CommandSet& set) {
  const std::string group = "Simulator";
  {
    auto a = std::make_shared<CarryArgs>();
    CLI::App* c = set.Add("carry",
                          "Carry a reflector from where it is through one or more points (x y z ...), as an "
                          "operator does; waits until it arrives",
                          group);
    c->add_option("reflector", a->name, "reflector name (the nest's is 'nest')")->required();
    c->add_option("points", a->points, "x y z of each point, mm")->required()->check(kNumber);
    AddNumber(c, "--speed", a->speed, "mm/s")->check(CLI::Range(0.1, 10000.0))->capture_default_str();
    c->add_flag("--no-wait", a->noWait, "return at once; the reflector keeps moving");
    set.SetAction(c, [a](Session& s) { return Carry(s, *a); });
  }
  {
    auto a = std::make_shared<CarryArgs>();
    CLI::App* c = set.Add("place", "Put a reflector at a point at once", group);
    c->add_option("reflector", a->name, "reflector name")->required();
    // expected(3) guarantees the three indices read below.
    c->add_option("point", a->points, "x y z, mm")->expected(3)->required()->check(kNumber);
    set.SetAction(c, [a](Session& s) {
      if (Outcome o = NeedSimulator(s); o != Outcome::kOk) return o;
      const kav::sim::Vec3 p{a->points[0], a->points[1], a->points[2]};
      if (!s.sim()->PlaceReflector(a->name, p)) return s.FailTool("the scene has no reflector '" + a->name + "'");
      s.out().Event("placed", a->name, {{"x", p.x, "mm"}, {"y", p.y, "mm"}, {"z", p.z, "mm"}});
      return Outcome::kOk;
    });
  }
  {
    auto state = std::make_shared<std::string>();
    // The default "*" stands for all reflectors, as the help text says.
    auto name = std::make_shared<std::string>("*");
    CLI::App* c = set.Add("beam", "Break or restore the line of sight to a reflector ('*': all)", group);
    c->add_option("state", *state, "break or restore")->required()->check(CLI::IsMember({"break", "restore"}));
    c->add_option("reflector", *name, "reflector name")->capture_default_str();
    set.SetAction(c, [state, name](Session& s) {
      if (Outcome o = NeedSimulator(s); o != Outcome::kOk) return o;
      // SetBlocked returns false for an unknown name, which is reported as a tool failure.
      if (!s.sim()->SetBlocked(*name, *state == "break"))
        return s.FailTool("the scene has no reflector '" + *name + "'");
      s.out().Event("beam", *state == "break" ? "line of sight blocked" : "line of sight clear",
                    {{"reflector", *name}});
      return Outcome::kOk;
    });
  }
  {
    auto seconds = std::make_shared<double>(0.1);
    CLI::App* c = set.Add("press-trigger",
                          "Hold the remote trigger button down for SECONDS (its status bit in the live record)", group);
    // Accepts 0.001 to 3600 s; the help shows the default of 0.1 s.
    AddNumber(c, "seconds", *seconds, "s")->check(CLI::Range(0.001, 3600.0))->capture_default_str();
    set.SetAction(c, [seconds](Session& s) {
      if (Outcome o = NeedSimulator(s); o != Outcome::kOk) return o;
      // The press is handed to the simulator together with its duration in seconds.
      s.sim()->PressTrigger(*seconds);
      s.out().Event("trigger-pressed", "remote trigger", {{"for", *seconds, "s"}});
      return Outcome::kOk;
    });
  }
  set.SetAction(set.Add("truth", "What the simulated tracker really sees: the reflector's true position", group),
                Truth);
}

}  // namespace trackerctl
