/*
 * Tests plat::RecursiveLock. The owning thread may take it again and must unlock as often; other
 * threads can neither take it nor release it while it is held; and nested use still excludes them.
 * It also checks that plat::LocksHeldByCurrentThread counts a lock once, however deeply it is
 * held.
 */
#include "platform/lock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace plat_test {
namespace {

TEST(PlatLockTest, TheOwnerMayReenterAndMustUnlockAsOften) {
  plat::RecursiveLock lock;
  EXPECT_FALSE(lock.HeldByCurrentThread());
  const int heldBefore = plat::LocksHeldByCurrentThread();
  {
    std::lock_guard<plat::RecursiveLock> outer(lock);
    std::lock_guard<plat::RecursiveLock> inner(lock);
    // try_lock by the owner also nests, bringing the depth to three.
    EXPECT_TRUE(lock.try_lock());
    EXPECT_TRUE(lock.HeldByCurrentThread());
    EXPECT_EQ(lock.DepthForCurrentThread(), 3);
    EXPECT_EQ(plat::LocksHeldByCurrentThread(), heldBefore + 1);  // one lock, however deep
    // One unlock takes the depth from 3 to 2; the lock stays held until the depth reaches zero at
    // the end of the scope.
    lock.unlock();
    EXPECT_EQ(lock.DepthForCurrentThread(), 2);
    EXPECT_TRUE(lock.HeldByCurrentThread());
  }
  EXPECT_FALSE(lock.HeldByCurrentThread());
  EXPECT_EQ(lock.DepthForCurrentThread(), 0);
  EXPECT_EQ(plat::LocksHeldByCurrentThread(), heldBefore);
}

TEST(PlatLockTest, OtherThreadsNeitherHoldNorTakeNorReleaseIt) {
  plat::RecursiveLock lock;
  lock.lock();
  lock.lock();
  bool otherSawHeld = true;
  bool otherTook = true;
  std::thread other([&] {
    otherSawHeld = lock.HeldByCurrentThread();
    otherTook = lock.try_lock();
    lock.unlock();  // not the owner: ignored
  });
  other.join();
  EXPECT_FALSE(otherSawHeld);
  EXPECT_FALSE(otherTook);
  // The other thread's stray unlock left the owner's depth at 2.
  EXPECT_EQ(lock.DepthForCurrentThread(), 2);
  lock.unlock();
  lock.unlock();

  bool tookAfterRelease = false;
  // A try_lock from a new thread succeeds only if the two unlocks above brought the depth to zero.
  std::thread later([&] {
    tookAfterRelease = lock.try_lock();
    if (tookAfterRelease) lock.unlock();
  });
  later.join();
  EXPECT_TRUE(tookAfterRelease);
}

TEST(PlatLockTest, ExcludesOtherThreadsWhileNested) {
  plat::RecursiveLock lock;
  int counter = 0;  // plain: the lock is what protects it (ThreadSanitizer checks)
  std::vector<std::thread> workers;
  workers.reserve(4);
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        std::lock_guard<plat::RecursiveLock> outer(lock);
        std::lock_guard<plat::RecursiveLock> inner(lock);
        ++counter;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  // 4 workers times 5000 increments; any lost update would leave counter below 20000.
  EXPECT_EQ(counter, 20000);
}

}  // namespace
}  // namespace plat_test
