#pragma once
// The commands of trackerctl, each a CLI11 subcommand with its own options and an action on the
// session. A fresh set is built for every command line, so that no option keeps a value from the
// line before.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "numbers.h"
#include "session.h"

namespace trackerctl {

using Action = std::function<Outcome(Session&)>;

class CommandSet {
 public:
  // withGlobalOptions: also the options that only the process's own command line takes.
  explicit CommandSet(GlobalOptions* global = nullptr);

  CLI::App& app() { return m_app; }
  CLI::App* Add(const std::string& name, const std::string& description, const std::string& group);
  void SetAction(CLI::App* command, Action action) { m_actions[command] = std::move(action); }
  // The chosen command's action; null when no command was chosen.
  Action Chosen(std::string* name) const;
  // The command of that name, or null.
  CLI::App* Find(const std::string& name);
  // Commands that only the process's own command line may start (run, shell, demo, help).
  bool TopLevelOnly(const std::string& name) const;

  // The help of the program and of every command, for --help.
  std::string FullHelp();

 private:
  CLI::App m_app;
  std::map<CLI::App*, Action> m_actions;
};

// Every tracker command, by group.
void AddConnectionCommands(CommandSet& set);
void AddMotionCommands(CommandSet& set);
void AddMeasureCommands(CommandSet& set);
void AddCaptureCommands(CommandSet& set);
void AddCalibrationCommands(CommandSet& set);
void AddLinkCommands(CommandSet& set);
void AddSimulatorCommands(CommandSet& set);

// Option helpers: a number option checked strictly, a whole number within a range.
CLI::Option* AddNumber(CLI::App* command, const std::string& name, double& value, const std::string& help);
CLI::Option* AddWhole(CLI::App* command, const std::string& name, long long& value, const std::string& help,
                      long long min, long long max);

// Clock time in milliseconds that a step-wise operation may take before the tool stops it.
constexpr double kLongLimitMs = 600000.0;
constexpr double kShortLimitMs = 120000.0;

// The live record as fields with units.
Fields LiveFields(const REALTIME_INFO& live);

}  // namespace trackerctl
