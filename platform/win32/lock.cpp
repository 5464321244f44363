#include "platform/lock.h"

#include <windows.h>

#include "platform/thread.h"

namespace plat {

namespace {

// Locks the calling thread holds; safe points do not park a thread while this is above 0.
thread_local int tl_locksHeld = 0;

CRITICAL_SECTION* Section(unsigned char* storage) { return reinterpret_cast<CRITICAL_SECTION*>(storage); }

}  // namespace

RecursiveLock::RecursiveLock() {
  static_assert(sizeof(CRITICAL_SECTION) <= sizeof(m_section) && alignof(CRITICAL_SECTION) <= alignof(void*),
                "RecursiveLock's storage must hold a CRITICAL_SECTION");
  InitializeCriticalSection(Section(m_section));
}

RecursiveLock::~RecursiveLock() { DeleteCriticalSection(Section(m_section)); }

int LocksHeldByCurrentThread() { return tl_locksHeld; }

void RecursiveLock::TakeOwnership(uint32_t self) {
  m_owner.store(self, std::memory_order_relaxed);
  m_depth = 1;
  ++tl_locksHeld;
}

// The critical section is re-entrant itself, but the layer counts the depth so that it knows when
// the thread gives the lock up (and its safe points may park it again). The owner test may be
// relaxed: only the owning thread ever stores its own id.
void RecursiveLock::lock() {
  const uint32_t self = CurrentThreadId();
  if (m_owner.load(std::memory_order_relaxed) == self) {
    ++m_depth;
    return;
  }
  EnterCriticalSection(Section(m_section));
  TakeOwnership(self);
}

bool RecursiveLock::try_lock() {
  const uint32_t self = CurrentThreadId();
  if (m_owner.load(std::memory_order_relaxed) == self) {
    ++m_depth;
    return true;
  }
  if (!TryEnterCriticalSection(Section(m_section))) return false;
  TakeOwnership(self);
  return true;
}

void RecursiveLock::unlock() {
  if (m_owner.load(std::memory_order_relaxed) != CurrentThreadId()) return;
  if (--m_depth > 0) return;
  m_owner.store(0, std::memory_order_relaxed);
  --tl_locksHeld;
  LeaveCriticalSection(Section(m_section));
}

bool RecursiveLock::HeldByCurrentThread() const { return m_owner.load(std::memory_order_relaxed) == CurrentThreadId(); }

int RecursiveLock::DepthForCurrentThread() const { return HeldByCurrentThread() ? m_depth : 0; }

}  // namespace plat
