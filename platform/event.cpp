/*
 * Implements in-process events as heap objects reached only through integer handle ids kept in a
 * registry, with named events also indexed by name; all state is guarded by the shared SyncMutex.
 * Creating or opening hands out a fresh id that counts as one handle. Closing drops the id and the
 * name on the last handle, and the object is freed only once both its handle count and its count
 * of waits in progress reach zero. WaitAny registers a wait node on each event, lets the shared
 * wait loop run with a poll callback, then unregisters and frees any event closed meanwhile.
 */
#include "platform/event.h"

#include <new>
#include <string>
#include <unordered_map>

#include "platform/clock.h"
#include "sync_core.h"

namespace plat {

namespace {

using detail::SyncMutex;

// Lifetime is governed by two counters: handles keeps the name in byName, waitRefs keeps the
// object alive for waits that still hold a pointer to it.
struct Event {
  std::string name;  // empty: unnamed
  bool manualReset = true;
  bool signaled = false;
  int handles = 0;   // open handles; the name lives as long as they do
  int waitRefs = 0;  // waits in progress; the object lives as long as they do
  detail::WaitList waiters;
};

// Everything guarded by SyncMutex().
struct EventRegistry {
  std::unordered_map<uintptr_t, Event*> byHandle;
  std::unordered_map<std::string, Event*> byName;
};

EventRegistry& Registry() {
  // Never destroyed: threads that outlive main may still use events during exit.
  static auto* registry = new EventRegistry;
  return *registry;
}

bool HasName(const char* name) { return name != nullptr && name[0] != '\0'; }

// Each call yields a distinct id, so two opens of one named event give two handles, each closed
// once.
EventHandle NewHandleLocked(Event* event) {
  const uintptr_t id = detail::NextHandleId();
  Registry().byHandle.emplace(id, event);
  ++event->handles;
  return reinterpret_cast<EventHandle>(id);  // NOLINT(performance-no-int-to-ptr): an id, never dereferenced
}

// Ids are looked up, never cast back to pointers, so a closed or unknown handle finds nothing and
// yields null.
Event* FindLocked(EventHandle handle) {
  if (handle == nullptr) return nullptr;
  const auto& table = Registry().byHandle;
  const auto it = table.find(reinterpret_cast<uintptr_t>(handle));
  return it == table.end() ? nullptr : it->second;
}

void DeleteIfUnusedLocked(Event* event) {
  if (event->handles == 0 && event->waitRefs == 0) delete event;
}

}  // namespace

EventHandle CreateEvent(bool manualReset, bool initialState, const char* name, bool* existed) {
  if (existed != nullptr) *existed = false;
  try {
    std::lock_guard<std::mutex> guard(SyncMutex());
    if (HasName(name)) {
      // A name match returns before any new Event is built, ignoring manualReset and initialState.
      const auto it = Registry().byName.find(name);
      if (it != Registry().byName.end()) {
        if (existed != nullptr) *existed = true;
        return NewHandleLocked(it->second);
      }
    }
    auto* event = new Event;
    event->manualReset = manualReset;
    event->signaled = initialState;
    // The name is stored in the event before it is used as the map key, so CloseEvent can erase
    // the entry by it.
    if (HasName(name)) {
      event->name = name;
      Registry().byName.emplace(event->name, event);
    }
    return NewHandleLocked(event);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

EventHandle OpenEvent(const char* name) {
  if (!HasName(name)) return nullptr;
  try {
    std::lock_guard<std::mutex> guard(SyncMutex());
    const auto it = Registry().byName.find(name);
    if (it == Registry().byName.end()) return nullptr;
    return NewHandleLocked(it->second);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool CloseEvent(EventHandle handle) {
  std::lock_guard<std::mutex> guard(SyncMutex());
  Event* event = FindLocked(handle);
  if (event == nullptr) return false;
  Registry().byHandle.erase(reinterpret_cast<uintptr_t>(handle));
  // Only the last handle removes the name; a later CreateEvent of that name then builds a fresh
  // event.
  if (--event->handles == 0 && !event->name.empty()) Registry().byName.erase(event->name);
  DeleteIfUnusedLocked(event);
  return true;
}

bool SetEvent(EventHandle handle) {
  std::lock_guard<std::mutex> guard(SyncMutex());
  Event* event = FindLocked(handle);
  if (event == nullptr) return false;
  event->signaled = true;
  // Wakes every waiter; each rechecks with its own poll, so an auto-reset event is claimed by
  // whichever waiter polls it first.
  event->waiters.NotifyAll();
  return true;
}

bool ResetEvent(EventHandle handle) {
  std::lock_guard<std::mutex> guard(SyncMutex());
  Event* event = FindLocked(handle);
  if (event == nullptr) return false;
  event->signaled = false;
  return true;
}

WaitResult Wait(EventHandle event, uint32_t timeoutMs) {
  int index = -1;
  return WaitAny(&event, 1, timeoutMs, &index);
}

WaitResult WaitAny(const EventHandle* handles, int count, uint32_t timeoutMs, int* index) {
  if (index != nullptr) *index = -1;
  if (handles == nullptr || count < 1 || count > kMaxWaitObjects) return WaitResult::kFailed;
  // Taken before SyncMutex is locked, since DeadlineFor locks the clock's own mutex.
  const Clock::WaitDeadline deadline = Clock::Instance().DeadlineFor(timeoutMs);

  Event* events[kMaxWaitObjects];
  detail::WaitNode nodes[kMaxWaitObjects];
  uint64_t advanceMs = 0;
  int signaled = -1;
  WaitResult result;
  {
    std::unique_lock<std::mutex> lock(SyncMutex());
    for (int i = 0; i < count; ++i) {
      events[i] = FindLocked(handles[i]);
      // Returning here is only possible before any node is added or waitRefs raised, so nothing
      // needs undoing.
      if (events[i] == nullptr) return WaitResult::kFailed;
    }
    // Registered for the whole wait, so that a close from another thread cannot free an event
    // that this wait still looks at.
    std::condition_variable& cv = detail::CurrentWaitCv();
    for (int i = 0; i < count; ++i) {
      nodes[i].cv = &cv;
      events[i]->waiters.Add(&nodes[i]);
      ++events[i]->waitRefs;
    }
    // Runs under the lock; scans in index order, so the lowest signalled index wins, and clears
    // only the auto-reset event it reports.
    const auto poll = [&] {
      for (int i = 0; i < count; ++i) {
        if (!events[i]->signaled) continue;
        if (!events[i]->manualReset) events[i]->signaled = false;
        signaled = i;
        return true;
      }
      return false;
    };
    result = detail::WaitLoop(lock, deadline, poll, &advanceMs);
    for (int i = 0; i < count; ++i) {
      events[i]->waiters.Remove(&nodes[i]);
      --events[i]->waitRefs;
      // Frees an event whose last handle was closed by another thread during the wait.
      DeleteIfUnusedLocked(events[i]);
    }
  }
  // Advances the clock by the amount the wait loop reports only after SyncMutex is released, so
  // the clock's lock is never taken while holding it.
  if (advanceMs > 0) Clock::Instance().Advance(advanceMs);
  if (result == WaitResult::kSignaled && index != nullptr) *index = signaled;
  return result;
}

}  // namespace plat
