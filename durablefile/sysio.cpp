#include "sysio.h"

#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QRandomGenerator>

namespace durable::sysio {
namespace {

FaultHook& hook() {
  static FaultHook installed;
  return installed;
}

// True when the hook wants this call to fail; errno is then set.
bool injected(Call call) {
  if (!hook())
    return false;
  if (const int error = hook()(call)) {
    errno = error;
    return true;
  }
  return false;
}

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

int open(const char* path, int flags, mode_t mode) {
  if (injected(Call::Open))
    return -1;
  return retryOnInterrupt([&] { return ::open(path, flags | O_CLOEXEC, mode); });
}

int makeScratch(char* pathTemplate) {
  if (injected(Call::MakeScratch))
    return -1;
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::size_t length = std::strlen(pathTemplate);
  if (length < 6 || std::strcmp(pathTemplate + length - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = length - 6; i < length; ++i)
      pathTemplate[i] = kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters - 1))];
    const int fd = retryOnInterrupt([&] { return ::open(pathTemplate, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

int fstat(int fd, struct ::stat* info) {
  if (injected(Call::Stat))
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
  if (injected(Call::Read))
    return -1;
  return retryOnInterrupt([&] { return ::pread(fd, buffer, size, offset); });
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  if (injected(Call::Write))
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
  if (injected(Call::Map))
    return nullptr;
  void* address = ::mmap(place, size, PROT_READ, MAP_SHARED | MAP_FIXED, fd, offset);
  return address == MAP_FAILED ? nullptr : address;
}

void unmap(void* address, size_t size) { ::munmap(address, size); }

int ftruncate(int fd, off_t size) {
  if (injected(Call::Truncate))
    return -1;
  return retryOnInterrupt([&] { return ::ftruncate(fd, size); });
}

int fdatasync(int fd) {
  if (injected(Call::SyncData))
    return -1;
  return retryOnInterrupt([&] { return ::fdatasync(fd); });
}

int fsyncDir(int fd) {
  if (injected(Call::SyncDir))
    return -1;
  return retryOnInterrupt([&] { return ::fsync(fd); });
}

int syncFileSystem(int fd) {
  if (injected(Call::SyncData))
    return -1;
  return retryOnInterrupt([&] { return ::syncfs(fd); });
}

int fchmod(int fd, mode_t mode) {
  if (injected(Call::Chmod))
    return -1;
  return ::fchmod(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
  if (injected(Call::Chown))
    return -1;
  return ::fchown(fd, owner, group);
}

int close(int fd) {
  if (injected(Call::Close)) {
    ::close(fd);  // the descriptor is gone either way, as with a real failure
    return -1;
  }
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
  if (injected(Call::Lock))
    return -1;
  return retryOnInterrupt([&] { return ::flock(fd, operation); });
}

}  // namespace durable::sysio
