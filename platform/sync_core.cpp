#include "sync_core.h"

#include <thread>

namespace plat::detail {

namespace {

thread_local ThreadControl* tl_control = nullptr;
thread_local std::condition_variable tl_waitCv;

}  // namespace

std::mutex& SyncMutex() {
  // Never destroyed: threads that outlive main may still take it during exit.
  static auto* mutex = new std::mutex;
  return *mutex;
}

void WaitList::Add(WaitNode* node) {
  node->prev = nullptr;
  node->next = m_head;
  if (m_head != nullptr) m_head->prev = node;
  m_head = node;
}

void WaitList::Remove(WaitNode* node) {
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else {
    m_head = node->next;
  }
  if (node->next != nullptr) node->next->prev = node->prev;
  node->prev = nullptr;
  node->next = nullptr;
}

void WaitList::NotifyAll() const {
  for (const WaitNode* node = m_head; node != nullptr; node = node->next) node->cv->notify_one();
}

ThreadControl* CurrentThreadControl() { return tl_control; }

std::condition_variable& CurrentWaitCv() { return tl_control != nullptr ? tl_control->selfCv : tl_waitCv; }

void BindCurrentThread(ThreadControl* control) { tl_control = control; }

uintptr_t NextHandleId() {
  // Starts well away from 0 so that a handle never looks like null or a small integer.
  static uintptr_t next = 0x10000;
  return next++;  // under SyncMutex()
}

void ParkLocked(ThreadControl* self, std::unique_lock<std::mutex>& lock) {
  while (self->suspendCount > 0 && !self->terminateRequested.load()) {
    // Marked on every round: a resume clears the mark at once, and a new suspension may follow
    // before this thread has woken.
    if (!self->parked) {
      self->parked = true;
      self->watchers.NotifyAll();
    }
    self->selfCv.wait(lock);
  }
  self->parked = false;
}

void SleepUntil(std::chrono::steady_clock::time_point deadline) {
  ThreadControl* self = CurrentThreadControl();
  if (self == nullptr) {
    std::this_thread::sleep_until(deadline);
    return;
  }
  std::unique_lock<std::mutex> lock(SyncMutex());
  while (!self->terminateRequested.load() && std::chrono::steady_clock::now() < deadline) {
    self->selfCv.wait_until(lock, deadline);
  }
}

}  // namespace plat::detail
