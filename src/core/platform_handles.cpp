/*
 * Wraps the platform layer's locks, events, threads and clock behind void pointers, so callers
 * hold opaque handles and each helper casts them back to the plat types. Event and thread creation
 * can be made to fail once on demand. FailNextCreation arms one resource kind, and the next
 * creation of that kind returns null and disarms it. TrackerLock takes the recursive lock on
 * construction and releases it on destruction, and does nothing for a null handle.
 */
#include "core/platform_handles.h"

#include <atomic>

#include "core/tracker_lock.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/lock.h"
#include "platform/thread.h"

namespace kav {
namespace {

// -1 means nothing is armed; any other value is the int value of the armed Resource.
std::atomic<int> g_failNext{-1};

bool ConsumeFailure(testing::Resource resource) {
  int expected = static_cast<int>(resource);
  // The compare-exchange clears the flag only when it matches this resource, so an arming for
  // threads is not spent by an event creation, and two concurrent creators cannot both consume one
  // arming.
  return g_failNext.compare_exchange_strong(expected, -1);
}

plat::RecursiveLock* AsLock(void* lock) { return static_cast<plat::RecursiveLock*>(lock); }
plat::EventHandle AsEvent(void* event) { return static_cast<plat::EventHandle>(event); }
plat::ThreadHandle AsThread(void* thread) { return static_cast<plat::ThreadHandle>(thread); }

}  // namespace

namespace platform {

void* NewLock() { return new plat::RecursiveLock(); }

void DeleteLock(void* lock) { delete AsLock(lock); }

void* NewEvent(const char* name) {
  if (ConsumeFailure(name ? testing::Resource::kNamedEvent : testing::Resource::kEvent)) return nullptr;
  return plat::CreateEvent(true, false, name);
}

void CloseEventHandle(void* event) {
  if (event) plat::CloseEvent(AsEvent(event));
}

bool Signal(void* event) { return event && plat::SetEvent(AsEvent(event)); }

void* NewSuspendedThread(std::uint32_t (*entry)(void*), void* arg, std::uint32_t* threadId) {
  if (ConsumeFailure(testing::Resource::kThread)) return nullptr;
  return plat::CreateThread(entry, arg, true, threadId);
}

void CloseThreadHandle(void* thread) {
  if (thread) plat::CloseThread(AsThread(thread));
}

void StopThread(void* thread, void* stopEvent, std::uint32_t exitCode) {
  if (!thread) return;
  // The stop event is signalled before the terminate request, and Signal skips a null stop event.
  Signal(stopEvent);
  plat::TerminateThread(AsThread(thread), exitCode);
  // It ends at its next safe point; the object must outlive it.
  plat::WaitThread(AsThread(thread), plat::kInfinite);
  plat::CloseThread(AsThread(thread));
}

std::uint32_t ProcessMs() { return plat::Clock::Instance().ProcessMs(); }

}  // namespace platform

namespace testing {
void FailNextCreation(Resource resource) { g_failNext = static_cast<int>(resource); }
}  // namespace testing

TrackerLock::TrackerLock(void* cs) : m_lock(cs) {
  if (m_lock) AsLock(m_lock)->lock();
}

TrackerLock::~TrackerLock() {
  if (m_lock) AsLock(m_lock)->unlock();
}

}  // namespace kav
