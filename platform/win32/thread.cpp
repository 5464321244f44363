#include "platform/thread.h"

#include <new>
#include <unordered_map>

#include "platform/lock.h"
#include "sync.h"

namespace plat {

namespace {

using w32::SyncGuard;
using w32::ThreadControl;

// Guarded by the SyncGuard. Never destroyed: threads that outlive main may still end during exit.
std::unordered_map<uintptr_t, ThreadControl*>& Threads() {
  static auto* threads = new std::unordered_map<uintptr_t, ThreadControl*>;
  return *threads;
}

ThreadControl* FindLocked(ThreadHandle handle) {
  if (handle == nullptr) return nullptr;
  const auto it = Threads().find(reinterpret_cast<uintptr_t>(handle));
  return it == Threads().end() ? nullptr : it->second;
}

DWORD WINAPI RunThread(void* parameter) {
  auto* control = static_cast<ThreadControl*>(parameter);
  w32::BindCurrentThread(control);
  // A suspension that came after the first resume and before the thread ran holds it here.
  const bool enter = SafePoint();
  const uint32_t returned = enter ? control->entry(control->arg) : 0;
  w32::BindCurrentThread(nullptr);
  uint32_t code = returned;
  {
    SyncGuard guard;
    control->ended = true;
    if (control->terminateRequested) code = control->terminateCode;
    SetEvent(control->parkedOrEnded);
    w32::ReleaseLocked(control);
  }
  return code;  // the thread's exit code, as GetExitCodeThread reads it
}

// Starts the Win32 thread when it was created suspended and has not run yet (under the SyncGuard).
void StartLocked(ThreadControl* control) {
  if (control->started) return;
  control->started = true;
  ::ResumeThread(control->thread);
}

bool EndedLocked(const ThreadControl* control) {
  return control->ended || WaitForSingleObject(control->thread, 0) == WAIT_OBJECT_0;
}

// Waits, on behalf of the calling thread, until one of the thread's objects is signalled.
WaitResult WaitForThreadObject(ThreadHandle handle, uint32_t timeoutMs, bool parkedToo) {
  ThreadControl* control = nullptr;
  {
    SyncGuard guard;
    control = FindLocked(handle);
    if (control == nullptr || control == w32::CurrentThreadControl()) return WaitResult::kFailed;
    w32::AddRefLocked(control);  // keeps the objects open while this waits
  }
  const HANDLE objects[2] = {control->thread, control->parkedOrEnded};
  DWORD index = 0;
  const WaitResult result = w32::WaitObjects(objects, parkedToo ? 2 : 1, timeoutMs, &index);
  SyncGuard guard;
  w32::ReleaseLocked(control);
  return result;
}

}  // namespace

ThreadHandle CreateThread(ThreadEntry entry, void* arg, bool suspended, uint32_t* threadId) {
  if (entry == nullptr) return nullptr;
  auto* control = new (std::nothrow) ThreadControl;
  if (control == nullptr) return nullptr;
  control->entry = entry;
  control->arg = arg;
  control->wake = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
  control->parkedOrEnded = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  // Always created suspended: the control block is complete before the thread can run.
  if (control->wake != nullptr && control->parkedOrEnded != nullptr) {
    control->thread = ::CreateThread(nullptr, 0, RunThread, control, CREATE_SUSPENDED, &id);
  }
  if (control->thread == nullptr) {
    if (control->wake != nullptr) CloseHandle(control->wake);
    if (control->parkedOrEnded != nullptr) CloseHandle(control->parkedOrEnded);
    delete control;
    return nullptr;
  }
  control->id = id;
  control->refs = 2;  // the handle and the running thread
  uintptr_t handleId = 0;
  {
    SyncGuard guard;
    try {
      handleId = w32::NextHandleId();
      Threads().emplace(handleId, control);
    } catch (...) {  // std::bad_alloc: the thread never runs its function
      control->terminateRequested = true;
      control->refs = 1;
      StartLocked(control);
      return nullptr;
    }
    if (suspended) {
      // Parked from the start: it has not run any of its code.
      control->suspendCount = 1;
      control->parked = true;
      SetEvent(control->parkedOrEnded);
    } else {
      StartLocked(control);
    }
  }
  if (threadId != nullptr) *threadId = id;
  return reinterpret_cast<ThreadHandle>(handleId);  // NOLINT(performance-no-int-to-ptr): an id, never dereferenced
}

int SuspendThread(ThreadHandle handle) {
  SyncGuard guard;
  ThreadControl* control = FindLocked(handle);
  if (control == nullptr || EndedLocked(control) || control->suspendCount >= kMaxSuspendCount) return -1;
  SetEvent(control->wake);  // a thread blocked in a wait re-examines its state and parks there
  return control->suspendCount++;
}

int ResumeThread(ThreadHandle handle) {
  SyncGuard guard;
  ThreadControl* control = FindLocked(handle);
  if (control == nullptr || EndedLocked(control)) return -1;
  const int previous = control->suspendCount;
  if (previous > 0 && --control->suspendCount == 0) {
    control->parked = false;  // it runs from now on, whether or not it has woken yet
    ResetEvent(control->parkedOrEnded);
    StartLocked(control);
    SetEvent(control->wake);
  }
  return previous;
}

bool GetExitCodeThread(ThreadHandle handle, uint32_t* code) {
  if (code == nullptr) return false;
  SyncGuard guard;
  const ThreadControl* control = FindLocked(handle);
  if (control == nullptr) return false;
  DWORD exitCode = 0;
  if (!::GetExitCodeThread(control->thread, &exitCode)) return false;
  *code = exitCode;  // STILL_ACTIVE (259) while it runs
  return true;
}

bool TerminateThread(ThreadHandle handle, uint32_t code) {
  SyncGuard guard;
  ThreadControl* control = FindLocked(handle);
  if (control == nullptr) return false;
  if (EndedLocked(control) || control->terminateRequested) return true;
  control->terminateCode = code;
  control->terminateRequested = true;
  control->parked = false;  // it runs on to its end
  ResetEvent(control->parkedOrEnded);
  StartLocked(control);  // a thread that never ran ends without entering its function
  SetEvent(control->wake);
  return true;
}

WaitResult WaitThread(ThreadHandle handle, uint32_t timeoutMs) { return WaitForThreadObject(handle, timeoutMs, false); }

WaitResult WaitThreadParked(ThreadHandle handle, uint32_t timeoutMs) {
  return WaitForThreadObject(handle, timeoutMs, true);
}

bool CloseThread(ThreadHandle handle) {
  SyncGuard guard;
  ThreadControl* control = FindLocked(handle);
  if (control == nullptr) return false;
  Threads().erase(reinterpret_cast<uintptr_t>(handle));
  w32::ReleaseLocked(control);
  return true;
}

bool SetThreadPriority(ThreadHandle handle, int /*priority*/) {
  SyncGuard guard;
  return FindLocked(handle) != nullptr;
}

uint32_t CurrentThreadId() { return ::GetCurrentThreadId(); }

bool SafePoint() {
  ThreadControl* self = w32::CurrentThreadControl();
  if (self == nullptr) return true;
  bool park = false;
  {
    SyncGuard guard;
    if (self->terminateRequested) return false;
    // Never park inside a lock: other threads would wait on it until the resume.
    park = self->suspendCount > 0 && LocksHeldByCurrentThread() == 0;
  }
  if (park) w32::Park(self);
  SyncGuard guard;
  return !self->terminateRequested;
}

bool TerminationRequested() {
  const ThreadControl* self = w32::CurrentThreadControl();
  if (self == nullptr) return false;
  SyncGuard guard;
  return self->terminateRequested;
}

}  // namespace plat
