/*
 * Keeps a process-wide map from port name to a simulated controller and the rate it was registered
 * with, all guarded by one mutex. Registering a port replaces any earlier entry for it, and a
 * lookup succeeds only when both port and rate match. While no port is registered, a lookup of the
 * default port and rate yields a default controller built lazily from the default scene. Clearing
 * drops that default as well as the map.
 */
#include "velcore/registry.h"

#include <map>
#include <mutex>

#include "sim/default_scene.h"

namespace velcore {
namespace {

struct Entry {
  unsigned long rate = 0;
  SimulatorHandle controller;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, Entry> byPort;
  SimulatorHandle defaultController;
};

// Never destroyed: controller objects may still close their links during the process's exit.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// Caller must hold r.mutex. The creation error is discarded; if creation fails the handle stays
// empty, null is returned and the next call tries again.
SimulatorHandle DefaultLocked(Registry& r) {
  if (!r.defaultController) {
    std::string error;
    r.defaultController = kav::sim::SimulatedController::Create(kav::sim::DefaultScene(), &error);
  }
  return r.defaultController;
}

}  // namespace

SimulatorHandle RegisterSimulator(const std::string& port, unsigned long rate, const kav::sim::Scene& scene,
                                  std::string* error) {
  // A local message is used so that the caller may pass a null error pointer.
  std::string message;
  SimulatorHandle controller = kav::sim::SimulatedController::Create(scene, &message);
  if (!controller) {
    if (error) *error = message;
    return nullptr;
  }
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // operator[] overwrites, so the last registration for a port wins.
  r.byPort[port] = Entry{rate, controller};
  return controller;
}

SimulatorHandle RegisterSimulator(const kav::sim::Scene& scene, std::string* error) {
  return RegisterSimulator(scene.port, scene.rate, scene, error);
}

bool UnregisterSimulator(const std::string& port) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.byPort.erase(port) != 0;
}

void ClearSimulators() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.byPort.clear();
  r.defaultController.reset();
}

SimulatorHandle FindSimulator(const std::string& port, unsigned long rate) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Any registration turns the default off: with only another port registered, asking for the
  // default port and rate returns null.
  if (r.byPort.empty()) {
    return port == kDefaultPort && rate == kDefaultRate ? DefaultLocked(r) : nullptr;
  }
  const auto it = r.byPort.find(port);
  return it != r.byPort.end() && it->second.rate == rate ? it->second.controller : nullptr;
}

SimulatorHandle DefaultSimulator() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return DefaultLocked(r);
}

}  // namespace velcore
