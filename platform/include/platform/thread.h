#pragma once

#include <cstdint>

#include "platform/export.h"
#include "platform/wait.h"

namespace plat {

// Opaque handle of a thread of this layer; null means "no thread". A closed or unknown handle is
// refused by every call, never dereferenced.
using ThreadHandle = struct ThreadHandleTag*;

using ThreadEntry = uint32_t (*)(void* arg);

// Exit code of a thread that has not ended yet.
constexpr uint32_t kStillActive = 259;

// Suspension is cooperative. SuspendThread only raises a count; the thread stops when it reaches a
// safe point: a call of SafePoint(), or a wait of this layer (event waits, WaitThread), provided it
// holds no RecursiveLock there. A thread is therefore never stopped inside its lock. TerminateThread
// likewise only asks the thread to end: its safe points return false and its waits and sleeps return
// early, and the thread function is expected to return; a suspended thread is woken for that.

// Creates a thread running entry(arg). A thread created suspended does not enter entry until its
// first resume (and never, when it is terminated first). Null on failure.
PLAT_API ThreadHandle CreateThread(ThreadEntry entry, void* arg, bool suspended, uint32_t* threadId);

// Both return the previous suspend count, or -1 for an invalid handle, an ended thread, or (suspend
// only) a count that would exceed kMaxSuspendCount. Resuming a count of 0 changes nothing.
constexpr int kMaxSuspendCount = 127;
PLAT_API int SuspendThread(ThreadHandle thread);
PLAT_API int ResumeThread(ThreadHandle thread);

// kStillActive while the thread has not ended, then the value its function returned, or the code of
// a TerminateThread requested before it ended. False for an invalid handle.
PLAT_API bool GetExitCodeThread(ThreadHandle thread, uint32_t* code);

// Asks the thread to end at its next safe point (waking it when suspended); its exit code becomes
// `code` (the first request's code wins). True also when the thread has already ended (its exit code
// is then kept). False for an invalid handle.
PLAT_API bool TerminateThread(ThreadHandle thread, uint32_t code);

// Waits, with a time-out in clock ms, until the thread has ended. kFailed for an invalid handle or
// the calling thread's own handle (it could never end while waiting).
PLAT_API WaitResult WaitThread(ThreadHandle thread, uint32_t timeoutMs);

// Waits until the thread has stopped running its code: parked at a safe point (suspended) or ended.
// Lets a controller know that a suspension has taken effect.
PLAT_API WaitResult WaitThreadParked(ThreadHandle thread, uint32_t timeoutMs);

// Releases the handle. A running thread keeps running; its resources go when it has also ended.
PLAT_API bool CloseThread(ThreadHandle thread);

// Accepted and ignored: the layer runs every thread at the default priority.
PLAT_API bool SetThreadPriority(ThreadHandle thread, int priority);

// A process-unique, non-zero id of the calling thread (also for threads not made by this layer).
PLAT_API uint32_t CurrentThreadId();

// Called by a thread of this layer where it may be stopped. Blocks while the thread's suspend count is
// above 0, unless the thread holds a RecursiveLock. Returns false when the thread has been asked to
// terminate: the thread function should then return. On other threads it returns true at once.
PLAT_API bool SafePoint();

// True when the calling thread (of this layer) has been asked to terminate. Never blocks.
PLAT_API bool TerminationRequested();

}  // namespace plat
