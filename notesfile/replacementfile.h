#pragma once

#include "error.h"

#include <QString>

#include <sys/types.h>

namespace notesfile {

// New contents for a file, written beside it and put in its place by a single
// rename, so the file always holds either its old or its new contents whole.
//
// The scratch file is created new under a unique name in the target's own
// folder (so the rename never crosses file systems) and is removed again by
// every failure. A target reached through symbolic links is resolved first:
// the file they point to is replaced and the links stay.
class ReplacementFile {
 public:
  // mode, owner and group are given to the new file; owner and group only
  // where the system allows it.
  static Result<ReplacementFile> create(const QString& target, const QString& operation,
                                        mode_t mode, uid_t owner, gid_t group);

  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();  // removes the scratch file unless committed

  Status append(const char* bytes, qint64 size);

  // Flushes the new contents to disk, renames them over the target and
  // flushes the folder, so the change outlives a power cut.
  Status commit();

 private:
  ReplacementFile(int fd, QString scratch, QString target, QString shownPath, QString operation);
  Error failure(int error) const;
  void discard();

  int m_fd = -1;
  qint64 m_written = 0;
  QString m_scratch;
  QString m_target;     // the resolved file that is replaced
  QString m_shownPath;  // the path as the caller named it, for messages
  QString m_operation;
};

// The file a path finally names once symbolic links are followed; the path
// itself where it names nothing yet.
QString resolvedTarget(const QString& path);

}  // namespace notesfile
