#pragma once

// Advisory locks (flock) on an open file description: exclusive for a
// change, shared for a reader. A flock
// belongs to the open file description, not to the process, so two windows
// of one program that each opened the file exclude each other as two
// programs do; fcntl's record locks would not.

#include <chrono>

namespace durable {

// How long a change waits for a lock that another holds before it gives up.
std::chrono::milliseconds lockWait();
void setLockWait(std::chrono::milliseconds wait);  // tests shorten it

// Takes an exclusive lock on fd, waiting until deadline at the latest.
// Returns 0, EWOULDBLOCK when another still held it at the deadline, or the
// errno of a failing call. The lock goes with the last descriptor of the
// open file description.
int lockExclusive(int fd, std::chrono::steady_clock::time_point deadline);

// Takes an exclusive lock on fd only if nobody holds one: 0 or an errno.
int tryLockExclusive(int fd);

// The same for a shared lock, which readers hold together while no one
// holds the exclusive one.
int lockShared(int fd, std::chrono::steady_clock::time_point deadline);
int tryLockShared(int fd);

}  // namespace durable
