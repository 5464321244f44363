// Construction, Create and its errors, Destroy, the destructor and copies.

#include <gtest/gtest.h>

#include <cstring>

#include "core/platform_handles.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "support/fake_controller.h"
#include "support/tracker_probe.h"

namespace {

using kav::testing::FailNextCreation;
using kav::testing::Resource;
using kavtest::FakeController;
using kavtest::ScopedFakeFactory;
using kavtest::TrackerProbe;

class ObjectLifeTest : public ::testing::Test {
 protected:
  // The manual clock starts at 1000, so clock readings taken during construction are fixed.
  void SetUp() override { plat::Clock::Instance().SetManual(1000); }
  void TearDown() override { plat::Clock::Instance().SetReal(); }
  ScopedFakeFactory factory;
};

TEST_F(ObjectLifeTest, FullConstructionMakesEverythingWithItsDefaults) {
  TrackerProbe t;
  ASSERT_NE(t.m_pTracker, nullptr);
  EXPECT_EQ(t.m_threadCreated, 1);
  EXPECT_NE(t.m_cs, nullptr);
  EXPECT_NE(t.m_hRealtimeEvent, nullptr);
  EXPECT_NE(t.m_hUpdateEvent, nullptr);
  EXPECT_STREQ(t.m_comPort, "COM1");
  EXPECT_EQ(t.m_baudRate, 115200u);
  EXPECT_EQ(t.m_systemState, 0);
  // 65534 and 255 are the task id and state meaning no simulation task, and 101 is the initial
  // exit code of the real-time thread.
  EXPECT_EQ(t.m_simTaskId, 65534u);
  EXPECT_EQ(t.m_simTaskState, 255);
  EXPECT_EQ(t.m_rtExitCode, 101u);
  EXPECT_EQ(t.m_smoothCount, 8);
  EXPECT_EQ(t.m_admAvgNumber, 1);
  EXPECT_EQ(t.m_admAvgSize, 25u);
  EXPECT_FLOAT_EQ(t.m_admFlyCriteria1, 0.4f);
  EXPECT_FLOAT_EQ(t.m_admFlyCriteria2, 0.0001f);
  EXPECT_EQ(t.m_pSendPos, t.m_sendBuf);
  for (std::uint8_t busy : t.m_busy) EXPECT_EQ(busy, 0);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(t.m_rotation[i][j], i == j ? 1.0 : 0.0);
      EXPECT_EQ(t.m_rotation2[i][j], i == j ? 1.0 : 0.0);
      EXPECT_EQ(t.m_jogFrame[3 * i + j], i == j ? 1.0 : 0.0);
    }
    EXPECT_EQ(t.m_translation[i], 0.0);
  }
}

TEST_F(ObjectLifeTest, MonitoringThreadWaitsSuspended) {
  TrackerProbe t;
  std::uint32_t code = 0;
  // A thread created suspended still reports the still-active exit code.
  ASSERT_TRUE(plat::GetExitCodeThread(static_cast<plat::ThreadHandle>(t.m_hRealtimeThread), &code));
  EXPECT_EQ(code, plat::kStillActive);
}

TEST_F(ObjectLifeTest, UpdateEventIsNamed) {
  TrackerProbe t;
  // Opening the event by the name "UpdateEvent" gives the tracker's own event: setting it through
  // this handle signals the tracker's handle. The wait with timeout 0 only polls, and the reset
  // and close leave the event as it was found.
  plat::EventHandle opened = plat::OpenEvent("UpdateEvent");
  ASSERT_NE(opened, nullptr);
  plat::SetEvent(opened);
  EXPECT_EQ(plat::Wait(static_cast<plat::EventHandle>(t.m_hUpdateEvent), 0), plat::WaitResult::kSignaled);
  plat::ResetEvent(opened);
  plat::CloseEvent(opened);
}

TEST_F(ObjectLifeTest, LightConstructionMakesNothingUntilCreate) {
  // The constructor that takes an unsigned long sets only plain fields; the controller, lock,
  // events and thread wait for Create.
  TrackerProbe t(12345ul);
  EXPECT_EQ(t.m_pTracker, nullptr);
  EXPECT_EQ(t.m_cs, nullptr);
  EXPECT_EQ(t.m_hRealtimeThread, nullptr);
  EXPECT_EQ(t.m_threadCreated, 0);
  EXPECT_EQ(t.m_simTaskId, 65534u);
  int err = 0;
  ASSERT_TRUE(t.Create(&err));
  EXPECT_EQ(err, 0);
  EXPECT_NE(t.m_pTracker, nullptr);
  EXPECT_EQ(t.m_threadCreated, 1);
}

