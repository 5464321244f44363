/*
 * Runs the fixed demonstration session. DemoSteps builds the command lines, and RunDemo feeds each
 * one through the same SplitWords and RunCommand path that a script uses. Afterwards Table prints
 * every comparison the session gathered and the session is closed. A step may name a tracker error
 * it is meant to provoke, and the session expects that error only while that step runs.
 */
#include "demo.h"

#include <cmath>
#include <cstdio>

#include "script.h"

namespace trackerctl {

namespace {

struct DemoStep {
  std::string line;
  // -1 means the step must succeed; any other value is handed to Session::ExpectError for that
  // line only.
  int expectedError = -1;  // the step shows this refusal
};

std::vector<DemoStep> DemoSteps(const GlobalOptions& options) {
  // The value is wrapped in quotes so that a path with spaces stays one word through SplitWords,
  // e.g. demoPrm "a b" gives connect --prm "a b"; an empty option adds nothing to the line.
  const std::string prm = options.demoPrm.empty() ? "" : " --prm \"" + options.demoPrm + "\"";
  const std::string out = options.demoOut.empty() ? "" : " --out \"" + options.demoOut + "\"";
  // Passed as the expected refusal of the last jog step.
  constexpr int kSoftLimit = 39;
  return {
      {"connect" + prm},
      {"info"},
      {"home"},
      {"measure nest --count 100"},
      {"capture immediate 100"},
      {"retrieve" + out},
      // The operator carries the nest's reflector to three points; the tracker follows it.
      {"carry nest -300 1200 0"},
      {"measure nest --count 100"},
      {"carry nest 800 2500 300"},
      {"measure nest --count 100"},
      {"carry nest 400 1800 -200"},
      {"measure nest --count 100"},
      {"backsight"},
      {"backsight"},
      {"check --seconds 1"},
      {"jog 30 10"},
      {"jog -45 20"},
      {"jog 0 0"},
      {"jog 300 0", kSoftLimit},
      {"env get"},
      {"refraction"},
  };
}

// The error column is the straight-line distance between the measured and true points, built from
// nested hypot calls; e.g. differences of 0.3, 0.4 and 0 give 0.5 mm. In JSON mode each row
// becomes a comparison event and no table is written.
void Table(Session& s) {
  const std::vector<Comparison>& rows = s.comparisons();
  if (s.out().json()) {
    for (const Comparison& c : rows) {
      const double e =
          std::hypot(std::hypot(c.measured[0] - c.truth[0], c.measured[1] - c.truth[1]), c.measured[2] - c.truth[2]);
      s.out().Event("comparison", c.what,
                    {{"x", c.measured[0], "mm"},
                     {"y", c.measured[1], "mm"},
                     {"z", c.measured[2], "mm"},
                     {"true_x", c.truth[0], "mm"},
                     {"true_y", c.truth[1], "mm"},
                     {"true_z", c.truth[2], "mm"},
                     {"error", e, "mm"}});
    }
    return;
  }
  std::string text = "\nMeasured against true positions (mm)\n";
  char line[256];
  // The header is padded to the same column widths as the rows below so that they line up; a name
  // longer than 24 characters widens only its own row.
  std::snprintf(line, sizeof line, "%-24s %11s %11s %11s   %11s %11s %11s   %9s\n", "", "x", "y", "z", "true x",
                "true y", "true z", "error");
  text += line;
  for (const Comparison& c : rows) {
    const double e =
        std::hypot(std::hypot(c.measured[0] - c.truth[0], c.measured[1] - c.truth[1]), c.measured[2] - c.truth[2]);
    std::snprintf(line, sizeof line, "%-24s %11.4f %11.4f %11.4f   %11.4f %11.4f %11.4f   %9.4f\n", c.what.c_str(),
                  c.measured[0], c.measured[1], c.measured[2], c.truth[0], c.truth[1], c.truth[2], e);
    text += line;
  }
  s.out().Raw(text + "\n");
}

}  // namespace

Outcome RunDemo(Session& s, const GlobalOptions& options) {
  const std::vector<DemoStep> steps = DemoSteps(options);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    std::vector<std::string> words;
    std::string error;
    SplitWords(steps[i].line, &words, &error);
    const Context context{"demo", static_cast<int>(i + 1), steps[i].line, {}, ""};
    // The expectation is reset to -1 right after the step, so a refusal in any other step still
    // counts as a failure.
    s.ExpectError(steps[i].expectedError);
    const Outcome outcome = RunCommand(s, words, context);
    s.ExpectError(-1);
    // The first step that does not return kOk ends the demo without the table; the session is left
    // for the caller to close, as main's Finish does.
    if (outcome != Outcome::kOk) return outcome;
  }
  Table(s);
  // Reached only when every step succeeded, after the table is written; the outcome of Close
  // becomes the demo's result.
  return s.Close();
}

}  // namespace trackerctl
