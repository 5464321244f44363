// trackersim: runs a scene of the simulated tracker for some seconds of simulated time, applies a
// script of controller commands at given times, and prints what the instrument sees as CSV lines
// (optionally with the truth behind them). It steps the instrument directly, as fast as it can.
//
//   trackersim [--scene FILE] [--script FILE] [--seconds S] [--every N] [--truth]
//
// Script lines: "at SECONDS COMMAND ARGS...", '#' starts a comment. Commands: enable, disable,
// idle, servo, track, index, search [PITCH REACH], adm_search, home (the nest), move_to EL AZ,
// move_by EL AZ, reset_laser, init_distance MM, probe, crc on|off, place NAME X Y Z,
// block NAME on|off, press SECONDS. Without a script a short demo runs: index search, move to the
// nest, distance reset and tracking.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sim/default_scene.h"
#include "sim/instrument.h"
#include "sim/scene_format.h"

namespace {

using kav::sim::Instrument;

// One timed command from the script: the simulated time in seconds at which it applies, and the
// command word followed by its arguments as text.
struct Action {
  double at = 0.0;
  std::vector<std::string> words;
};

// Demo script used when no --script is given: enable and start the index search at 0 s, drive to
// the nest at 3 s, then reset the distance and track at 4.5 s.
const char* kDemo =
    "at 0 enable\n"
    "at 0 index\n"
    "at 3 home\n"
    "at 4.5 reset_laser\n"
    "at 4.5 track\n";

// Drops everything from '#' on and skips lines left blank. Every other line must read "at", a time
// and at least one command word; otherwise it stops at the first bad line and puts the line number
// in error. The time goes through atof, so unreadable text becomes 0. Actions keep the order of
// the text, and the main loop applies them in that order, so a later line with an earlier time
// waits for the line before it.
bool ParseScript(const std::string& text, std::vector<Action>* actions, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string at;
    if (!(words >> at)) continue;
    Action a;
    std::string time;
    if (at != "at" || !(words >> time)) {
      *error = "line " + std::to_string(number) + ": expected 'at SECONDS COMMAND'";
      return false;
    }
    a.at = std::atof(time.c_str());
    for (std::string w; words >> w;) a.words.push_back(w);
    if (a.words.empty()) {
      *error = "line " + std::to_string(number) + ": no command";
      return false;
    }
    actions->push_back(a);
  }
  return true;
}

// Argument i as a number; a missing argument and non-numeric text both give 0.
double Arg(const Action& a, std::size_t i) { return i < a.words.size() ? std::atof(a.words[i].c_str()) : 0.0; }

// Applies one command; false for an unknown one.
bool Apply(Instrument& i, const Action& a) {
  const std::string& c = a.words[0];
  // Starts at 1 so that a command with no return value, such as press, reports 1.
  int result = 1;
  if (c == "enable") {
    result = i.Enable();
  } else if (c == "disable") {
    result = i.Disable();
  } else if (c == "idle") {
    result = i.Idle();
  } else if (c == "servo") {
    result = i.Servo();
  } else if (c == "track") {
    result = i.Track();
  } else if (c == "index") {
    result = i.IndexSearch();
  } else if (c == "search") {
    // The defaults 0.002 and 0.005 are replaced only when both values are given; "search 0.001"
    // alone keeps both defaults.
    result = i.TargetSearch(a.words.size() > 2 ? Arg(a, 1) : 0.002, a.words.size() > 2 ? Arg(a, 2) : 0.005);
  } else if (c == "adm_search") {
    result = i.AdmSearch();
  } else if (c == "home") {
    const kav::sim::TruthModel& t = i.truth();
    // The nest target: the home elevation shifted by the nest's elevation offset, the home
    // azimuth, and the home values of the third and fourth axes.
    const double target[4] = {t.HomeEl() + t.NestElOffset(), t.HomeAz(), t.HomeThird(), t.HomeFourth()};
    result = i.MoveTo(target);
  } else if (c == "move_to" || c == "move_by") {
    // Only elevation and azimuth come from the script. The other two axes get 0, which means an
    // absolute 0 for move_to and no change for move_by.
    const double target[4] = {Arg(a, 1), Arg(a, 2), 0.0, 0.0};
    result = c == "move_to" ? i.MoveTo(target) : i.MoveBy(target);
  } else if (c == "reset_laser") {
    result = i.ResetLaser();
  } else if (c == "init_distance") {
    result = i.SetInitTrackDistance(Arg(a, 1));
  } else if (c == "probe") {
    result = i.ProbeTrigger();
  } else if (c == "crc") {
    // Any word but "on", and no word at all, turns checksums off.
    result = i.SetCrc(a.words.size() > 1 && a.words[1] == "on");
  } else if (c == "place" && a.words.size() == 5) {
    result = i.PlaceReflector(a.words[1], kav::sim::Vec3{Arg(a, 2), Arg(a, 3), Arg(a, 4)}) ? 1 : 0;
  } else if (c == "block" && a.words.size() == 3) {
    result = i.SetBlocked(a.words[1], a.words[2] == "on") ? 1 : 0;
  } else if (c == "press") {
    i.PressTrigger(Arg(a, 1));
  } else {
    return false;
  }
  // Each applied command is echoed as a '#' line with the simulated time and the command's return
  // value, interleaved with the CSV rows.
  std::printf("# %.4f %s -> %d\n", i.Seconds(), c.c_str(), result);
  return true;
}

