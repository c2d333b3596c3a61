#pragma once

// Every system call the notes file makes goes through these wrappers, so the
// tests can make any one of them fail, or stop the process there, and check
// that no note is lost. Without a fault hook they are the plain calls.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>

namespace notesfile::sysio {

enum class Call {
  Open,
  MakeScratch,
  Stat,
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
};

// Decides the outcome of each call before it runs: 0 lets it run, any other
// value makes it fail with that errno. Tests only.
using FaultHook = std::function<int(Call)>;
void setFaultHook(FaultHook hook);

int open(const char* path, int flags, mode_t mode = 0);
int makeScratch(char* pathTemplate);  // mkostemp(O_CLOEXEC)
int fstat(int fd, struct ::stat* info);
ssize_t pread(int fd, void* buffer, size_t size, off_t offset);
ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset);
void* mapReadOnly(int fd, size_t size);  // nullptr on failure
void unmap(void* address, size_t size);
int ftruncate(int fd, off_t size);
int fdatasync(int fd);
int fsyncDir(int fd);
int fchmod(int fd, mode_t mode);
int fchown(int fd, uid_t owner, gid_t group);
int close(int fd);
int rename(const char* from, const char* to);
int unlink(const char* path);

}  // namespace notesfile::sysio
