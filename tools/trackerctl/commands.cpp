/*
 * Builds the CLI11 command tree that trackerctl parses. The constructor sets up the root app and,
 * when given GlobalOptions, the process-only options and the run, shell, demo and help commands;
 * it then passes itself to each Add…Commands group. After a parse, Chosen maps the subcommand
 * CLI11 marked as used back to the action stored by SetAction. Find looks up any registered
 * command by name, and FullHelp joins the help of the root and of every command. AddNumber and
 * AddWhole attach the strict validators from numbers.h, and LiveFields turns a live tracker record
 * into reportable fields.
 */
#include "commands.h"

#include <set>

namespace trackerctl {

namespace {

// Set as the root's footer, so it appears at the end of m_app.help() and therefore in FullHelp;
// the 130 listed here matches kExitInterrupted in interrupt.h.
const char* const kFooter =
    "Commands run in order on one tracker in one process; separate them with a lone '--' on the command\n"
    "line, or write one per line in a script ('#' starts a comment). The link closes at the end, or at the\n"
    "first failure unless --keep-going is given. Units: mm, degrees, deg C, mmHg, percent, seconds of\n"
    "tracker time (the simulated clock runs --scale times faster than real time).\n"
    "\n"
    "Exit codes:\n"
    "  0    every command succeeded\n"
    "  1    a command failed (the tracker's error number and text are reported)\n"
    "  2    bad usage: unknown command or option, bad number, unreadable scene or script\n"
    "  130  interrupted (Ctrl-C or SIGTERM): the running operation was stopped and the link closed\n";

// TopLevelOnly tests against these names before parsing, so a script line starting with one gets a
// clear refusal.
const std::set<std::string> kTopLevel = {"run", "shell", "demo", "help"};

}  // namespace

CommandSet::CommandSet(GlobalOptions* global) : m_app("trackerctl: operate a laser tracker (here the simulated one)") {
  m_app.name("trackerctl");
  // Exactly one subcommand per parse: none or a second one is a CLI11 parse error, so a chained
  // command line must already be split at '--' before it reaches a set.
  m_app.require_subcommand(1, 1);
  m_app.footer(kFooter);
  // These options bind straight into *global, so they exist only in the set built for the
  // process's own command line; sets built per script line pass null and get the tracker commands
  // alone.
  if (global != nullptr) {
    m_app.add_flag("--json", global->json, "one JSON object per line instead of text");
    m_app.add_option("--scale", global->scale, "tracker time runs this many times faster than real time")
        ->check(kNumber)
        ->capture_default_str();
    m_app.add_option("--scene", global->scene, "register the simulated tracker of this scene file on its port");
    m_app.add_flag("--keep-going", global->keepGoing, "go on with the next command after a failure");
    const std::string group = "Sessions";
    // run, shell, demo and help get no SetAction, so Chosen skips them; main tests got_subcommand
    // for these instead.
    CLI::App* run = Add("run", "Run the commands of a script file, or of standard input with '-'", group);
    run->add_option("script", global->script, "the script; one command per line, '#' comments")->required();
    Add("shell", "Type commands one at a time (quit or Ctrl-D ends)", group);
    CLI::App* demo = Add("demo",
                         "The full session: connect, home, measure the nest and three points the reflector is "
                         "carried to, capture, change face and back, check, jog (one past a soft limit), read "
                         "the environment, close; ends with measured against true values",
                         group);
    demo->add_option("--prm", global->demoPrm, "parameter file base, without .prm");
    demo->add_option("--out", global->demoOut, "write the capture to this file (.json or .csv)");
    CLI::App* help = Add("help", "This help, or one command's", group);
    help->add_option("command", global->helpTopic, "the command");
  }
  // Every set, with or without global options, registers the same tracker commands, so a line
  // checked in a fresh set parses the same way when it runs.
  AddConnectionCommands(*this);
  AddMotionCommands(*this);
  AddMeasureCommands(*this);
  AddCaptureCommands(*this);
  AddCalibrationCommands(*this);
  AddLinkCommands(*this);
  AddSimulatorCommands(*this);
}

// Returns the new subcommand so the caller can add options and an action; the group only decides
// the heading that help lists it under.
CLI::App* CommandSet::Add(const std::string& name, const std::string& description, const std::string& group) {
  CLI::App* command = m_app.add_subcommand(name, description);
  command->group(group);
  return command;
}

// get_subcommands() without a filter lists only the subcommands the last parse used; the first of
// those with a stored action wins and its name goes to *name. A used command without an action is
// skipped, so the result can be null after a successful parse, and *name is then left as it was.
Action CommandSet::Chosen(std::string* name) const {
  for (CLI::App* command : m_app.get_subcommands()) {
    const auto found = m_actions.find(command);
    if (found == m_actions.end()) continue;
    *name = command->get_name();
    return found->second;
  }
  return nullptr;
}

CLI::App* CommandSet::Find(const std::string& name) {
  // The always-true filter makes CLI11 list every registered subcommand, not only parsed ones, so
  // help can find a command that was not run; only direct subcommands are searched, by exact name.
  for (CLI::App* command : m_app.get_subcommands([](CLI::App*) { return true; })) {
    if (command->get_name() == name) return command;
  }
  return nullptr;
}

bool CommandSet::TopLevelOnly(const std::string& name) const { return kTopLevel.count(name) != 0; }

// Walks two levels: each command, then its own subcommands prefixed with the parent's name, e.g. a
// subcommand B of command A gets a heading starting "A ".
std::string CommandSet::FullHelp() {
  std::string text = m_app.help();
  text += "\nEvery command:\n";
  const auto all = [](CLI::App*) { return true; };
  for (CLI::App* command : m_app.get_subcommands(all)) {
    text += "\n" + command->help("trackerctl", CLI::AppFormatMode::Sub);
    for (CLI::App* nested : command->get_subcommands(all)) {
      text += "\n" + command->get_name() + " " + nested->help("trackerctl", CLI::AppFormatMode::Sub);
    }
  }
  return text;
}

CLI::Option* AddNumber(CLI::App* command, const std::string& name, double& value, const std::string& help) {
  // kNumber checks the text before CLI11 converts it into the double, so anything ParseNumber
  // refuses, such as "inf" or "5x", is a parse error.
  return command->add_option(name, value, help)->check(kNumber);
}

CLI::Option* AddWhole(CLI::App* command, const std::string& name, long long& value, const std::string& help,
                      long long min, long long max) {
  // kWhole checks the form first, then CLI::Range the inclusive bounds; with min 1 and max 10,
  // "11" passes kWhole and fails the range, "1.5" fails kWhole.
  return command->add_option(name, value, help)->check(kWhole)->check(CLI::Range(min, max));
}

Fields LiveFields(const REALTIME_INFO& live) {
  // timeStamp and status become plain numbers and the three flags become booleans, true when
  // nonzero; in JSON the unit joins the key, e.g. distance becomes distance_mm.
  return {{"time", static_cast<double>(live.timeStamp), "ms"},
          {"status", static_cast<double>(live.status)},
          {"azimuth", live.azimuth, "deg"},
          {"elevation", live.elevation, "deg"},
          {"distance", live.distance, "mm"},
          {"x", live.x, "mm"},
          {"y", live.y, "mm"},
          {"z", live.z, "mm"},
          {"speed", live.speed, "mm_per_s"},
          {"adm_distance", live.admDistance, "mm"},
          {"beam_lost", live.beamLost != 0},
          {"not_in_position", live.notInPosition != 0},
          {"distance_error", live.distanceError != 0},
          {"temperature", live.temperature, "degC"},
          {"pressure", live.pressure, "mmHg"}};
}

}  // namespace trackerctl