TEST_F(ObjectLifeTest, CreateReportsEachFailingResource) {
  const struct {
    Resource resource;
    int error;
    bool controllerKept;
  } cases[] = {
      {Resource::kEvent, 58, true},
      {Resource::kNamedEvent, 59, true},
      {Resource::kThread, 62, true},
  };
  for (const auto& c : cases) {
    TrackerProbe t(0ul);
    // The failure is armed for one creation only, which is why the second Create succeeds.
    FailNextCreation(c.resource);
    int err = 0;
    EXPECT_FALSE(t.Create(&err));
    EXPECT_EQ(err, c.error);
    EXPECT_EQ(t.m_threadCreated, 0);
    EXPECT_EQ(t.m_pTracker != nullptr, c.controllerKept);
    // What was made before the failing step stays; a second Create completes the object.
    err = 0;
    EXPECT_TRUE(t.Create(&err));
    EXPECT_EQ(t.m_threadCreated, 1);
  }
}

TEST_F(ObjectLifeTest, CreateWithoutControllerFailsWith57) {
  TrackerProbe t(0ul);
  // With no controller from the factory, Create fails with 57 before making any event. The flag is
  // static, so it is cleared again.
  ScopedFakeFactory::FailNext(true);
  int err = 0;
  EXPECT_FALSE(t.Create(&err));
  EXPECT_EQ(err, 57);
  EXPECT_EQ(t.m_hRealtimeEvent, nullptr);
  ScopedFakeFactory::FailNext(false);

  // The full constructor reports nothing and leaves the object without controller.
  ScopedFakeFactory::FailNext(true);
  TrackerProbe full;
  EXPECT_EQ(full.m_pTracker, nullptr);
  EXPECT_EQ(full.m_threadCreated, 0);
  ScopedFakeFactory::FailNext(false);
}

TEST_F(ObjectLifeTest, CreateKeepsTheParameterRecord) {
  TrackerProbe t(0ul);
  // A record set up before Create must survive it, neither reallocated nor cleared.
  t.m_pParams = new float[125]();
  t.m_pParams[78] = 1.25f;
  int err = 0;
  ASSERT_TRUE(t.Create(&err));
  ASSERT_NE(t.m_pParams, nullptr);
  EXPECT_EQ(t.m_pParams[78], 1.25f);
}

TEST_F(ObjectLifeTest, DestroyReleasesTheControllerButNotTheThreadOrEvents) {
  TrackerProbe t;
  // Destroy frees the controller and the ADM averaging buffer and clears both pointers, but leaves
  // the thread and events in place.
  t.Destroy();
  EXPECT_EQ(t.m_pTracker, nullptr);
  EXPECT_EQ(t.m_admAvgDist, nullptr);
  EXPECT_NE(t.m_hRealtimeThread, nullptr);
  EXPECT_NE(t.m_hUpdateEvent, nullptr);
  t.Destroy();  // a second call finds nothing to free
  EXPECT_EQ(t.m_pTracker, nullptr);
}

TEST_F(ObjectLifeTest, CopiesShareNoResource) {
  TrackerProbe original;
  original.m_pParams = new float[125]();
  original.m_pParams[10] = 3.5f;
  std::strcpy(original.m_deviceName, "PX-400");
  original.m_systemState = 1;
  {
    // A copy gets no controller or thread of its own, but receives its own copy of the parameter
    // record and the texts.
    TrackerProbe copy(original);
    EXPECT_EQ(copy.m_pTracker, nullptr) << "the copy owns no controller";
    EXPECT_EQ(copy.m_hRealtimeThread, nullptr);
    ASSERT_NE(copy.m_pParams, nullptr);
    EXPECT_NE(copy.m_pParams, original.m_pParams);
    EXPECT_EQ(copy.m_pParams[10], 3.5f);
    EXPECT_STREQ(copy.m_deviceName, "PX-400");

    TrackerProbe assigned;
    // last is the controller just made for the assignment target, captured before the assignment.
    FakeController* own = FakeController::last;
    assigned = original;
    EXPECT_EQ(assigned.m_pTracker, own) << "assignment keeps the object's own controller";
    // Assignment also keeps the target's own lock rather than sharing the source's.
    EXPECT_NE(assigned.m_cs, original.m_cs);
    EXPECT_EQ(assigned.m_pParams[10], 3.5f);
  }
  // The copied-from object keeps its own buffers and controller after both copies are gone: each copy
  // owns separate ones (ASan would report a double free).
  EXPECT_EQ(original.m_pParams[10], 3.5f);
  EXPECT_NE(original.m_pTracker, nullptr);
}

}  // namespace
