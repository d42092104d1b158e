#pragma once
// Writes to a pipe that wait for its reader, and their cancelling from
// another thread: the file layer's non-blocking handles wait in poll(2)
// for room or for their cancel event (an eventfd per handle).

/// Gives fd, opened non-blocking, a cancel event. 0 or an errno.
int RegisterCancellable(int fd);
/// Releases fd's cancel event, if it has one. Before fd is closed.
void UnregisterCancellable(int fd);
/// Ends fd's waits, this one and every later one. False when fd has no
/// cancel event. Safe from any thread while fd is open.
bool CancelWaits(int fd);
/// Blocks until fd can take bytes or has failed (0: write again), or until
/// its waits are cancelled (ECANCELED); another errno when poll(2) fails.
int WaitWritable(int fd);
