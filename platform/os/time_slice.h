#pragma once
// How long the kernel lets a thread run before another may take its turn.

#include <chrono>

/// Asks the kernel to run the calling thread in time slices of `slice`
/// (zero: its own length again). A thread with short slices takes its
/// processor from a busier one as soon as it wakes; kernels before 6.12
/// keep their own length whatever is asked. False when the kernel refuses:
/// the thread then runs as before.
bool SetThreadTimeSlice(std::chrono::nanoseconds slice);