void PrintHeader(bool truth) {
  std::printf(
      "t,timestamp,mode,status,el,az,ifm,beam_x,beam_y,signal_a,signal_b,level_a,level_b,temperature,pressure,"
      "adm_intensity,adm_distance");
  if (truth) std::printf(",target,true_x,true_y,true_z,true_distance,true_az,true_el,lateral_mm");
  std::printf("\n");
}

// The columns must stay in PrintHeader's order. With truth, the target column is "-" when no
// reflector is in sight.
void PrintSample(const Instrument& i, bool truth) {
  const RT_SAMPLE& s = i.Sample();
  std::printf("%.4f,%u,%d,%u,%.7f,%.7f,%.5f,%.5f,%.5f,%.4f,%.4f,%.2f,%.2f,%.3f,%.3f,%.0f,%.5f", i.Seconds(),
              s.timeStamp, s.state, s.statusBits, s.elevation, s.azimuth, s.ifmDisplacement, s.beamPositionX,
              s.beamPositionY, s.photoSignalA, s.photoSignalB, s.levelA, s.levelB, s.temperature, s.pressure,
              s.admIntensity, s.admRawDistance);
  if (truth) {
    const kav::sim::TruthSnapshot t = i.Truth();
    std::printf(",%s,%.4f,%.4f,%.4f,%.4f,%.7f,%.7f,%.4f", t.target >= 0 ? t.targetName.c_str() : "-",
                t.targetPosition.x, t.targetPosition.y, t.targetPosition.z, t.trueDistance, t.trueAzimuth,
                t.trueElevation, t.lateralMm);
  }
  std::printf("\n");
}

// Exit status 2 marks bad arguments; 1 marks a scene, script or command failure.
int Usage() {
  std::fprintf(stderr, "usage: trackersim [--scene FILE] [--script FILE] [--seconds S] [--every N] [--truth]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string scenePath;
  std::string scriptPath;
  double seconds = 6.0;
  long every = 100;
  bool truth = false;
  // A flag whose value is missing because it is the last argument is handled like an unknown
  // argument and prints the usage.
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    const bool hasValue = k + 1 < argc;
    if (arg == "--scene" && hasValue) {
      scenePath = argv[++k];
    } else if (arg == "--script" && hasValue) {
      scriptPath = argv[++k];
    } else if (arg == "--seconds" && hasValue) {
      seconds = std::atof(argv[++k]);
    } else if (arg == "--every" && hasValue) {
      // A value below 1, or unreadable text, becomes 1, which also keeps the modulo in the main
      // loop from dividing by zero.
      every = std::max(1L, std::atol(argv[++k]));
    } else if (arg == "--truth") {
      truth = true;
    } else {
      return Usage();
    }
  }

  kav::sim::Scene scene = kav::sim::DefaultScene();
  if (!scenePath.empty()) {
    const kav::sim::SceneParseResult parsed = kav::sim::LoadSceneFile(scenePath);
    if (!parsed.ok) {
      std::fprintf(stderr, "%s:%d: %s\n", scenePath.c_str(), parsed.line, parsed.message.c_str());
      return 1;
    }
    scene = parsed.scene;
  }
  // The demo script runs unless --script is given. The scene is the built-in default unless
  // --scene is given, and a scene parse error reports path:line.
  std::string scriptText = kDemo;
  if (!scriptPath.empty() && !kav::sim::ReadTextFile(scriptPath, &scriptText)) {
    std::fprintf(stderr, "cannot read script '%s'\n", scriptPath.c_str());
    return 1;
  }
  std::vector<Action> actions;
  std::string error;
  if (!ParseScript(scriptText, &actions, &error)) {
    std::fprintf(stderr, "%s: %s\n", scriptPath.empty() ? "demo" : scriptPath.c_str(), error.c_str());
    return 1;
  }

  Instrument instrument;
  if (!instrument.Load(scene, &error)) {
    std::fprintf(stderr, "scene '%s': %s\n", scene.name.c_str(), error.c_str());
    return 1;
  }
  std::printf("# scene '%s', serial %u, firmware %u.%u, %s, %.0f Hz\n", scene.name.c_str(), instrument.Serial(),
              instrument.MajorRevision(), instrument.MinorRevision(), instrument.HasAdm() ? "ADM" : "no ADM",
              scene.sampleRateHz);
  PrintHeader(truth);
  std::size_t next = 0;
  // Number of steps to run. For example, 6 s at 1000 Hz gives 6000 steps but 6001 samples: the
  // loop prints the start state at n = 0 and does not step after n = total.
  const auto total = static_cast<std::uint64_t>(std::llround(seconds * scene.sampleRateHz));
  for (std::uint64_t n = 0; n <= total; ++n) {
    // Before each sample, every action whose time has come is applied, with 1e-9 of slack against
    // rounding in the reported time. An action at 4.5 s therefore acts on the first sample whose
    // time reaches 4.5. An unknown command ends the run with status 1, even partway through.
    while (next < actions.size() && actions[next].at <= instrument.Seconds() + 1e-9) {
      if (!Apply(instrument, actions[next])) {
        std::fprintf(stderr, "unknown command '%s'\n", actions[next].words[0].c_str());
        return 1;
      }
      ++next;
    }
    // With the default every = 100 at 1000 Hz, this prints one row per 0.1 s.
    if (n % static_cast<std::uint64_t>(every) == 0) PrintSample(instrument, truth);
    if (n < total) instrument.Step();
  }
  return 0;
}
