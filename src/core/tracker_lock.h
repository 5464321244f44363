#pragma once
// Scoped hold of the tracker's one re-entrant lock (m_cs). An object made by the light constructor
// has no lock until Create; the guard then does nothing.

namespace kav {

class TrackerLock {
 public:
  explicit TrackerLock(void* cs);
  ~TrackerLock();
  TrackerLock(const TrackerLock&) = delete;
  TrackerLock& operator=(const TrackerLock&) = delete;

 private:
  void* m_lock;
};

}  // namespace kav
