#pragma once

#include <QtGlobal>

#include <cstddef>

namespace finder {

// Where one thread maps the parts of the notes file it reads, each in place
// of the last, so that a search never holds more of the file than one
// window. Its start is a 2 MiB boundary, so that a file the system caches in
// 2 MiB pages is mapped a page at a time.
class WindowPlace {
 public:
  explicit WindowPlace(std::size_t size);
  WindowPlace(const WindowPlace&) = delete;
  WindowPlace& operator=(const WindowPlace&) = delete;
  ~WindowPlace();

  bool ok() const { return m_base != nullptr; }

  // Maps size bytes (at most the place's size) of the file from offset, a
  // multiple of the page size, read-only; nullptr with errno set on failure.
  const char* map(int fd, qint64 offset, std::size_t size);

 private:
  char* m_base = nullptr;
  std::size_t m_reserved = 0;
};

}  // namespace finder
