#include "velcore/factory.h"

#include <atomic>

#include "kavtracker/controller.h"
#include "velcore/s_sixdtracker.h"

namespace velcore {
namespace {
SIXDTRACKER* DefaultController();
std::atomic<ControllerFactory> g_factory{nullptr};
}  // namespace

SIXDTRACKER* CreateController() {
  ControllerFactory f = g_factory.load();
  return f ? f() : DefaultController();
}

ControllerFactory SetControllerFactory(ControllerFactory factory) { return g_factory.exchange(factory); }

namespace {
// Our controller over the simulated tracker; Init picks the simulated controller by port and rate.
SIXDTRACKER* DefaultController() { return new S_SIXDTRACKER(); }
}  // namespace
}  // namespace velcore
