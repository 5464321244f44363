#pragma once

#include <cstdint>

#include "platform/export.h"
#include "platform/wait.h"

namespace plat {

// Opaque handle of an event; null means "no event". Every create or open returns a handle of its
// own, so copying the value copies the same handle (close it once). A closed or unknown handle is
// refused by every call (false or WaitResult::kFailed), never dereferenced.
using EventHandle = struct EventHandleTag*;

// Creates an event. Manual-reset events stay signalled until reset; auto-reset ones release one wait
// and clear themselves. A name (null or "" for none) makes the event shared in the process: when an
// event of that name exists, a new handle to it is returned (manualReset and initialState are then
// ignored) and *existed is set. Null on failure.
PLAT_API EventHandle CreateEvent(bool manualReset, bool initialState, const char* name, bool* existed = nullptr);
// A new handle to the existing event of that name; null when there is none.
PLAT_API EventHandle OpenEvent(const char* name);
// Releases the handle. The event lives while it has handles (or waits in progress); a named event
// leaves the namespace with its last handle.
PLAT_API bool CloseEvent(EventHandle event);

PLAT_API bool SetEvent(EventHandle event);
PLAT_API bool ResetEvent(EventHandle event);

// Waits, with a time-out in clock ms (see Clock), until the event is signalled. On a thread of this
// layer a wait is also a safe point (see thread.h): while the thread is suspended it does not return
// (unless it holds a RecursiveLock), and a termination request ends it with kInterrupted.
PLAT_API WaitResult Wait(EventHandle event, uint32_t timeoutMs);

// Maximum number of events in one WaitAny.
constexpr int kMaxWaitObjects = 64;

// Waits until any of `count` events is signalled; *index receives the lowest signalled index (an
// auto-reset event is cleared only when it is the one reported). Fails when any handle is invalid.
PLAT_API WaitResult WaitAny(const EventHandle* events, int count, uint32_t timeoutMs, int* index);

}  // namespace plat
