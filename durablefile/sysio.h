#pragma once

// Every system call a file change makes goes through these wrappers, so the
// tests can make any one of them fail, or stop the process there, and check
// that nothing is lost. Without a fault hook they are the plain calls.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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
  Clone,
  CopyRange,
  Link,
  FreeSpace,
  Seek,
  MakeFolder,
};

// Decides the outcome of each call before it runs: 0 lets it run, any other
// value makes it fail with that errno. Tests only.
using FaultHook = std::function<int(Call)>;
void setFaultHook(FaultHook hook);

// Told of each call before the fault hook decides it, with the descriptor the
// call works on (the file's, or the folder's for the *At calls and
// fsyncDir; -1 for a call by path). Tests only: it lets a test follow what
// reached the disk, e.g. to build the image a power cut would leave.
using CallWatcher = std::function<void(Call, int fd)>;
void setCallWatcher(CallWatcher watcher);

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
// Makes target share source's blocks (ioctl FICLONE), where the file system
// can: btrfs and XFS. Elsewhere it fails, with EOPNOTSUPP, EXDEV or EINVAL.
int cloneFile(int target, int source);
// copy_file_range(2) of size bytes from source at offset to target at the
// same offset, copied inside the kernel; the bytes copied, fewer only at
// the end of source.
ssize_t copyRange(int source, int target, off_t offset, size_t size);
// A new file without a name in folder (O_TMPFILE), so that a process that
// dies before it is complete leaves nothing behind; linkUnnamed gives it
// its name once it is. -1 with EOPNOTSUPP or EISDIR where the file system
// has no such files.
int openUnnamed(const char* folder, mode_t mode);
// Gives the file of fd (made by openUnnamed) the name path; EEXIST when
// something has it already.
int linkUnnamed(int fd, const char* path);
// statvfs(path).
int freeSpace(const char* path, struct ::statvfs* info);
// lseek(fd, from, SEEK_DATA or SEEK_HOLE): where the next data or hole of a
// sparse file begins.
off_t seek(int fd, off_t from, int whence);

// The same calls on a name in a folder open as folder, so that only the
// name has to fit NAME_MAX: a path near PATH_MAX still has room for the
// names of scratch files beside it. statAt does not follow a link.
int openAt(int folder, const char* name, int flags, mode_t mode = 0);
int makeScratchAt(int folder, char* nameTemplate);
int statAt(int folder, const char* name, struct ::stat* info);
int renameAt(int folder, const char* from, const char* to);
int unlinkAt(int folder, const char* name);
int mkdir(const char* path, mode_t mode);

}  // namespace durable::sysio
