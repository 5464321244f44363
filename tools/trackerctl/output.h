#pragma once
// What trackerctl says: readable lines with units, or one JSON object per line (--json). Every
// value carries its unit; JSON puts the unit into the key ("x_mm") and writes non-finite numbers as
// null, so that each line is valid JSON whatever the tracker reports.

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace trackerctl {

// One reported value: a name, a number or a text, and a unit ("" for none).
struct Field {
  Field(std::string name, double value, std::string unit = "");
  Field(std::string name, std::string text);
  Field(std::string name, const char* text);
  Field(std::string name, bool flag);

  std::string name;
  std::string unit;
  nlohmann::json value;
};
using Fields = std::vector<Field>;

// Where a failure happened, beyond the command: the script line and item, the paths tried.
struct Context {
  std::string source;  // the script file, "-" (standard input), "command line", "demo" or "shell"
  int line = 0;
  std::string item;  // the command line as written
  std::vector<std::string> paths;
  std::string detail;  // anything more that explains it
};

class Output {
 public:
  Output(bool json, std::FILE* out = stdout, std::FILE* terminal = stderr);

  bool json() const { return m_json; }

  // A result or a step of the session.
  void Event(const std::string& event, const std::string& text, const Fields& fields = {});
  // A failure: the tracker's error number and its text (number < 0: a failure of the tool itself,
  // reported without a number), with the context.
  void Failure(const std::string& command, int error, const std::string& message, const Context& context);
  // Long work: a JSON event, or on a terminal one line redrawn in place (the caller paces it).
  void Progress(const std::string& operation, const std::string& phase, double elapsedSeconds,
                const Fields& fields = {});
  // Ends a progress line drawn on the terminal, before other output.
  void EndProgress();
  // Text written as is (help, tables), only in text mode.
  void Raw(const std::string& text);

  static nlohmann::json ToJson(const Fields& fields);
  static std::string ToText(const Fields& fields);

 private:
  void WriteLine(const std::string& line);

  bool m_json;
  std::FILE* m_out;
  std::FILE* m_terminal;  // null when the progress display has no terminal to go to
  bool m_progressShown = false;
};

}  // namespace trackerctl
