#pragma once
// The built-in scene: a tracker with an ADM (serial 12345, firmware 4.220) whose truth is an
// embedded parameter file, with the home nest occupied and one reflector standing in front of it.
// It lets the default controller work with no files at all.

#include "sim/scene.h"

namespace kav::sim {

// Text of the embedded truth parameter file (the same values as tests/fixtures/adm_tracker.prm).
const char* DefaultTruthText();

Scene DefaultScene();

}  // namespace kav::sim
