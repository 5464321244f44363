#pragma once
// Our controller over registered simulated controllers, with real threads and scaled time.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "unit/sim/sim_fixture.h"
#include "velcore/registry.h"
#include "velcore/s_sixdtracker.h"

namespace simtest {

class ControllerFixture : public ::testing::Test {
 protected:
  // Simulated time runs this much faster than real time.
  static constexpr double kTimeScale = 20.0;

  void SetUp() override {
    velcore::ClearSimulators();
    ASSERT_TRUE(plat::Clock::Instance().SetScaled(kTimeScale));
  }
  void TearDown() override {
    controller.reset();
    velcore::ClearSimulators();
    plat::Clock::Instance().SetReal();
  }

  velcore::SimulatorHandle Register(const kav::sim::Scene& scene, const char* port = "COM1",
                                    unsigned long rate = 115200) {
    std::string error;
    velcore::SimulatorHandle handle = velcore::RegisterSimulator(port, rate, scene, &error);
    EXPECT_TRUE(handle) << error;
    return handle;
  }

  static int Init(S_SIXDTRACKER& c, const char* port, unsigned long rate, std::uint8_t dataBits = 8) {
    PORT_BLOCK block{port, rate, dataBits, 0, 0};
    return c.Init(&block);
  }

  // Polls until the condition holds or `clockMs` of simulated time have passed (with a generous
  // real-time limit for slow, loaded machines).
  static bool WaitFor(const std::function<bool()>& done, double clockMs) {
    const double deadline = plat::NowMsPrecise() + clockMs;
    const auto realLimit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (plat::NowMsPrecise() > deadline || std::chrono::steady_clock::now() > realLimit) return done();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  RT_SAMPLE Latest() {
    RT_SAMPLE s{};
    EXPECT_EQ(controller->RetrieveRTData(&s), 1);
    return s;
  }

  // Connects, streams and powers the servos, as an initialisation does.
  void Connect(const char* port = "COM1", unsigned long rate = 115200) {
    controller = std::make_unique<S_SIXDTRACKER>();
    ASSERT_EQ(Init(*controller, port, rate), 1);
    ASSERT_EQ(controller->TckObjectBind(2000), 1);
    ASSERT_EQ(controller->StartRTDataTransmission(), 1);
    ASSERT_EQ(controller->TckEnable(), 1);
    ASSERT_TRUE(WaitFor(
        [&] {
          RT_SAMPLE s{};
          return controller->RetrieveRTData(&s) == 1;
        },
        30000.0));
  }

  std::unique_ptr<S_SIXDTRACKER> controller;
};

}  // namespace simtest
