#include "platform/os/sync.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(Semaphore, keeps_every_release_beyond_twenty_four_bits) {
  // 16,777,215 is where a Windows semaphore of the writer's kind stops
  // counting; every release past it must still be there to take.
  TSemaphore semaphore;
  constexpr std::uint64_t kReleases = 0xFFFFFF + 2;
  semaphore.Release(0xFFFFFF);
  semaphore.Release();
  semaphore.Release();
  std::uint64_t taken = 0;
  while (semaphore.TryWait()) ++taken;
  EXPECT_EQ(taken, kReleases);
}

TEST(Semaphore, each_release_lets_one_wait_through) {
  TSemaphore semaphore;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) waiters.emplace_back([&] { semaphore.Wait(); });
  semaphore.Release(3);
  semaphore.Release();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_FALSE(semaphore.TryWait());
}

TEST(Semaphore, releases_before_the_wait_are_not_lost) {
  TSemaphore semaphore(1);
  semaphore.Release();
  std::thread waiter([&] {
    semaphore.Wait();
    semaphore.Wait();
  });
  waiter.join();
  EXPECT_FALSE(semaphore.TryWait());
}

}  // namespace
