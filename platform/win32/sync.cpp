#include "sync.h"

#include <algorithm>
#include <chrono>

#include "platform/lock.h"

namespace plat::w32 {

namespace {

// Never destroyed: threads that outlive main may still take it during exit.
CRITICAL_SECTION* Section() {
  static CRITICAL_SECTION* section = [] {
    auto* s = new CRITICAL_SECTION;
    InitializeCriticalSection(s);
    return s;
  }();
  return section;
}

thread_local ThreadControl* tl_control = nullptr;

// Real milliseconds from now until the deadline, rounded up so that a wait never ends early.
DWORD RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto now = std::chrono::steady_clock::now();
  if (now >= deadline) return 0;
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
  const long long ms = (us + 999) / 1000;
  return static_cast<DWORD>(std::min<long long>(ms, INFINITE - 1));
}

}  // namespace

SyncGuard::SyncGuard() { EnterCriticalSection(Section()); }
SyncGuard::~SyncGuard() { LeaveCriticalSection(Section()); }

ThreadControl* CurrentThreadControl() { return tl_control; }

void BindCurrentThread(ThreadControl* control) { tl_control = control; }

void AddRefLocked(ThreadControl* control) { ++control->refs; }

void ReleaseLocked(ThreadControl* control) {
  if (--control->refs > 0) return;
  if (control->thread != nullptr) CloseHandle(control->thread);
  if (control->wake != nullptr) CloseHandle(control->wake);
  if (control->parkedOrEnded != nullptr) CloseHandle(control->parkedOrEnded);
  delete control;
}

uintptr_t NextHandleId() {
  // Starts well away from 0 so that a handle never looks like null or a small integer.
  static uintptr_t next = 0x10000;
  return next++;
}

void Park(ThreadControl* self) {
  for (;;) {
    {
      SyncGuard guard;
      if (self->suspendCount <= 0 || self->terminateRequested) {
        self->parked = false;
        ResetEvent(self->parkedOrEnded);
        return;
      }
      // Marked on every round: a resume clears the mark at once, and a new suspension may follow
      // before this thread has woken.
      if (!self->parked) {
        self->parked = true;
        SetEvent(self->parkedOrEnded);
      }
    }
    WaitForSingleObject(self->wake, INFINITE);
  }
}

WaitResult WaitObjects(const HANDLE* objects, DWORD count, uint32_t timeoutMs, DWORD* index) {
  if (objects == nullptr || count == 0 || count > MAXIMUM_WAIT_OBJECTS) return WaitResult::kFailed;
  const Clock::WaitDeadline deadline = Clock::Instance().DeadlineFor(timeoutMs);
  ThreadControl* self = CurrentThreadControl();
  HANDLE handles[MAXIMUM_WAIT_OBJECTS];
  std::copy(objects, objects + count, handles);
  DWORD total = count;
  // A full set leaves no room for the wake event: the thread then looks at its state every 10 ms.
  const bool withWake = self != nullptr && count < MAXIMUM_WAIT_OBJECTS;
  if (withWake) handles[total++] = self->wake;
  for (;;) {
    if (self != nullptr) {
      bool park = false;
      {
        SyncGuard guard;
        if (self->terminateRequested) return WaitResult::kInterrupted;
        park = self->suspendCount > 0 && LocksHeldByCurrentThread() == 0;
      }
      if (park) {
        Park(self);
        continue;
      }
    }
    // Manual time: a finite wait looks once and then times out; an infinite one blocks as in real time.
    DWORD ms = INFINITE;
    if (!deadline.infinite) ms = deadline.manual ? 0 : RemainingMs(deadline.real);
    if (self != nullptr && !withWake) ms = std::min<DWORD>(ms, 10);
    const DWORD r = WaitForMultipleObjects(total, handles, FALSE, ms);
    if (r < WAIT_OBJECT_0 + count) {
      *index = r - WAIT_OBJECT_0;
      return WaitResult::kSignaled;
    }
    if (withWake && r == WAIT_OBJECT_0 + count) continue;
    if (r != WAIT_TIMEOUT) return WaitResult::kFailed;
    if (deadline.infinite) continue;
    if (deadline.manual) {
      Clock::Instance().Advance(deadline.timeoutMs);
      return WaitResult::kTimeout;
    }
    if (std::chrono::steady_clock::now() >= deadline.real) return WaitResult::kTimeout;
  }
}

}  // namespace plat::w32

namespace plat::detail {

void SleepUntil(std::chrono::steady_clock::time_point deadline) {
  w32::ThreadControl* self = w32::CurrentThreadControl();
  for (;;) {
    if (self != nullptr) {
      w32::SyncGuard guard;
      if (self->terminateRequested) return;
    }
    const DWORD ms = w32::RemainingMs(deadline);
    if (ms == 0) return;
    if (self != nullptr) {
      WaitForSingleObject(self->wake, ms);  // woken by any change of its state: look again
    } else {
      Sleep(ms);
    }
  }
}

}  // namespace plat::detail
