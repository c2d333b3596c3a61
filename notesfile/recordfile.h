#pragma once

#include "outcome.h"
#include "noterec.h"

#include <QString>

#include <sys/stat.h>

#include <chrono>

namespace notesfile {

// An open notes file. Every failure comes back as an Error naming the
// operation the caller gave, the path and the system's reason.
class RecordFile {
 public:
  enum class Access {
    Read,               // an existing file read-only; a missing one is created empty
    ReadWriteCreate,    // read and write; a missing file is created empty
    ReadExisting,       // an existing file read-only; a missing one is an error (ENOENT)
    ReadWriteExisting,  // read and write; a missing one is an error (ENOENT)
  };

  // Opens the file as it is, taking no lock.
  static Result<RecordFile> open(const QString& path, Access access, const QString& operation);

  // Opens the file for reading (Access::Read) with a shared lock on it, so
  // that no change of this program's writes it until this one is closed: a
  // reader never sees a record half written. A change under way is waited
  // for as wait says; a journal that a change which did not finish left
  // beside the file is rolled back first, under the exclusive lock, so the
  // file is read as it was before that change.
  static Result<RecordFile> openForReading(const QString& path, const QString& operation, Wait wait);

  // Opens the file as open() does, for a change: with an exclusive lock on
  // it, so that no other window or program changes it until this one is
  // closed. A file that another program put in the path's place while we
  // waited is opened again, so the lock is always on the file the path
  // names. info() is what the file is under the lock. A lock not had within
  // durable::lockWait() is an Error of Kind::Busy. A journal left beside the
  // file by a change that did not finish is rolled back first.
  static Result<RecordFile> openForChange(const QString& path, Access access, const QString& operation);

  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  const QString& path() const { return m_path; }
  const QString& operation() const { return m_operation; }
  // The file the path names once links are followed: its journal and
  // scratch files lie beside it.
  const QString& target() const { return m_target; }
  int descriptor() const { return m_fd; }
  Error error(const QString& reason) const;  // an Error for this file from a reason
  Error systemError() const;                 // an Error for this file from errno

  // What the system told of the file when it was opened: its size, mode,
  // owner, device and inode.
  const struct ::stat& info() const { return m_info; }
  qint64 sizeAtOpen() const { return static_cast<qint64>(m_info.st_size); }
  // Reads the size again, after a change of this file's.
  Result<qint64> currentSize();

  // Reads up to size bytes at offset, fewer only at the end of the file.
  Result<qint64> readAt(qint64 offset, char* buffer, qint64 size) const;
  Status writeAt(qint64 offset, const char* bytes, qint64 size);
  Status truncate(qint64 size);
  Status syncData();
  Status close();

 private:
  RecordFile(int fd, QString path, QString operation);
  static Result<RecordFile> openForChange(const QString& path, Access access, const QString& operation,
                                          std::chrono::steady_clock::time_point deadline);
  // Whether the path still names the file open here; errno on failure.
  Result<bool> stillNamed();
  Status rollBackLeftover();
  Error busy(bool reading) const;

  int m_fd = -1;
  bool m_writable = false;
  struct ::stat m_info {};
  QString m_path;
  QString m_target;
  QString m_operation;
};

// Writes the record's 10052 bytes at the 1-based position: after the last
// record it appends, at an existing position it replaces, further out the
// skipped positions are left as zero bytes.
Status writenote(RecordFile& file, int position, const noterec& rec);

// The byte offset at which record `position` (1-based) starts.
qint64 recordOffset(qint64 position);

}  // namespace notesfile
