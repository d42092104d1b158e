#pragma once
// Calls that other threads hand to the main thread (the thread that runs
// main()): message boxes and anything else that must run where the window
// lives. The main thread runs them whenever it services them: in the
// application's message loop and while TThread::WaitFor() waits.

#include <functional>

/// True on the thread that runs main().
bool IsMainThread();

/// On the main thread, runs call at once. On any other thread, queues it,
/// wakes the main thread and blocks until the main thread has run it; an
/// exception the call raises is raised again here.
void SendToMainThread(std::function<void()> call);

/// Main thread only: runs every call queued so far. Returns whether it ran any.
bool ServiceMainThreadCalls();

/// Main thread only: blocks until done() holds, running sent calls (and the
/// wait helper) while it waits. Whatever makes done() true must call
/// WakeMainThread() afterwards.
void WaitOnMainThread(const std::function<bool()>& done);

/// Main thread only: what WaitOnMainThread() also runs while it waits, for
/// what a sent call may have left for the user to answer (a modeless box
/// that the waited-for thread waits on). It returns whether it waited for
/// anything. An empty function removes it.
void SetMainThreadWaitHelper(std::function<bool()> helper);

/// Ends one pass of WaitOnMainThread()'s sleep so it looks at done() again,
/// and wakes the application's message loop. Safe from any thread.
void WakeMainThread();
