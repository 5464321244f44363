#pragma once

// Internal to the platform layer: the state that events, threads and sleeps share.
//
// One mutex guards every event, every thread control block and both handle tables. The layer's
// objects are few and their critical sections tiny, and a single mutex makes waiting on several
// objects and waking a thread for several reasons (signal, resume, termination) free of lock-order
// questions. It is never held while user code runs or while the clock's own mutex is taken.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/clock.h"
#include "platform/lock.h"
#include "platform/thread.h"
#include "platform/wait.h"

namespace plat::detail {

std::mutex& SyncMutex();

// One registration of a waiting thread on one object; lives on the waiter's stack.
struct WaitNode {
  std::condition_variable* cv = nullptr;
  WaitNode* prev = nullptr;
  WaitNode* next = nullptr;
};

// Threads waiting on one object (intrusive, so that waits never allocate).
class WaitList {
 public:
  void Add(WaitNode* node);
  void Remove(WaitNode* node);
  void NotifyAll() const;

 private:
  WaitNode* m_head = nullptr;
};

// Control block of a thread made by this layer. All fields except the atomics are guarded by
// SyncMutex(). It is freed when the handle is closed, the thread has ended and no wait refers to it.
struct ThreadControl {
  ThreadEntry entry = nullptr;
  void* arg = nullptr;
  uintptr_t handleId = 0;
  uint32_t id = 0;
  int suspendCount = 0;
  std::atomic<bool> terminateRequested{false};
  uint32_t terminateCode = 0;
  bool parked = false;  // stopped at a safe point and not yet released by a resume or termination
  bool ended = false;
  uint32_t exitCode = kStillActive;
  bool handleOpen = true;
  int waitRefs = 0;
  std::condition_variable selfCv;  // the thread's own waits, parks and sleeps
  WaitList watchers;               // others waiting for it to park or end
};

// The calling thread's control block, or null when the layer did not make the thread.
ThreadControl* CurrentThreadControl();
// The condition variable the calling thread blocks on in every wait.
std::condition_variable& CurrentWaitCv();
void BindCurrentThread(ThreadControl* control);

// Handle values: never reused, so a stale copy of a closed handle is refused instead of reaching a
// newer object.
uintptr_t NextHandleId();

// Parks the calling thread while it is suspended and not asked to terminate (lock held on entry and
// exit).
void ParkLocked(ThreadControl* self, std::unique_lock<std::mutex>& lock);

// The common wait loop, with the lock held. `poll` returns true when the wait is satisfied (and
// consumes what it must). On a manual clock a finite wait that is not satisfied at once sets
// *advanceMs: the caller advances the clock by it after releasing the lock.
template <class Poll>
WaitResult WaitLoop(std::unique_lock<std::mutex>& lock, const Clock::WaitDeadline& deadline, Poll poll,
                    uint64_t* advanceMs) {
  ThreadControl* self = CurrentThreadControl();
  std::condition_variable& cv = CurrentWaitCv();
  for (;;) {
    if (self != nullptr && self->terminateRequested.load()) return WaitResult::kInterrupted;
    if (self != nullptr && self->suspendCount > 0 && LocksHeldByCurrentThread() == 0) {
      ParkLocked(self, lock);
      continue;
    }
    if (poll()) return WaitResult::kSignaled;
    if (deadline.infinite) {
      cv.wait(lock);
      continue;
    }
    if (deadline.manual) {
      *advanceMs = deadline.timeoutMs;
      return WaitResult::kTimeout;
    }
    if (std::chrono::steady_clock::now() >= deadline.real) return WaitResult::kTimeout;
    cv.wait_until(lock, deadline.real);
  }
}

// Sleeps until the real deadline; a thread of this layer wakes early when asked to terminate.
void SleepUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace plat::detail
