#include "platform/os/time_slice.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace {

/// The kernel's struct sched_attr, whose header clashes with the C library's.
struct TSchedAttributes {
  std::uint32_t size;
  std::uint32_t sched_policy;
  std::uint64_t sched_flags;
  std::int32_t sched_nice;
  std::uint32_t sched_priority;
  std::uint64_t sched_runtime;
  std::uint64_t sched_deadline;
  std::uint64_t sched_period;
};

}  // namespace

bool SetThreadTimeSlice(std::chrono::nanoseconds slice) {
  // Everything else stays as it is: the policy, and a nice value that only
  // a privileged thread could set back.
  TSchedAttributes attributes{};
  if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0) return false;
  attributes.sched_runtime = static_cast<std::uint64_t>(slice.count());
  return syscall(SYS_sched_setattr, 0, &attributes, 0) == 0;
}
