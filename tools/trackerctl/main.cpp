// trackerctl: a command-line host of the tracker library, here against the simulated tracker.
//
//   trackerctl [OPTIONS] COMMAND [ARGS] [-- COMMAND [ARGS]]...
//   trackerctl [OPTIONS] run FILE|-
//   trackerctl [OPTIONS] shell
//   trackerctl [OPTIONS] demo [--prm BASE]
//
// `trackerctl --help` describes every command, option and exit code.

#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "commands.h"
#include "demo.h"
#include "interrupt.h"
#include "script.h"

using namespace trackerctl;

namespace {

// The command line split at each lone "--": the first part holds the options and the first command.
std::vector<std::vector<std::string>> Commands(int argc, char** argv) {
  std::vector<std::vector<std::string>> parts(1);
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") {
      parts.emplace_back();
    } else {
      parts.back().push_back(word);
    }
  }
  return parts;
}

// Parses the options and the first command; exits on --help and on bad usage.
int ParseFirst(CommandSet& set, Output& out, const std::vector<std::string>& words) {
  std::vector<std::string> reversed(words.rbegin(), words.rend());
  try {
    set.app().parse(reversed);
  } catch (const CLI::CallForHelp&) {
    const auto chosen = set.app().get_subcommands();
    out.Raw(chosen.empty() ? set.FullHelp() : chosen.front()->help("trackerctl", CLI::AppFormatMode::Sub));
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    out.Failure("trackerctl", -1, std::string(e.what()) + " (trackerctl --help lists the commands)", {});
    return kExitUsage;
  }
  return -1;
}

int Finish(Session& session, Outcome outcome) {
  const Outcome closed = session.Close();
  if (outcome == Outcome::kOk) outcome = closed;
  return ExitCode(outcome);
}

}  // namespace

int main(int argc, char** argv) {
  InstallInterruptHandlers();
  const std::vector<std::vector<std::string>> parts = Commands(argc, argv);
  GlobalOptions global;
  CommandSet first(&global);
  const bool jsonAsked = std::find(parts.front().begin(), parts.front().end(), "--json") != parts.front().end();
  Output out(jsonAsked);
  if (const int exit = ParseFirst(first, out, parts.front()); exit >= 0) return exit;

  const CLI::App& app = first.app();
  if (app.got_subcommand("help")) {
    CLI::App* topic = global.helpTopic.empty() ? nullptr : first.Find(global.helpTopic);
    if (!global.helpTopic.empty() && topic == nullptr) {
      out.Failure("help", -1, "no command '" + global.helpTopic + "'", {});
      return kExitUsage;
    }
    out.Raw(topic != nullptr ? topic->help("trackerctl", CLI::AppFormatMode::Sub) : first.FullHelp());
    return kExitOk;
  }
  const bool single = app.got_subcommand("run") || app.got_subcommand("shell") || app.got_subcommand("demo");
  if (single && parts.size() > 1) {
    out.Failure("trackerctl", -1, "run, shell and demo cannot be chained with other commands", {});
    return kExitUsage;
  }

  Session session(out);
  if (const Outcome started = session.Start(global); started != Outcome::kOk) return ExitCode(started);
  if (app.got_subcommand("run")) return Finish(session, RunScriptFile(session, global.script, global.keepGoing));
  if (app.got_subcommand("shell")) {
    return Finish(session, RunScript(session, std::cin, {"shell", true, true}));
  }
  if (app.got_subcommand("demo")) return Finish(session, RunDemo(session, global));

  // Commands from the command line: all are checked before the first runs.
  std::vector<Context> contexts;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string item;
    for (const std::string& w : parts[i]) item += (item.empty() ? "" : " ") + w;
    contexts.push_back({"command line", static_cast<int>(i + 1), item, {}, ""});
  }
  std::vector<std::vector<std::string>> commands = parts;
  // The first part's options belong to the process: the command starts at the chosen command.
  const std::string firstName = first.app().get_subcommands().front()->get_name();
  const auto start = std::find(commands.front().begin(), commands.front().end(), firstName);
  commands.front().erase(commands.front().begin(), start);
  for (std::size_t i = 1; i < commands.size(); ++i) {
    if (!CheckCommand(session, commands[i], contexts[i])) return ExitCode(Outcome::kUsage);
  }
  Outcome result = Outcome::kOk;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const Outcome outcome = RunCommand(session, commands[i], contexts[i]);
    if (outcome != Outcome::kOk && result == Outcome::kOk) result = outcome;
    if (outcome == Outcome::kInterrupted || (outcome != Outcome::kOk && !global.keepGoing)) break;
  }
  return Finish(session, result);
}
