/*
 * Reads and runs trackerctl commands given as words. SplitWords turns a line into words, and Parse
 * reads them into a fresh CommandSet each time, so no option keeps a value from before.
 * CheckCommand only parses; RunCommand also runs the chosen action. RunScript drives a stream line
 * by line and stops according to keepGoing and interactive mode. RunScriptFile reads a whole file,
 * checks every line, and runs the file only when all lines pass.
 */
#include "script.h"

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "commands.h"
#include "interrupt.h"

namespace trackerctl {

namespace {

// Parses the words into a fresh command set; reports a bad command. Null action on failure or help.
Action Parse(Session& s, CommandSet& set, const std::vector<std::string>& words, const Context& context,
             std::string* name, Outcome* outcome) {
  *outcome = Outcome::kOk;
  // The session learns the command and context first, so every failure reported below, including
  // the top-level refusal, carries this line's location.
  s.SetCommand(words.empty() ? std::string() : words.front(), context);
  // Needed because a set built without GlobalOptions never registers these commands, and CLI11
  // alone would report only an unknown command.
  if (!words.empty() && set.TopLevelOnly(words.front())) {
    *outcome = s.FailTool("'" + words.front() + "' runs only from the process's own command line", Outcome::kUsage);
    return nullptr;
  }
  // CLI11's vector parse takes the arguments last first, hence the reversed copy.
  std::vector<std::string> reversed(words.rbegin(), words.rend());
  try {
    set.app().parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // A --help line prints that command's help, or the full help when the first word names no
    // command; it returns null with outcome kOk, which CheckCommand counts as not passing.
    CLI::App* command = words.empty() ? nullptr : set.Find(words.front());
    s.out().Raw(command != nullptr ? command->help("trackerctl", CLI::AppFormatMode::Sub) : set.FullHelp());
    return nullptr;
  } catch (const CLI::ParseError& e) {
    *outcome = s.FailTool(e.what(), Outcome::kUsage);
    return nullptr;
  }
  Action action = set.Chosen(name);
  // The parse succeeded but the chosen command has no action attached; this is reported as a usage
  // failure.
  if (!action) *outcome = s.FailTool("no command given", Outcome::kUsage);
  return action;
}

}  // namespace

// Words break at spaces, tabs and carriage returns outside quotes. A double quote toggles quoting
// and is dropped, so a"b c"d gives the single word "ab cd", and "" gives an empty word because the
// quote sets inWord. '#' ends the line only outside quotes, and there is no escape for a quote
// inside a quoted part.
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error) {
  words->clear();
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (char c : line) {
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else {
        word += c;
      }
      continue;
    }
    if (c == '#') break;
    if (c == '"') {
      quoted = true;
      inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      if (inWord) words->push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) {
    *error = "unterminated quote";
    return false;
  }
  if (inWord) words->push_back(word);
  return true;
}

bool CheckCommand(Session& s, const std::vector<std::string>& words, const Context& context) {
  // Parses into a throwaway set without running anything; a usage failure has already been
  // reported by Parse when this returns false.
  CommandSet set;
  std::string name;
  Outcome outcome = Outcome::kOk;
  const Action action = Parse(s, set, words, context, &name, &outcome);
  return outcome == Outcome::kOk && action != nullptr;
}

Outcome RunCommand(Session& s, const std::vector<std::string>& words, const Context& context) {
  CommandSet set;
  std::string name;
  Outcome outcome = Outcome::kOk;
  const Action action = Parse(s, set, words, context, &name, &outcome);
  // On a failure this returns FailTool's outcome; on a help line it returns kOk with nothing run.
  if (!action) return outcome;
  return action(s);
}

Outcome RunScript(Session& s, std::istream& in, const ScriptOptions& options) {
  Outcome first = Outcome::kOk;
  std::string line;
  int number = 0;
  // The prompt appears only in interactive mode and only when stdin is a terminal, so piped input
  // to the shell prints no prompts.
  const bool prompt = options.interactive && isatty(STDIN_FILENO) != 0;
  for (;;) {
    if (prompt) std::cerr << "trackerctl> " << std::flush;
    if (!std::getline(in, line)) break;
    ++number;
    // An interrupt raised while the previous command ran, or while this line was read, ends the
    // script before this line runs.
    if (Interrupted()) return Outcome::kInterrupted;
    Context context{options.source, number, line, {}, ""};
    std::vector<std::string> words;
    std::string error;
    Outcome outcome = Outcome::kOk;
    if (!SplitWords(line, &words, &error)) {
      s.SetCommand("script", context);
      outcome = s.FailTool(error, Outcome::kUsage);
    } else if (words.empty()) {
      continue;
    } else if (options.interactive && (words.front() == "quit" || words.front() == "exit")) {
      break;
    } else {
      outcome = RunCommand(s, words, context);
    }
    if (outcome == Outcome::kInterrupted) return outcome;
    if (outcome != Outcome::kOk && first == Outcome::kOk) first = outcome;
    // Interactive sessions never stop on a failure. Scripts stop at the first failure unless
    // keepGoing is set, and either way they return the outcome of the first failing line.
    if (outcome != Outcome::kOk && !options.keepGoing && !options.interactive) return first;
  }
  // Ctrl-C while waiting for input ends the read as well.
  return Interrupted() ? Outcome::kInterrupted : first;
}

Outcome RunScriptFile(Session& s, const std::string& path, bool keepGoing) {
  // '-' goes straight to RunScript: standard input is read once, so its lines are not checked
  // ahead.
  if (path == "-") return RunScript(s, std::cin, {"-", keepGoing, false});
  std::ifstream file(path);
  std::ostringstream text;
  // The whole file is read into memory so it can be scanned twice, once to check and once to run.
  if (file) text << file.rdbuf();
  if (!file || !text) {
    s.SetCommand("run", {});
    return s.FailTool("cannot read the script " + path, Outcome::kUsage);
  }
  // Every line is checked first: a typo on the last line must not cost the work before it.
  std::istringstream lines(text.str());
  std::string line;
  int number = 0;
  bool sound = true;
  // Checking continues past a bad line so that every bad line is reported, not just the first.
  while (std::getline(lines, line)) {
    ++number;
    std::vector<std::string> words;
    std::string error;
    const Context context{path, number, line, {}, ""};
    if (!SplitWords(line, &words, &error)) {
      s.SetCommand("script", context);
      s.FailTool(error, Outcome::kUsage);
      sound = false;
    } else if (!words.empty() && !CheckCommand(s, words, context)) {
      sound = false;
    }
  }
  if (!sound) return Outcome::kUsage;
  // A new stream over the same text numbers lines from 1 again, so failures while running name the
  // same lines as the check did.
  std::istringstream again(text.str());
  return RunScript(s, again, {path, keepGoing, false});
}

}  // namespace trackerctl
