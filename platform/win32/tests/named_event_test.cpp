// Named events are the system's: a second process opens them by name, as a host program opens
// "UpdateEvent" of the tracker object.
#include <gtest/gtest.h>

#include <string>

#include "kavtracker/tracker2.h"
#include "platform/event.h"
#include "sim/scene_format.h"
#include "velcore/registry.h"

#include <windows.h>

// <windows.h> maps these names onto its A/W functions; the test calls the layer's own.
#undef CreateEvent
#undef OpenEvent

namespace {

// Starts the peer program (beside this one) with the arguments and returns its process.
HANDLE StartPeer(const std::string& arguments) {
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string program(self, length);
  program = program.substr(0, program.find_last_of("\\/") + 1) + "event_peer.exe";
  std::string line = "\"" + program + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

// The peer's exit code once it has ended (a generous limit: the first start of a process under
// Wine can be slow); -1 when it does not end.
int Finish(HANDLE process) {
  if (process == nullptr) return -1;
  DWORD code = 0;
  const bool ended = WaitForSingleObject(process, 60000) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
  if (!ended) TerminateProcess(process, 99);
  CloseHandle(process);
  return ended ? static_cast<int>(code) : -1;
}

std::string UniqueName(const char* base) { return std::string(base) + std::to_string(GetCurrentProcessId()); }

TEST(NamedEvent, AnotherProcessSeesTheEventFire) {
  const std::string name = UniqueName("KavPeerFire");
  const plat::EventHandle event = plat::CreateEvent(false, false, name.c_str());
  ASSERT_NE(event, nullptr);
  const HANDLE peer = StartPeer("wait " + name + " 60000");
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(plat::SetEvent(event));
  EXPECT_EQ(Finish(peer), 0);
  // The peer's wait took the auto-reset event's signal: it is the same object.
  EXPECT_EQ(plat::Wait(event, 0), plat::WaitResult::kTimeout);
  plat::CloseEvent(event);
}

TEST(NamedEvent, AnotherProcessWaitsWhileTheEventIsNotSet) {
  const std::string name = UniqueName("KavPeerQuiet");
  const plat::EventHandle event = plat::CreateEvent(true, false, name.c_str());
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(Finish(StartPeer("wait " + name + " 300")), 2);
  plat::CloseEvent(event);
}

TEST(NamedEvent, AnotherProcessSetsAnEventThisOneWaitsFor) {
  const std::string name = UniqueName("KavPeerSet");
  const plat::EventHandle event = plat::CreateEvent(true, false, name.c_str());
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(Finish(StartPeer("set " + name)), 0);
  EXPECT_EQ(plat::Wait(event, 0), plat::WaitResult::kSignaled);
  plat::CloseEvent(event);
}

TEST(NamedEvent, ANameThatNoProcessHoldsDoesNotOpen) {
  const std::string name = UniqueName("KavPeerNone");
  EXPECT_EQ(Finish(StartPeer("wait " + name + " 0")), 1);
  // A name leaves the system's namespace with its last handle.
  const plat::EventHandle event = plat::CreateEvent(true, false, name.c_str());
  ASSERT_NE(event, nullptr);
  plat::CloseEvent(event);
  EXPECT_EQ(Finish(StartPeer("wait " + name + " 0")), 1);
}

// The tracker object's own event: a host process opens "UpdateEvent" by name and sees the tracker
// set it for the samples of the (simulated) controller once the object is connected.
TEST(NamedEvent, AHostProcessSeesTheTrackerUpdateEventFire) {
  const kav::sim::SceneParseResult parsed = kav::sim::LoadSceneFile(KAV_SCENES "/adm_tracker.scene");
  ASSERT_TRUE(parsed.ok) << parsed.message;
  std::string error;
  const velcore::SimulatorHandle sim = velcore::RegisterSimulator(parsed.scene, &error);
  ASSERT_TRUE(sim) << error;
  {
    CTracker2 tracker;
    // Before the connection nothing sets it: the host's wait for a new signal times out.
    EXPECT_EQ(Finish(StartPeer("next UpdateEvent 300")), 2);
    int err = 0;
    std::string prm = KAV_FIXTURES "/adm_tracker";
    char second[] = "";
    ASSERT_TRUE(tracker.TrackerInitialization(parsed.scene.port.c_str(), parsed.scene.rate, &prm[0], second, &err))
        << tracker.errorMsg(err);
    EXPECT_EQ(Finish(StartPeer("next UpdateEvent 60000")), 0);
    EXPECT_TRUE(tracker.TrackerClosingOperation(&err)) << tracker.errorMsg(err);
  }
  velcore::UnregisterSimulator(parsed.scene.port);
}

}  // namespace
