// Identity and version getters, pass-throughs and switches, against the scripted controller.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/fake_controller.h"
#include "support/tracker_probe.h"

namespace {

using kavtest::FakeController;
using kavtest::TrackerProbe;

class IdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixture members are built before SetUp, so last is the fake that this fixture's tracker
    // received.
    fake = FakeController::last;
    ASSERT_NE(fake, nullptr);
    // These strings stand in for the texts a parameter file would have loaded, which some getters
    // fall back on.
    std::strcpy(tracker.m_deviceName, "PX-400");
    std::strcpy(tracker.m_serialText, "12345");
  }
  std::string Text(void (CTracker2::*getter)(char*)) {
    char buf[64];
    // With the buffer prefilled, every text compared must have been written by the getter itself.
    std::memset(buf, 'x', sizeof buf);
    (tracker.*getter)(buf);
    return buf;
  }

  kavtest::ScopedFakeFactory factory;
  TrackerProbe tracker;
  FakeController* fake = nullptr;
};

TEST_F(IdentityTest, FixedLabelsInEveryState) {
  // The three fixed labels are the same in all four states.
  for (std::uint8_t state : {0, 1, 2, 3}) {
    tracker.m_systemState = state;
    EXPECT_EQ(Text(&CTracker2::getTrackerKavObject), "PX-Tracker");
    EXPECT_EQ(Text(&CTracker2::getTrackerKavRevision), "V5.3.1.1[KAV]");
    EXPECT_EQ(Text(&CTracker2::getTrackerKavRelease), "6/27/2008");
  }
}

TEST_F(IdentityTest, BeforeInitialisationNothingIsKnown) {
  // States 0 and 2 both count as not initialised, so the getters return placeholders and never
  // query the controller.
  for (std::uint8_t state : {0, 2}) {
    tracker.m_systemState = state;
    EXPECT_EQ(Text(&CTracker2::getControlVersion), "No Information");
    EXPECT_EQ(Text(&CTracker2::getSerialNumber), "No Information");
    EXPECT_EQ(Text(&CTracker2::getDevNumber), "No Information");
    EXPECT_EQ(Text(&CTracker2::getRemoteTriggerID), "No Information");
  }
  // The sentinel 99 shows that getModelNumber actually writes 0.
  unsigned int model = 99;
  tracker.getModelNumber(&model);
  EXPECT_EQ(model, 0u);
  EXPECT_EQ(fake->Log().Count("TckGetSerialNumber"), 0);
}

TEST_F(IdentityTest, ReadyTrackerReadsTheControllerLive) {
  tracker.m_systemState = 1;
  fake->majorRevision = 4;
  // The largest 32-bit unsigned minor revision is printed in full, with no truncation.
  fake->minorRevision = 4294967295ul;
  EXPECT_EQ(Text(&CTracker2::getControlVersion), "Ver 4.4294967295[F/W]");
  fake->serialNumber = 777;
  EXPECT_EQ(Text(&CTracker2::getSerialNumber), "777");
  fake->serialNumber = 0;  // the controller does not know it: the parameter file's text stands in
  EXPECT_EQ(Text(&CTracker2::getSerialNumber), "12345");
  fake->remoteId = 42;
  EXPECT_EQ(Text(&CTracker2::getRemoteTriggerID), "42");
}

TEST_F(IdentityTest, DeviceNameCarriesTheModelSuffix) {
  tracker.m_systemState = 1;
  const struct {
    unsigned model;
    const char* text;
  } cases[] = {{330, "PX-400 (QX)"}, {340, "PX-400 (QTM)"}, {310, "PX-400"}, {0, "PX-400"}};
  for (const auto& c : cases) {
    tracker.m_modelNumber = c.model;
    EXPECT_EQ(Text(&CTracker2::getDevNumber), c.text) << c.model;
  }
}

TEST_F(IdentityTest, IdentifiedWithoutParametersShowsTheCachedTexts) {
  // State 3 returns the cached texts and does not query the controller for revisions.
  tracker.m_systemState = 3;
  std::strcpy(tracker.m_deviceName, "4.220");
  EXPECT_EQ(Text(&CTracker2::getControlVersion), "4.220");
  EXPECT_EQ(Text(&CTracker2::getSerialNumber), "12345");
  EXPECT_EQ(Text(&CTracker2::getDevNumber), "No Information");
  EXPECT_EQ(fake->Log().Count("TckGetMajorRevision"), 0);
}

TEST_F(IdentityTest, ModelNumberReachesTheControllerOnlyWhenReady) {
  // When not ready the model number is not sent; when ready it is forwarded, but the cached value
  // stays unchanged.
  tracker.setModelNumber(330);
  EXPECT_EQ(fake->Log().Count("TckSetModelNumber"), 0);
  tracker.m_systemState = 1;
  tracker.setModelNumber(330);
  EXPECT_EQ(fake->Log().LastArgs("TckSetModelNumber"), std::vector<double>{330});
  EXPECT_EQ(tracker.m_modelNumber, 0u) << "the cached model number is not changed";

  // SetModel passes in any state and reports the controller's answer.
  tracker.m_systemState = 0;
  // SetModel ignores the state and returns whatever the controller answers.
  EXPECT_TRUE(tracker.SetModel(340));
  fake->Log().SetResult("TckSetModelNumber", 0);
  EXPECT_FALSE(tracker.SetModel(340));
}

TEST_F(IdentityTest, RemoteTriggerIdNeedsAReadyTracker) {
  int err = 0;
  // The not-ready refusal uses error 5, "System has not been initialized".
  EXPECT_FALSE(tracker.setRemoteTriggerID(5, &err));
  EXPECT_EQ(err, 5);
  EXPECT_EQ(fake->Log().Count("SetTckRemoteID"), 0);
  tracker.m_systemState = 1;
  err = 0;
  EXPECT_TRUE(tracker.setRemoteTriggerID(5, &err));
  EXPECT_EQ(fake->Log().LastArgs("SetTckRemoteID"), std::vector<double>{5});
}

