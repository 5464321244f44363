#include "platform/event.h"

#include <new>
#include <unordered_map>

#include "sync.h"

// <windows.h> maps these names onto its A/W functions; here they are the layer's own.
#undef CreateEvent
#undef OpenEvent

namespace plat {

namespace {

using w32::SyncGuard;

// One handle of the layer: a Win32 event handle of its own. Named events live in the system's
// namespace, so another process opens them by name.
struct EventEntry {
  HANDLE event = nullptr;
  int refs = 1;  // the layer's handle and each wait in progress
};

// Guarded by the SyncGuard. Never destroyed: threads that outlive main may still use it during exit.
std::unordered_map<uintptr_t, EventEntry*>& Events() {
  static auto* events = new std::unordered_map<uintptr_t, EventEntry*>;
  return *events;
}

EventEntry* FindLocked(EventHandle handle) {
  if (handle == nullptr) return nullptr;
  const auto it = Events().find(reinterpret_cast<uintptr_t>(handle));
  return it == Events().end() ? nullptr : it->second;
}

void ReleaseLocked(EventEntry* entry) {
  if (--entry->refs > 0) return;
  CloseHandle(entry->event);
  delete entry;
}

EventHandle Register(HANDLE event) {
  if (event == nullptr) return nullptr;
  auto* entry = new (std::nothrow) EventEntry;
  if (entry == nullptr) {
    CloseHandle(event);
    return nullptr;
  }
  entry->event = event;
  SyncGuard guard;
  uintptr_t id = 0;
  try {
    id = w32::NextHandleId();
    Events().emplace(id, entry);
  } catch (...) {  // std::bad_alloc
    ReleaseLocked(entry);
    return nullptr;
  }
  return reinterpret_cast<EventHandle>(id);  // NOLINT(performance-no-int-to-ptr): an id, never dereferenced
}

bool HasName(const char* name) { return name != nullptr && name[0] != '\0'; }

// Releases the references that a wait took, whatever the wait's outcome.
void ReleaseAll(EventEntry* const* entries, int count) {
  SyncGuard guard;
  for (int i = 0; i < count; ++i) ReleaseLocked(entries[i]);
}

}  // namespace

EventHandle CreateEvent(bool manualReset, bool initialState, const char* name, bool* existed) {
  HANDLE event = ::CreateEventA(nullptr, manualReset ? TRUE : FALSE, initialState ? TRUE : FALSE,
                                HasName(name) ? name : nullptr);
  const bool wasThere = event != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
  const EventHandle handle = Register(event);
  if (handle != nullptr && existed != nullptr) *existed = wasThere;
  return handle;
}

EventHandle OpenEvent(const char* name) {
  if (!HasName(name)) return nullptr;
  return Register(::OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name));
}

bool CloseEvent(EventHandle handle) {
  SyncGuard guard;
  EventEntry* entry = FindLocked(handle);
  if (entry == nullptr) return false;
  Events().erase(reinterpret_cast<uintptr_t>(handle));
  ReleaseLocked(entry);
  return true;
}

bool SetEvent(EventHandle handle) {
  SyncGuard guard;
  const EventEntry* entry = FindLocked(handle);
  return entry != nullptr && ::SetEvent(entry->event) != 0;
}

bool ResetEvent(EventHandle handle) {
  SyncGuard guard;
  const EventEntry* entry = FindLocked(handle);
  return entry != nullptr && ::ResetEvent(entry->event) != 0;
}

WaitResult Wait(EventHandle handle, uint32_t timeoutMs) {
  int index = 0;
  return WaitAny(&handle, 1, timeoutMs, &index);
}

WaitResult WaitAny(const EventHandle* handles, int count, uint32_t timeoutMs, int* index) {
  if (handles == nullptr || index == nullptr || count <= 0 || count > kMaxWaitObjects) return WaitResult::kFailed;
  EventEntry* entries[kMaxWaitObjects];
  HANDLE objects[kMaxWaitObjects];
  {
    SyncGuard guard;
    for (int i = 0; i < count; ++i) {
      entries[i] = FindLocked(handles[i]);
      if (entries[i] == nullptr) return WaitResult::kFailed;
    }
    // References keep the system handles open while this waits, also when another thread closes
    // the layer's handle meanwhile.
    for (int i = 0; i < count; ++i) {
      ++entries[i]->refs;
      objects[i] = entries[i]->event;
    }
  }
  DWORD signalled = 0;
  const WaitResult result = w32::WaitObjects(objects, static_cast<DWORD>(count), timeoutMs, &signalled);
  ReleaseAll(entries, count);
  if (result == WaitResult::kSignaled) *index = static_cast<int>(signalled);
  return result;
}

}  // namespace plat
