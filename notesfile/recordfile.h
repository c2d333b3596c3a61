#pragma once

#include "outcome.h"
#include "noterec.h"

#include <QString>

#include <sys/stat.h>

namespace notesfile {

// An open notes file. Every failure comes back as an Error naming the
// operation the caller gave, the path and the system's reason.
class RecordFile {
 public:
  enum class Access {
    Read,             // an existing file read-only; a missing one is created empty
    ReadWriteCreate,  // read and write; a missing file is created empty
    ReadExisting,     // an existing file read-only; a missing one is an error (ENOENT)
  };

  static Result<RecordFile> open(const QString& path, Access access, const QString& operation);

  // Opens the file as open() does, for a change: with an exclusive lock on
  // it, so that no other window or program changes it until this one is
  // closed. A file that another program put in the path's place while we
  // waited is opened again, so the lock is always on the file the path
  // names. info() is what the file is under the lock. A lock not had within
  // durable::lockWait() is an Error of Kind::Busy.
  static Result<RecordFile> openForChange(const QString& path, Access access, const QString& operation);

  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  const QString& path() const { return m_path; }
  int descriptor() const { return m_fd; }
  Error error(const QString& reason) const;  // an Error for this file from a reason
  Error systemError() const;                 // an Error for this file from errno

  // What the system told of the file when it was opened: its size, mode,
  // owner, device and inode.
  const struct ::stat& info() const { return m_info; }
  qint64 sizeAtOpen() const { return static_cast<qint64>(m_info.st_size); }

  // Reads up to size bytes at offset, fewer only at the end of the file.
  Result<qint64> readAt(qint64 offset, char* buffer, qint64 size) const;
  Status writeAt(qint64 offset, const char* bytes, qint64 size);
  Status truncate(qint64 size);
  Status syncData();
  Status close();

 private:
  RecordFile(int fd, QString path, QString operation);
  Error busy() const;

  int m_fd = -1;
  struct ::stat m_info {};
  QString m_path;
  QString m_operation;
};

// Writes the record's 10052 bytes at the 1-based position: after the last
// record it appends, at an existing position it replaces, further out the
// skipped positions are left as zero bytes.
Status writenote(RecordFile& file, int position, const noterec& rec);

// The byte offset at which record `position` (1-based) starts.
qint64 recordOffset(int position);

}  // namespace notesfile