TEST_F(IdentityTest, AdmDetectionFollowsTheFirmwareRevision) {
  const struct {
    unsigned long major, minor;
    bool adm;
    std::uint8_t fwFlag;
    float filter;
  } cases[] = {
      {3, 42, false, 0, 1.0f}, {3, 43, false, 1, 1.0f}, {4, 215, true, 0, 80.0f}, {5, 216, true, 0, 40.0f},
  };
  for (const auto& c : cases) {
    // A fresh tracker per case starts with clean flags and a clean log, and last is the fake it
    // has just been given.
    TrackerProbe t;
    FakeController* f = FakeController::last;
    t.m_systemState = 1;
    f->majorRevision = c.major;
    f->minorRevision = c.minor;
    EXPECT_EQ(t.ADMTrackerAvailability(), c.adm) << c.major << "." << c.minor;
    EXPECT_EQ(t.m_admAvailable, c.adm ? 1 : 0);
    EXPECT_EQ(t.m_fwFeatureFlag, c.fwFlag);
    EXPECT_EQ(t.m_statusChannel, c.fwFlag);
    EXPECT_EQ(t.m_admThermalModel, 1);
    EXPECT_EQ(f->Log().Count("SetADMFlag"), c.adm ? 1 : 0);
    // ADM trackers never have their model number set; non-ADM trackers have it set to 310.
    EXPECT_EQ(f->Log().LastArgs("TckSetModelNumber"), c.adm ? std::vector<double>{} : std::vector<double>{310});
    EXPECT_FLOAT_EQ(t.m_filterFactor, c.filter);
    EXPECT_FLOAT_EQ(t.m_filterFactorNormal, c.filter);
  }
}

TEST_F(IdentityTest, AdmDetectionOutsideReadyStateOnlyArmsTheThermalModel) {
  // Outside the ready state, the cached availability is returned without asking the controller.
  tracker.m_admAvailable = 1;
  EXPECT_TRUE(tracker.ADMTrackerAvailability());
  EXPECT_EQ(tracker.m_admThermalModel, 1);
  EXPECT_EQ(fake->Log().Count("TckGetMajorRevision"), 0);
}

TEST_F(IdentityTest, CompensationSwitchesAcceptOnlyTheirCodes) {
  // OnCommand accepts only 1 and OffCommand only 0xFFFE; any other code is rejected before the
  // controller is called.
  EXPECT_FALSE(tracker.OnCommand(2));
  EXPECT_FALSE(tracker.OffCommand(1));
  EXPECT_EQ(fake->Log().Count("SetAdmCompOn") + fake->Log().Count("SetAdmCompOff"), 0);

  EXPECT_TRUE(tracker.OnCommand(1));
  EXPECT_EQ(tracker.m_commandMask, 1u);
  fake->Log().SetResult("SetAdmCompOff", 0);
  // While the controller refuses, the mask bit stays set.
  EXPECT_FALSE(tracker.OffCommand(0xFFFE));
  EXPECT_EQ(tracker.m_commandMask, 1u) << "a refused switch changes nothing";
  fake->Log().SetResult("SetAdmCompOff", 1);
  EXPECT_TRUE(tracker.OffCommand(0xFFFE));
  EXPECT_EQ(tracker.m_commandMask, 0u);
}

TEST_F(IdentityTest, LinkQualityPassThroughs) {
  fake->crcErrors = 17;
  EXPECT_EQ(tracker.GetErrNum(), 17);

  // The CRC table is built only after the controller accepts Set_CRC_On.
  fake->Log().SetResult("Set_CRC_On", 0);
  EXPECT_FALSE(tracker.SetCRCOn());
  EXPECT_EQ(fake->Log().Count("init_crc_table"), 0);
  fake->Log().SetResult("Set_CRC_On", 1);
  EXPECT_TRUE(tracker.SetCRCOn());
  EXPECT_EQ(fake->Log().Count("init_crc_table"), 1);
  EXPECT_TRUE(tracker.SetCRCOff());

  // Reading back PID block 2 gives its four gains in order.
  fake->pid[2] = PIDBLK{{1.5f, 0.25f, 3.0f, 100.0f}};
  float gains[4] = {};
  EXPECT_TRUE(tracker.ReadbkPID(2, gains));
  EXPECT_EQ(gains[0], 1.5f);
  EXPECT_EQ(gains[3], 100.0f);
  fake->Log().SetResult("ReadbackPID", 0);
  EXPECT_FALSE(tracker.ReadbkPID(2, gains));

  // ResumeDataTransfer returns the result of the stream-start call.
  EXPECT_TRUE(tracker.ResumeDataTransfer());
  fake->Log().SetResult("StartRTDataTransmission", 0);
  EXPECT_FALSE(tracker.ResumeDataTransfer());
}

TEST_F(IdentityTest, SerialNumbersAndControllerPointer) {
  tracker.m_trackerSN = 12345;
  tracker.m_targetSN = 9;
  EXPECT_EQ(tracker.GetTckSN(), 12345ul);
  EXPECT_EQ(tracker.GetTgSN(), 9ul);
  // GetTck exposes the raw controller pointer as void*.
  EXPECT_EQ(tracker.GetTck(), static_cast<void*>(fake));
  tracker.GimbalSW(true);
  EXPECT_EQ(tracker.m_gimbalSwitch, 1);
  tracker.GimbalSW(false);
  EXPECT_EQ(tracker.m_gimbalSwitch, 0);
}

}  // namespace
