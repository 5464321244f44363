#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/export.h"

namespace plat {

// Re-entrant lock: the owning thread may lock it again and must unlock it as often. Usable with
// std::lock_guard and std::unique_lock. While a thread holds any RecursiveLock, the layer never
// parks it at a safe point (see thread.h), so a suspended thread cannot freeze others on its lock.
class PLAT_API RecursiveLock {
 public:
#if defined(_WIN32)
  RecursiveLock();
  ~RecursiveLock();
#else
  RecursiveLock() = default;
#endif
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;

  void lock();
  bool try_lock();
  // An unlock by a thread that does not hold the lock is ignored.
  void unlock();

  bool HeldByCurrentThread() const;
  // Nesting depth of the current thread's hold (0 when it does not hold the lock).
  int DepthForCurrentThread() const;

 private:
  void TakeOwnership(uint32_t self);

#if defined(_WIN32)
  // A CRITICAL_SECTION, kept opaque so that this header does not bring in <windows.h>.
  alignas(void*) unsigned char m_section[40];
#else
  std::mutex m_mutex;
#endif
  std::atomic<uint32_t> m_owner{0};  // CurrentThreadId() of the holder, 0 when free
  int m_depth = 0;                   // touched only by the holder
};

// Number of RecursiveLocks the calling thread holds (counting each lock once).
PLAT_API int LocksHeldByCurrentThread();

}  // namespace plat
