#include "velcore/factory.h"

#include <atomic>

#include "kavtracker/controller.h"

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
// The simulated controller joins here once it exists.
SIXDTRACKER* DefaultController() { return nullptr; }
}  // namespace
}  // namespace velcore
