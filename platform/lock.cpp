#include "platform/lock.h"

#include "platform/thread.h"

namespace plat {

namespace {

// Locks the calling thread holds; safe points do not park a thread while this is above 0.
thread_local int tl_locksHeld = 0;

}  // namespace

int LocksHeldByCurrentThread() { return tl_locksHeld; }

void RecursiveLock::TakeOwnership(uint32_t self) {
  m_owner.store(self, std::memory_order_relaxed);
  m_depth = 1;
  ++tl_locksHeld;
}

// The owner test may be relaxed: only the owning thread ever stores its own id, so a thread reads its
// own id exactly when it holds the lock.
void RecursiveLock::lock() {
  const uint32_t self = CurrentThreadId();
  if (m_owner.load(std::memory_order_relaxed) == self) {
    ++m_depth;
    return;
  }
  m_mutex.lock();
  TakeOwnership(self);
}

bool RecursiveLock::try_lock() {
  const uint32_t self = CurrentThreadId();
  if (m_owner.load(std::memory_order_relaxed) == self) {
    ++m_depth;
    return true;
  }
  if (!m_mutex.try_lock()) return false;
  TakeOwnership(self);
  return true;
}

void RecursiveLock::unlock() {
  if (m_owner.load(std::memory_order_relaxed) != CurrentThreadId()) return;
  if (--m_depth > 0) return;
  m_owner.store(0, std::memory_order_relaxed);
  --tl_locksHeld;
  m_mutex.unlock();
}

bool RecursiveLock::HeldByCurrentThread() const { return m_owner.load(std::memory_order_relaxed) == CurrentThreadId(); }

int RecursiveLock::DepthForCurrentThread() const { return HeldByCurrentThread() ? m_depth : 0; }

}  // namespace plat
