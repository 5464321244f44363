/*
 * Runs each thread of this layer as a detached std::thread with a ThreadControl block, registered
 * under a handle id that is never reused; SyncMutex() guards every such block. CreateThread
 * registers the block before starting RunThread, which parks while the thread is suspended, runs
 * the entry, and then lets FinishThread record the exit code and wake watchers. Suspend, resume
 * and terminate only change counts and flags and notify selfCv; the thread itself acts on them at
 * its next safe point or wait. Waiters bump waitRefs, and a block is freed only once its handle is
 * closed, its thread has ended and no waiter remains.
 */
#include "platform/thread.h"

#include <atomic>
#include <new>
#include <thread>
#include <unordered_map>

#include "platform/clock.h"
#include "platform/lock.h"
#include "sync_core.h"

namespace plat {

namespace {

using detail::SyncMutex;
using detail::ThreadControl;

// Guarded by SyncMutex(). Never destroyed: threads that outlive main may still end during exit.
std::unordered_map<uintptr_t, ThreadControl*>& Threads() {
  // Allocated once and never freed.
  static auto* threads = new std::unordered_map<uintptr_t, ThreadControl*>;
  return *threads;
}

// One counter serves both layer threads and foreign ones, so ids never collide; it starts at 1, so
// a tl_threadId of 0 means "not yet assigned".
std::atomic<uint32_t> g_nextThreadId{1};
thread_local uint32_t tl_threadId = 0;

// A closed handle has been erased, so it yields null here.
ThreadControl* FindLocked(ThreadHandle handle) {
  if (handle == nullptr) return nullptr;
  const auto it = Threads().find(reinterpret_cast<uintptr_t>(handle));
  return it == Threads().end() ? nullptr : it->second;
}

// Called after each of the three changes (close, end, waiter leaving), so whichever comes last
// frees the block.
void DeleteIfDoneLocked(ThreadControl* control) {
  if (!control->handleOpen && control->ended && control->waitRefs == 0) delete control;
}

void FinishThread(ThreadControl* control, uint32_t returned) {
  std::lock_guard<std::mutex> guard(SyncMutex());
  control->ended = true;
  // A termination requested before the end replaces the value the function returned.
  control->exitCode = control->terminateRequested.load() ? control->terminateCode : returned;
  control->watchers.NotifyAll();
  DeleteIfDoneLocked(control);
}

void RunThread(ThreadControl* control) {
  // Set before the entry runs, so CurrentThreadId returns the id that CreateThread reported.
  tl_threadId = control->id;
  detail::BindCurrentThread(control);
  bool enter = false;
  {
    // A thread created suspended waits here for its first resume (or for a termination request).
    std::unique_lock<std::mutex> lock(SyncMutex());
    if (control->suspendCount > 0) detail::ParkLocked(control, lock);
    // A thread terminated while still in its initial suspension never calls entry, and its exit
    // code becomes the termination code.
    enter = !control->terminateRequested.load();
  }
  const uint32_t returned = enter ? control->entry(control->arg) : 0;
  // Unbound before FinishThread, which may delete control, so no thread-local pointer to it
  // remains.
  detail::BindCurrentThread(nullptr);
  FinishThread(control, returned);
}

// Waits, on behalf of the calling thread, until `done(control)` holds.
template <class Done>
WaitResult WaitForThreadState(ThreadHandle handle, uint32_t timeoutMs, Done done) {
  // The deadline is taken, and any clock advance made, outside SyncMutex().
  const Clock::WaitDeadline deadline = Clock::Instance().DeadlineFor(timeoutMs);
  uint64_t advanceMs = 0;
  WaitResult result;
  {
    std::unique_lock<std::mutex> lock(SyncMutex());
    ThreadControl* control = FindLocked(handle);
    // A thread waiting on its own handle fails at once.
    if (control == nullptr || control == detail::CurrentThreadControl()) return WaitResult::kFailed;
    detail::WaitNode node;
    node.cv = &detail::CurrentWaitCv();
    control->watchers.Add(&node);
    // Keeps control alive if the handle is closed and the thread ends during the wait.
    ++control->waitRefs;
    const auto poll = [&] { return done(*control); };
    result = detail::WaitLoop(lock, deadline, poll, &advanceMs);
    control->watchers.Remove(&node);
    --control->waitRefs;
    DeleteIfDoneLocked(control);
  }
  if (advanceMs > 0) Clock::Instance().Advance(advanceMs);
  return result;
}

}  // namespace

ThreadHandle CreateThread(ThreadEntry entry, void* arg, bool suspended, uint32_t* threadId) {
  if (entry == nullptr) return nullptr;
  auto* control = new (std::nothrow) ThreadControl;
  if (control == nullptr) return nullptr;
  control->entry = entry;
  control->arg = arg;
  control->id = g_nextThreadId.fetch_add(1);
  control->suspendCount = suspended ? 1 : 0;
  const uint32_t id = control->id;
  uintptr_t handleId = 0;
  try {
    {
      std::lock_guard<std::mutex> guard(SyncMutex());
      handleId = detail::NextHandleId();
      control->handleId = handleId;
      // Registered before the thread starts, so both RunThread and handle lookups find it.
      Threads().emplace(handleId, control);
    }
    std::thread(RunThread, control).detach();
  } catch (...) {  // std::bad_alloc or std::system_error: nothing started
    std::lock_guard<std::mutex> guard(SyncMutex());
    // Removes the entry only if emplace made it; otherwise the erase matches nothing.
    Threads().erase(handleId);
    delete control;
    return nullptr;
  }
  if (threadId != nullptr) *threadId = id;
  return reinterpret_cast<ThreadHandle>(handleId);  // NOLINT(performance-no-int-to-ptr): an id, never dereferenced
}

int SuspendThread(ThreadHandle handle) {
  std::lock_guard<std::mutex> guard(SyncMutex());
  ThreadControl* control = FindLocked(handle);
  // Example: at a count of 127 this returns -1 and the count stays as it is.
  if (control == nullptr || control->ended || control->suspendCount >= kMaxSuspendCount) return -1;
  // A thread blocked in a wait re-examines its state and parks there.
  control->selfCv.notify_one();
  return control->suspendCount++;
}

int ResumeThread(ThreadHandle handle) {
  std::lock_guard<std::mutex> guard(SyncMutex());
  ThreadControl* control = FindLocked(handle);
  if (control == nullptr || control->ended) return -1;
  const int previous = control->suspendCount;
  // A resume at count 0 returns 0 and changes nothing; only the resume that brings the count to 0
  // wakes the thread.
  if (previous > 0 && --control->suspendCount == 0) {
    control->parked = false;  // it runs from now on, whether or not it has woken yet
    control->selfCv.notify_one();
  }
  return previous;
}

bool GetExitCodeThread(ThreadHandle handle, uint32_t* code) {
  if (code == nullptr) return false;
  std::lock_guard<std::mutex> guard(SyncMutex());
  const ThreadControl* control = FindLocked(handle);
  if (control == nullptr) return false;
  *code = control->ended ? control->exitCode : kStillActive;
  return true;
}

bool TerminateThread(ThreadHandle handle, uint32_t code) {
  std::lock_guard<std::mutex> guard(SyncMutex());
  ThreadControl* control = FindLocked(handle);
  if (control == nullptr) return false;
  // The first request's code wins; an ended thread keeps its exit code.
  if (control->ended || control->terminateRequested.load()) return true;
  control->terminateCode = code;
  control->terminateRequested.store(true);
  // Cleared so that WaitThreadParked does not report a thread on its way out as parked.
  control->parked = false;  // it runs on to its end
  control->selfCv.notify_one();
  return true;
}

WaitResult WaitThread(ThreadHandle handle, uint32_t timeoutMs) {
  return WaitForThreadState(handle, timeoutMs, [](const ThreadControl& control) { return control.ended; });
}

WaitResult WaitThreadParked(ThreadHandle handle, uint32_t timeoutMs) {
  return WaitForThreadState(handle, timeoutMs,
                            [](const ThreadControl& control) { return control.ended || control.parked; });
}

bool CloseThread(ThreadHandle handle) {
  std::lock_guard<std::mutex> guard(SyncMutex());
  ThreadControl* control = FindLocked(handle);
  if (control == nullptr) return false;
  // Erased first, so later calls with this handle fail even while the block lives on for a running
  // thread or a waiter.
  Threads().erase(reinterpret_cast<uintptr_t>(handle));
  control->handleOpen = false;
  DeleteIfDoneLocked(control);
  return true;
}

bool SetThreadPriority(ThreadHandle handle, int /*priority*/) {
  std::lock_guard<std::mutex> guard(SyncMutex());
  return FindLocked(handle) != nullptr;
}

uint32_t CurrentThreadId() {
  // Threads not made by this layer receive their id on their first call.
  if (tl_threadId == 0) tl_threadId = g_nextThreadId.fetch_add(1);
  return tl_threadId;
}

bool SafePoint() {
  ThreadControl* self = detail::CurrentThreadControl();
  if (self == nullptr) return true;
  // Never park inside a lock: other threads would wait on it until the resume.
  if (LocksHeldByCurrentThread() > 0) return !self->terminateRequested.load();
  std::unique_lock<std::mutex> lock(SyncMutex());
  if (self->suspendCount > 0 && !self->terminateRequested.load()) detail::ParkLocked(self, lock);
  return !self->terminateRequested.load();
}

bool TerminationRequested() {
  const ThreadControl* self = detail::CurrentThreadControl();
  return self != nullptr && self->terminateRequested.load();
}

}  // namespace plat
