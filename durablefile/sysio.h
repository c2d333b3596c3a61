#pragma once

// Every system call a file change makes goes through these wrappers, so the
// tests can make any one of them fail, or stop the process there, and check
// that nothing is lost. Without a fault hook they are the plain calls.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>

namespace durable::sysio {

enum class Call {
  Open,
  MakeScratch,
  Stat,
  Access,
  Read,
  Write,
  Map,
  Truncate,
  SyncData,
  SyncDir,
  Chmod,
  Chown,
  Close,
  Rename,
  Unlink,
  Lock,
};

// Decides the outcome of each call before it runs: 0 lets it run, any other
// value makes it fail with that errno. Tests only.
using FaultHook = std::function<int(Call)>;
void setFaultHook(FaultHook hook);

int open(const char* path, int flags, mode_t mode = 0);
// Creates a new file from a name ending in XXXXXX, replaced by a random
// part, with O_EXCL and mode 0666 less the umask, as a file made by open()
// would get (mkostemp gives 0600 whatever the umask).
int makeScratch(char* pathTemplate);
int fstat(int fd, struct ::stat* info);
int stat(const char* path, struct ::stat* info);
int accessWritable(const char* path);  // faccessat(W_OK, AT_EACCESS)
ssize_t pread(int fd, void* buffer, size_t size, off_t offset);
ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset);
// An address range of size bytes that nothing is mapped into, for mappings
// placed with mapReadOnlyAt; nullptr on failure.
void* reserveAddresses(size_t size);
// Maps size bytes of the file from offset (a multiple of the page size)
// read-only at place, in place of whatever was mapped there; nullptr on failure.
void* mapReadOnlyAt(void* place, size_t size, int fd, off_t offset);
void unmap(void* address, size_t size);
int ftruncate(int fd, off_t size);
int fdatasync(int fd);
int fsyncDir(int fd);
// syncfs(fd): everything written to the file system fd lies on, flushed at
// once (faults as SyncData).
int syncFileSystem(int fd);
int fchmod(int fd, mode_t mode);
int fchown(int fd, uid_t owner, gid_t group);
int close(int fd);
int rename(const char* from, const char* to);
int unlink(const char* path);
// flock(fd, operation), e.g. LOCK_EX | LOCK_NB.
int lock(int fd, int operation);

}  // namespace durable::sysio
