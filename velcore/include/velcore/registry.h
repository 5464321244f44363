#pragma once
// The simulated controllers of the process, by port. The controller library's Init connects only
// where a simulated controller is registered on that port at that rate. With nothing registered,
// one default tracker with an ADM (the built-in scene) answers on COM1 at 115200 baud.
//
// A registration hands back the simulated controller itself: tests and tools read its truth and
// inject faults through it while the library runs.

#include <memory>
#include <string>

#include "sim/scene.h"
#include "sim/simulated_controller.h"

namespace velcore {

using SimulatorHandle = std::shared_ptr<kav::sim::SimulatedController>;

constexpr const char* kDefaultPort = "COM1";
constexpr unsigned long kDefaultRate = 115200;

// Puts a simulated controller with this scene on the port at the rate, replacing one registered on
// that port before (a link open to that one keeps it alive until the link closes). Null, with a
// message, when the scene cannot be built.
SimulatorHandle RegisterSimulator(const std::string& port, unsigned long rate, const kav::sim::Scene& scene,
                                  std::string* error = nullptr);
// The same on the port and rate that the scene names.
SimulatorHandle RegisterSimulator(const kav::sim::Scene& scene, std::string* error = nullptr);
bool UnregisterSimulator(const std::string& port);
// Removes every registration and forgets the default controller (the next one starts afresh).
void ClearSimulators();

// The controller answering on port at rate, or null.
SimulatorHandle FindSimulator(const std::string& port, unsigned long rate);
// The default controller (made on first use), whether or not others are registered.
SimulatorHandle DefaultSimulator();

// A registration that ends with its scope.
class ScopedSimulator {
 public:
  ScopedSimulator(const std::string& port, unsigned long rate, const kav::sim::Scene& scene,
                  std::string* error = nullptr)
      : m_port(port), m_handle(RegisterSimulator(port, rate, scene, error)) {}
  ~ScopedSimulator() {
    if (m_handle) UnregisterSimulator(m_port);
  }
  ScopedSimulator(const ScopedSimulator&) = delete;
  ScopedSimulator& operator=(const ScopedSimulator&) = delete;

  const SimulatorHandle& handle() const { return m_handle; }
  kav::sim::SimulatedController* operator->() const { return m_handle.get(); }
  explicit operator bool() const { return m_handle != nullptr; }

 private:
  std::string m_port;
  SimulatorHandle m_handle;
};

}  // namespace velcore
