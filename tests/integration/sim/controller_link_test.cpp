// Our controller's link to the simulated controllers: where Init connects, the exclusive link, the
// start-up sequence of an initialisation, commands refused by faults.
#include <gtest/gtest.h>

#include <cstring>

#include "integration/sim/controller_fixture.h"
#include "kavtracker/devices.h"

namespace {

using simtest::ControllerFixture;
using simtest::LibraryModel;

// Adds nothing to ControllerFixture: each test starts with no simulators registered and with
// simulated time running kTimeScale times faster than real time.
class ControllerLink : public ControllerFixture {};

// One Init attempt and the result expected of Init, Ping and TckGetSerialNumber alike, 1 where the
// link is made and 0 where it is not.
struct Attempt {
  const char* port;
  unsigned long rate;
  std::uint8_t dataBits;
  int result;
};

TEST_F(ControllerLink, InitConnectsOnlyWhereAControllerIsRegisteredAtThatRate) {
  Register(simtest::AdmScene(), "COM3", 19200);
  kav::sim::Scene silent = simtest::LevelScene();
  silent.silent = true;
  Register(silent, "COM4", 115200);
  // Only the first attempt meets a registered, talking controller at its own rate and with 8 data
  // bits; a wrong rate, 7 data bits, the silent controller on COM4 and the unregistered COM1 and
  // COM9 all give 0.
  const Attempt attempts[] = {
      {"COM3", 19200, 8, 1}, {"COM3", 115200, 8, 0}, {"COM1", 115200, 8, 0},
      {"COM3", 19200, 7, 0}, {"COM4", 115200, 8, 0}, {"COM9", 19200, 8, 0},
  };
  for (const Attempt& a : attempts) {
    // A fresh controller for each attempt, so that after a failed Init both Ping and the serial
    // query must fail too.
    S_SIXDTRACKER c;
    EXPECT_EQ(Init(c, a.port, a.rate, a.dataBits), a.result) << a.port << " " << a.rate;
    EXPECT_EQ(c.Ping(), a.result) << a.port;
    unsigned long serial = 0;
    EXPECT_EQ(c.TckGetSerialNumber(&serial), a.result);
    if (a.result) {
      EXPECT_EQ(serial, 12345u);
    }
  }
  S_SIXDTRACKER c;
  // Init with no port block gives 0.
  EXPECT_EQ(c.Init(nullptr), 0);
}

TEST_F(ControllerLink, WithNothingRegisteredTheDefaultAdmTrackerAnswersOnCom1) {
  // With nothing registered only COM1 at 115200 answers; the same port at another rate, or another
  // port, gives 0.
  for (const Attempt& a :
       {Attempt{"COM1", 115200, 8, 1}, Attempt{"COM1", 19200, 8, 0}, Attempt{"COM2", 115200, 8, 0}}) {
    S_SIXDTRACKER c;
    ASSERT_EQ(Init(c, a.port, a.rate), a.result) << a.port << " " << a.rate;
    // A failed Init leaves nothing to query.
    if (!a.result) continue;
    unsigned long major = 0, minor = 0, serial = 0;
    ASSERT_EQ(c.TckGetMajorRevision(&major), 1);
    ASSERT_EQ(c.TckGetMinorRevision(&minor), 1);
    ASSERT_EQ(c.TckGetSerialNumber(&serial), 1);
    EXPECT_GE(major, 4u);
    EXPECT_EQ(minor, 220u);
    EXPECT_EQ(serial, 12345u);
    // The default controller accepts the ADM flag.
    EXPECT_EQ(c.SetADMFlag(), 1);
  }
}

TEST_F(ControllerLink, LinkIsExclusiveAndBindsAgainAfterQuit) {
  const velcore::SimulatorHandle sim = Register(simtest::AdmScene());
  S_SIXDTRACKER first;
  S_SIXDTRACKER second;
  ASSERT_EQ(Init(first, "COM1", 115200), 1);
  EXPECT_EQ(Init(second, "COM1", 115200), 0) << "the port is in use";
  // Quit closes the simulator's side of the link, so Ping then gives 0, yet the same object can
  // bind again without a new Init.
  EXPECT_EQ(first.Quit(), 1);
  EXPECT_FALSE(sim->LinkOpen());
  EXPECT_EQ(first.Ping(), 0);
  // The blocking initialisation binds again after closing the link.
  EXPECT_EQ(first.TckObjectBind(2000), 1);
  EXPECT_EQ(first.Ping(), 1);
  // Once bound again the port is held once more; only Close together with Close_ComPort frees it
  // for the second controller.
  EXPECT_EQ(Init(second, "COM1", 115200), 0);
  EXPECT_EQ(first.Close(), 1);
  EXPECT_EQ(first.Close_ComPort(), 1);
  EXPECT_EQ(Init(second, "COM1", 115200), 1);
}

TEST_F(ControllerLink, StartUpSequenceOfAnInitialisation) {
  const velcore::SimulatorHandle sim = Register(simtest::AdmScene());
  controller = std::make_unique<S_SIXDTRACKER>();
  S_SIXDTRACKER& c = *controller;
  ASSERT_EQ(Init(c, "COM1", 115200), 1);
  EXPECT_EQ(c.TckObjectBind(2000), 1);
  EXPECT_EQ(c.Ping(), 1);
  EXPECT_EQ(c.TckDisable(), 1);
  // These calls are only checked to be non-zero, not to be 1.
  EXPECT_NE(c.SetMaster(), 0);
  unsigned long model = 0;
  EXPECT_NE(c.TckGetModelNumber(&model), 0);
  EXPECT_EQ(model, 500u);
  EXPECT_NE(c.SetTckRemoteID(42), 0);
  unsigned long remote = 0;
  EXPECT_NE(c.TckGetRemoteID(&remote), 0);
  EXPECT_EQ(remote, 42u);

  LibraryModel record(simtest::Fixture("adm_tracker.prm"));
  // Changing the first gain shows that ReadbackPID returns what TckParamSetup handed over, not a
  // stored default.
  record.R[0] = 3.5f;  // the gains read back are those of the record handed over
  EXPECT_NE(c.TckParamSetup(record.R.data()), 0);
  PIDBLK gains{};
  ASSERT_TRUE(c.ReadbackPID(0, gains));
  EXPECT_EQ(gains.gain[0], 3.5f);
  EXPECT_EQ(gains.gain[1], record.R[1]);
  // A readback with index 7 is refused.
  EXPECT_FALSE(c.ReadbackPID(7, gains));

  FVECTOR4 env{};
  EXPECT_NE(c.GetEnvironmentVariables(&env, nullptr), 0);
  EXPECT_FLOAT_EQ(env.v[0], 20.0f);
  EXPECT_FLOAT_EQ(env.v[1], 760.0f);

  EXPECT_NE(c.StartRTDataTransmission(), 0);
  // The index search is refused while the servos are off; once enabled it starts, reports
  // kIndexSearchRunning and later kIndexSearchDone.
  EXPECT_EQ(c.TckIdxSearch(), 0) << "no index search with the servos off";
  EXPECT_NE(c.TckEnable(), 0);
  EXPECT_NE(c.TckIdxSearch(), 0);
  TRACKEROPMODE mode = -1;
  EXPECT_NE(c.TckOpmode(&mode), 0);
  EXPECT_EQ(mode, kIndexSearchRunning);
  ASSERT_TRUE(WaitFor([&] { return c.TckOpmode(&mode) && mode != kIndexSearchRunning; }, 10000.0));
  EXPECT_EQ(mode, kIndexSearchDone);
  // The search lasts the scene's indexSearchSeconds of simulated time, so the simulator's clock
  // must be past it when it ends.
  EXPECT_GT(sim->Truth().seconds, sim->scene().indexSearchSeconds);
  EXPECT_NE(c.SetAdmCompOn(), 0);
  EXPECT_NE(c.Set_CRC_On(), 0);
  EXPECT_NE(c.init_crc_table(), 0);
  EXPECT_NE(c.TckIdle(), 0);
  EXPECT_EQ(c.TckDisable(), 1);
  EXPECT_EQ(c.Quit(), 1);
}

TEST_F(ControllerLink, AFailingIndexSearchReportsZero) {
  kav::sim::Scene scene = simtest::AdmScene();
  scene.indexSearchFails = true;
  scene.indexSearchSeconds = 1.0;
  Register(scene);
  Connect();
  // Starting the search still succeeds; the failure shows only in the operating mode once it stops
  // running.
  ASSERT_EQ(controller->TckIdxSearch(), 1);
  TRACKEROPMODE mode = -1;
  ASSERT_TRUE(WaitFor([&] { return controller->TckOpmode(&mode) && mode != kIndexSearchRunning; }, 30000.0));
  EXPECT_EQ(mode, kIndexSearchFailed);
}

TEST_F(ControllerLink, InjectedFaultsReachTheLibrary) {
  kav::sim::Scene scene = simtest::AdmScene();
  scene.refusedCommands.push_back("TckTrack");
  const velcore::SimulatorHandle sim = Register(scene);
  Connect();
  // A command in the scene's refused list gives 0 from the start; SetRefused switches refusal on
  // or off while linked.
  EXPECT_EQ(controller->TckTrack(), 0);
  EXPECT_NE(controller->TckServo(), 0);
  sim->SetRefused("TckServo", true);
  EXPECT_EQ(controller->TckServo(), 0);
  sim->SetRefused("TckTrack", false);
  EXPECT_NE(controller->TckTrack(), 0);

  EXPECT_EQ(controller->GetCrcErrNum(), 0);
  ASSERT_NE(controller->Set_CRC_On(), 0);
  // CRC errors injected into the link are counted by the library once CRC is on.
  sim->InjectCrcErrors(4);
  EXPECT_EQ(controller->GetCrcErrNum(), 4);

  // While the simulator is silent every request gives 0; it answers again without a new Init.
  sim->SetSilent(true);
  RT_SAMPLE s{};
  EXPECT_EQ(controller->Ping(), 0);
  EXPECT_EQ(controller->RetrieveRTData(&s), 0);
  EXPECT_EQ(controller->TckIdle(), 0);
  sim->SetSilent(false);
  EXPECT_EQ(controller->Ping(), 1);
}

TEST_F(ControllerLink, LampAndAccessoryRequestsReachTheController) {
  const velcore::SimulatorHandle sim = Register(simtest::AdmScene());
  Connect();
  ASSERT_NE(controller->LedManager(), nullptr);
  EXPECT_EQ(controller->LedManager()->setStatus(3), 1);
  EXPECT_EQ(sim->Truth().lamp, 3);
  LEDSTATUS status = 0;
  EXPECT_EQ(controller->LedManager()->getStatus(&status), 1);
  EXPECT_EQ(status, 3);

  int state = -1;
  // The accessory state reads 0 until DetectAccessory runs; the poll waits for the detection to
  // finish.
  EXPECT_EQ(controller->GetAccessoryState(&state), 0) << "not detected yet";
  ASSERT_NE(controller->DetectAccessory(), 0);
  ASSERT_TRUE(WaitFor([&] { return controller->GetAccessoryState(&state) != 0; }, 30000.0));
  EXPECT_EQ(state, sim->scene().accessory);

  float out[3] = {};
  EXPECT_NE(controller->SetEnvironmentVariables(750.0f, 22.0f, 40.0f, out), 0);
  // The first argument comes back in out[0], and the second reaches the instrument's host
  // environment as its entry 1.
  EXPECT_EQ(out[0], 750.0f);
  double host[3] = {};
  sim->With([&](kav::sim::Instrument& i) { i.HostEnvironment(host); });
  EXPECT_EQ(host[1], 22.0);
}

}  // namespace
