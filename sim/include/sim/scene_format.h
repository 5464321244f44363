#pragma once
// The scene file: plain text, one "key value..." statement per line, '#' starts a comment. The
// keys are described in docs/scene-format.md. Parsing is pure (text in, scene out); loading a file
// also reads the truth parameter file it names, relative to the scene file's folder.

#include <string>
#include <string_view>

#include "sim/scene.h"

namespace kav::sim {

struct SceneParseResult {
  bool ok = false;
  int line = 0;         // line of the first fault (1-based), 0 when none
  std::string message;  // what is wrong there
  Scene scene;
};

// Parses scene text. `baseDir` resolves a relative truth path; the truth file is read when the
// statement is met. Without a truth statement the built-in default truth is used.
SceneParseResult ParseScene(std::string_view text, const std::string& baseDir);

// Reads and parses a scene file.
SceneParseResult LoadSceneFile(const std::string& path);

// Reads a whole text file; false when it cannot be opened.
bool ReadTextFile(const std::string& path, std::string* text);

}  // namespace kav::sim
