#pragma once
// The tracker object keeps its lock, events and threads as opaque handles; these helpers make and
// release them through the platform layer.

#include <cstdint>

#include "kavtracker/export.h"

namespace kav {
namespace platform {

void* NewLock();
void DeleteLock(void* lock);

// Manual-reset event, initially clear; a name shares it across the process.
void* NewEvent(const char* name);
void CloseEventHandle(void* event);
bool Signal(void* event);

void* NewSuspendedThread(std::uint32_t (*entry)(void*), void* arg, std::uint32_t* threadId);
void CloseThreadHandle(void* thread);
// Asks the thread to end (setting its stop event and requesting termination at its next safe point),
// waits for it and closes the handle. Nothing happens for a null handle.
void StopThread(void* thread, void* stopEvent, std::uint32_t exitCode);

// Milliseconds since the process started, in clock time.
std::uint32_t ProcessMs();

}  // namespace platform

namespace testing {
// Makes the next creation of one kind of resource fail, so that tests reach the error paths of
// Create. Exported for the unit tests only; hosts have no use for it.
enum class Resource { kEvent, kNamedEvent, kThread };
KAV_EXPORT void FailNextCreation(Resource resource);
}  // namespace testing
}  // namespace kav
