#include "platform/os/time_slice.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace {

/// The calling thread's time slice as the kernel reports it (its
/// struct sched_attr's sched_runtime).
std::uint64_t ThreadTimeSlice() {
  struct {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime;
    std::uint64_t deadline;
    std::uint64_t period;
  } attributes{};
  if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0) return 0;
  return attributes.runtime;
}

int ThreadNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

TEST(TimeSlice, a_thread_asks_for_short_slices_and_back_keeping_its_nice_value) {
  // On a thread of its own: a raised nice value cannot be taken back.
  std::thread([] {
    ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5), 0);
    ASSERT_TRUE(SetThreadTimeSlice(std::chrono::microseconds(300)));
    EXPECT_EQ(ThreadNice(), 5);
    const std::uint64_t shortSlice = ThreadTimeSlice();
    ASSERT_TRUE(SetThreadTimeSlice(std::chrono::nanoseconds::zero()));
    EXPECT_EQ(ThreadNice(), 5);
    if (shortSlice == 0) GTEST_SKIP() << "this kernel keeps no slice of a thread's own";
    EXPECT_EQ(shortSlice, 300000u);
    EXPECT_NE(ThreadTimeSlice(), 300000u) << "the kernel's own length again";
  }).join();
}

}  // namespace
