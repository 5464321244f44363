#pragma once
// The full scripted session that the main job runs.

#include "session.h"

namespace trackerctl {

Outcome RunDemo(Session& s, const GlobalOptions& options);

}  // namespace trackerctl
