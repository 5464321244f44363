#pragma once
// Running commands: one from its words, a script from a file or standard input (one command per
// line, '#' comments, "double quotes" around words with blanks), and the interactive shell.

#include <istream>
#include <string>
#include <vector>

#include "session.h"

namespace trackerctl {

// Splits a line into words; false with a message on an unterminated quote.
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error);

// Checks a command's words without running it; false after reporting the fault.
bool CheckCommand(Session& s, const std::vector<std::string>& words, const Context& context);
// Parses and runs one command.
Outcome RunCommand(Session& s, const std::vector<std::string>& words, const Context& context);

struct ScriptOptions {
  std::string source;  // the file, "-" for standard input
  bool keepGoing = false;
  bool interactive = false;  // the shell: prompt, and go on after a failed command
};

// Runs the lines of `in`; the outcome of the first command that did not succeed (or kOk).
Outcome RunScript(Session& s, std::istream& in, const ScriptOptions& options);

// Reads a whole script file and checks every line before running any; failures say the line.
Outcome RunScriptFile(Session& s, const std::string& path, bool keepGoing);

}  // namespace trackerctl
