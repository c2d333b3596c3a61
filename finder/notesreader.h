#pragma once

#include "error.h"

#include <QString>

#include <cstddef>

namespace finder {

// The notes file opened for one search: plain reads at offsets into the
// searcher's own buffer, never a mapping, since a mapped file that another
// program shortens kills the reader with SIGBUS. Reads may come from several
// threads at once.
class NotesReader {
 public:
  // Opens without waiting (a FIFO would block an open for reading) and
  // refuses anything but a regular file.
  [[nodiscard]] static durable::Result<NotesReader> open(const QString& path);

  NotesReader(NotesReader&& other) noexcept;
  NotesReader& operator=(NotesReader&& other) noexcept;
  NotesReader(const NotesReader&) = delete;
  NotesReader& operator=(const NotesReader&) = delete;
  ~NotesReader();

  const QString& path() const { return m_path; }
  // The records of the file as it was at opening, a shorter last piece
  // counted as a record.
  int records() const { return m_records; }

  // Reads size bytes at offset into buffer. Whatever lies beyond the end of
  // the file, a shorter last piece's missing bytes or records cut off since
  // opening, reads as zero bytes.
  [[nodiscard]] durable::Status readAt(qint64 offset, char* buffer, std::size_t size) const;

  durable::Error error(const QString& reason) const;

 private:
  NotesReader(int fd, QString path, int records);

  int m_fd = -1;
  QString m_path;
  int m_records = 0;
};

// A page-aligned buffer of whole records: the kernel copies into an
// unaligned buffer several times more slowly.
class RecordBuffer {
 public:
  explicit RecordBuffer(int records);
  RecordBuffer(const RecordBuffer&) = delete;
  RecordBuffer& operator=(const RecordBuffer&) = delete;
  ~RecordBuffer();

  char* data() const { return m_data; }
  int records() const { return m_records; }

 private:
  char* m_data = nullptr;
  int m_records = 0;
};

}  // namespace finder
