#pragma once

// Internal to the Win32 backend: the state that events, threads and sleeps share.
//
// The objects themselves are the system's: events are Win32 events, threads are Win32 threads, and
// every wait is a WaitForMultipleObjects. What the system does not give is the layer's cooperative
// suspension (a thread stops only at a safe point, never inside a RecursiveLock) and its clock (time
// may run scaled or by hand). For those, every thread of this layer has a control block with an
// auto-reset "wake" event that each of its waits includes: a suspend, resume or termination request
// sets it, and the wait re-examines the thread's state.
//
// One critical section guards the control blocks and both handle tables. It is never held while
// user code runs, while waiting, or while the clock's own mutex is taken.

#include <windows.h>

#include <chrono>
#include <cstdint>

#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/wait.h"

namespace plat::w32 {

// Guards the handle tables and the control blocks.
class SyncGuard {
 public:
  SyncGuard();
  ~SyncGuard();
  SyncGuard(const SyncGuard&) = delete;
  SyncGuard& operator=(const SyncGuard&) = delete;
};

// Control block of a thread made by this layer; fields other than the handles are guarded by the
// SyncGuard. It is freed when its last reference goes (the handle, the running thread, each wait).
struct ThreadControl {
  ThreadEntry entry = nullptr;
  void* arg = nullptr;
  HANDLE thread = nullptr;  // the Win32 thread
  HANDLE wake = nullptr;    // auto-reset: the thread's state changed, re-examine it
  HANDLE parkedOrEnded = nullptr;  // manual-reset: set while the thread is parked and when it has ended
  uint32_t id = 0;
  int refs = 0;
  int suspendCount = 0;
  bool started = false;  // the Win32 thread has been resumed from its creation
  bool terminateRequested = false;
  uint32_t terminateCode = 0;
  bool parked = false;
  bool ended = false;
};

// The calling thread's control block, or null when the layer did not make the thread.
ThreadControl* CurrentThreadControl();
void BindCurrentThread(ThreadControl* control);
// Both under the SyncGuard.
void AddRefLocked(ThreadControl* control);
void ReleaseLocked(ThreadControl* control);

// Handle values of the layer: never reused, so a stale copy of a closed handle is refused instead of
// reaching a newer object. Under the SyncGuard.
uintptr_t NextHandleId();

// Parks the calling thread of this layer while it is suspended and not asked to terminate (called
// without the SyncGuard).
void Park(ThreadControl* self);

// The common wait: until one of `count` system objects is signalled (as WaitForMultipleObjects, the
// lowest index wins and only that object is consumed), the time-out in clock ms passes, or the calling
// thread of this layer is asked to terminate. A wait is a safe point: a suspended thread parks first
// unless it holds a RecursiveLock. *index receives the signalled index.
WaitResult WaitObjects(const HANDLE* objects, DWORD count, uint32_t timeoutMs, DWORD* index);

}  // namespace plat::w32

namespace plat::detail {

// The clock's sleeps (see clock.h): until the real deadline; a thread of this layer wakes early when
// asked to terminate.
void SleepUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace plat::detail
