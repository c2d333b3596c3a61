/*
 * Passes each file call through one gate, injected(), which tells the watcher of it and then asks
 * the fault hook whether it should fail. If so, the wrapper returns -1 or nullptr and, close()
 * apart, the kernel is not asked. Otherwise the real call runs, in many wrappers through
 * retryOnInterrupt. The hook and watcher belong to the whole process and are read without a lock,
 * so set them while no other thread is inside these wrappers.
 */
#include "sysio.h"

#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QRandomGenerator>

namespace durable::sysio {
namespace {

// Never destroyed: a disk thread still finishing a job while the process exits may call them
// after static destruction has begun.
FaultHook& hook() {
  static auto* installed = new FaultHook;
  return *installed;
}

CallWatcher& watcher() {
  static auto* installed = new CallWatcher;
  return *installed;
}

// True when the hook wants this call to fail; errno is then set.
bool injected(Call call, int fd = -1) {
  if (watcher())
    watcher()(call, fd);
  if (!hook())
    return false;
  if (const int error = hook()(call)) {
    errno = error;
    return true;
  }
  return false;
}

// Repeats call while it fails with EINTR and hands back the first other result, so a short read or
// write count goes through unchanged. The call must report failure as -1.
template <typename F>
auto retryOnInterrupt(F call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

}  // namespace

void setFaultHook(FaultHook newHook) { hook() = std::move(newHook); }

void setCallWatcher(CallWatcher newWatcher) { watcher() = std::move(newWatcher); }

int open(const char* path, int flags, mode_t mode) {
  if (injected(Call::Open))
    return -1;
  // O_CLOEXEC is added whatever the caller passes, so a program started by this process does not
  // inherit the descriptor, nor a flock held through it.
  return retryOnInterrupt([&] { return ::open(path, flags | O_CLOEXEC, mode); });
}

namespace {

// Fills in the XXXXXX at the end of name and creates the file with O_EXCL,
// in folder (AT_FDCWD for a path), until a name is free.
int makeScratchIn(int folder, char* name) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::size_t length = std::strlen(name);
  // Checked before the loop, as the first attempt overwrites the X's. The length goes first: for a
  // shorter name the pointer would fall before the buffer.
  if (length < 6 || std::strcmp(name + length - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Each attempt draws all six letters afresh. sizeof kLetters is 63 with the closing NUL, so
    // bounded(62) gives 0 to 61 and the NUL is not picked.
    for (std::size_t i = length - 6; i < length; ++i)
      name[i] = kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters - 1))];
    const int fd =
        retryOnInterrupt([&] { return ::openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    // A taken name is the one failure worth another draw; a missing folder would fail the same way
    // again. After 100 taken names the caller gets -1 with errno still EEXIST.
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

}  // namespace

int makeScratch(char* pathTemplate) {
  if (injected(Call::MakeScratch))
    return -1;
  return makeScratchIn(AT_FDCWD, pathTemplate);
}

int makeScratchAt(int folder, char* nameTemplate) {
  if (injected(Call::MakeScratch, folder))
    return -1;
  return makeScratchIn(folder, nameTemplate);
}

int fstat(int fd, struct ::stat* info) {
  if (injected(Call::Stat, fd))
    return -1;
  return ::fstat(fd, info);
}

int stat(const char* path, struct ::stat* info) {
  if (injected(Call::Stat))
    return -1;
  return ::stat(path, info);
}

int accessWritable(const char* path) {
  if (injected(Call::Access))
    return -1;
  return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  if (injected(Call::Read, fd))
    return -1;
  return retryOnInterrupt([&] { return ::pread(fd, buffer, size, offset); });
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  if (injected(Call::Write, fd))
    return -1;
  return retryOnInterrupt([&] { return ::pwrite(fd, buffer, size, offset); });
}

void* reserveAddresses(size_t size) {
  if (injected(Call::Map))
    return nullptr;
  void* address = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return address == MAP_FAILED ? nullptr : address;
}

void* mapReadOnlyAt(void* place, size_t size, int fd, off_t offset) {
  if (injected(Call::Map, fd))
    return nullptr;
  // MAP_FIXED replaces what is at place without asking, so place has to lie page-aligned inside a
  // range from reserveAddresses, with size bytes left in it.
  void* address = ::mmap(place, size, PROT_READ, MAP_SHARED | MAP_FIXED, fd, offset);
  return address == MAP_FAILED ? nullptr : address;
}

void unmap(void* address, size_t size) { ::munmap(address, size); }

int ftruncate(int fd, off_t size) {
  if (injected(Call::Truncate, fd))
    return -1;
  return retryOnInterrupt([&] { return ::ftruncate(fd, size); });
}

int fdatasync(int fd) {
  if (injected(Call::SyncData, fd))
    return -1;
  return retryOnInterrupt([&] { return ::fdatasync(fd); });
}

int fsyncDir(int fd) {
  if (injected(Call::SyncDir, fd))
    return -1;
  return retryOnInterrupt([&] { return ::fsync(fd); });
}

int syncFileSystem(int fd) {
  // The watcher is given no descriptor, which tells this flush of a whole file system from
  // fdatasync's flush of one file.
  if (injected(Call::SyncData))
    return -1;
  return retryOnInterrupt([&] { return ::syncfs(fd); });
}

int fchmod(int fd, mode_t mode) {
  if (injected(Call::Chmod, fd))
    return -1;
  return ::fchmod(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
  if (injected(Call::Chown, fd))
    return -1;
  return ::fchown(fd, owner, group);
}

int close(int fd) {
  if (injected(Call::Close, fd)) {
    ::close(fd);  // the descriptor is gone either way, as with a real failure
    return -1;
  }
  // Not repeated on EINTR: Linux has released the number by then, and a second close could hit a
  // file another thread has just opened.
  return ::close(fd);
}

int rename(const char* from, const char* to) {
  if (injected(Call::Rename))
    return -1;
  return ::rename(from, to);
}

int unlink(const char* path) {
  if (injected(Call::Unlink))
    return -1;
  return ::unlink(path);
}

int lock(int fd, int operation) {
  if (injected(Call::Lock, fd))
    return -1;
  return retryOnInterrupt([&] { return ::flock(fd, operation); });
}

int cloneFile(int target, int source) {
  if (injected(Call::Clone, target))
    return -1;
  return retryOnInterrupt([&] { return ::ioctl(target, FICLONE, source); });
}

ssize_t copyRange(int source, int target, off_t offset, size_t size) {
  if (injected(Call::CopyRange, target))
    return -1;
  // The kernel moves these two on by what it copied and leaves the descriptors' own positions
  // alone. For 10000 bytes with 4096 copied first, the next round asks for 5904 at offset + 4096.
  loff_t from = offset;
  loff_t to = offset;
  ssize_t done = 0;
  while (static_cast<size_t>(done) < size) {
    const ssize_t got = retryOnInterrupt(
        [&] { return ::copy_file_range(source, &from, target, &to, size - static_cast<size_t>(done), 0); });
    if (got < 0)
      return -1;
    // Zero means source has ended; without the break the loop would not finish.
    if (got == 0)
      break;
    done += got;
  }
  return done;
}

int openUnnamed(const char* folder, mode_t mode) {
  if (injected(Call::Open))
    return -1;
  return retryOnInterrupt([&] { return ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, mode); });
}

int linkUnnamed(int fd, const char* path) {
  if (injected(Call::Link))
    return -1;
  // linkat with AT_EMPTY_PATH needs a capability; through /proc it needs none.
  char self[64];
  // The entry in /proc is a symbolic link, so AT_SYMLINK_FOLLOW is needed to reach the file
  // itself. The text takes at most 26 bytes: 14 for the prefix, 11 for an int and 1 for the NUL.
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW);
}

int freeSpace(const char* path, struct ::statvfs* info) {
  if (injected(Call::FreeSpace))
    return -1;
  return ::statvfs(path, info);
}

off_t seek(int fd, off_t from, int whence) {
  if (injected(Call::Seek, fd))
    return -1;
  return ::lseek(fd, from, whence);
}

int openAt(int folder, const char* name, int flags, mode_t mode) {
  if (injected(Call::Open, folder))
    return -1;
  return retryOnInterrupt([&] { return ::openat(folder, name, flags | O_CLOEXEC, mode); });
}

int statAt(int folder, const char* name, struct ::stat* info) {
  if (injected(Call::Stat, folder))
    return -1;
  return ::fstatat(folder, name, info, AT_SYMLINK_NOFOLLOW);
}

int renameAt(int folder, const char* from, const char* to) {
  if (injected(Call::Rename, folder))
    return -1;
  // Both names are looked up in the one folder, and an existing file called to is replaced in one
  // step.
  return ::renameat(folder, from, folder, to);
}

int unlinkAt(int folder, const char* name) {
  if (injected(Call::Unlink, folder))
    return -1;
  return ::unlinkat(folder, name, 0);
}

int mkdir(const char* path, mode_t mode) {
  if (injected(Call::MakeFolder))
    return -1;
  return ::mkdir(path, mode);
}

}  // namespace durable::sysio
