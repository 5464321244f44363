#pragma once
// The scene file: plain text, one "key value..." statement per line, '#' starts a comment. The
// keys are described in docs/scene-format.md. Parsing is pure (text in, scene out); loading a file
// also reads the truth parameter file it names, relative to the scene file's folder.

#include <cstddef>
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

// Every file a scene names, and the scene file itself, is a text file of a few kilobytes; this
// bound leaves ample room and keeps a device or a runaway file from filling the memory.
constexpr std::size_t kMaxTextFileBytes = 4u << 20;

// Reads a whole regular text file of at most kMaxTextFileBytes. False when it cannot be opened, is
// not a regular file (a device, a pipe, a folder) or is larger; *why then says which, and *text is
// left alone.
bool ReadTextFile(const std::string& path, std::string* text, std::string* why = nullptr);

}  // namespace kav::sim
