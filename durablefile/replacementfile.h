#pragma once

#include "besidefile.h"
#include "error.h"

#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>

namespace durable {

// New contents for a file, written beside it and put in its place by a single
// rename, so the file always holds either its old or its new contents whole.
//
// The scratch file is created new under a unique name in the target's own
// folder (so the rename never crosses file systems), ".NAME.saving-XXXXXX",
// and is removed again by every failure. Its name always fits where the
// target's name fits: a long NAME is cut and ends in a hash of the whole
// name (see hiddenNameBeside), and the scratch file is reached from its
// folder, so a path near PATH_MAX has room for it too. A process killed part way leaves
// it behind; removeAbandoned() clears such leftovers, and tells them from
// the scratch files of live changes by the lock each change holds on its own
// until it is renamed into place. A target reached through symbolic links is
// resolved first: the file they point to is replaced and the links stay.
class ReplacementFile {
 public:
  // The permissions, owner and group a replacement takes over.
  struct Identity {
    mode_t mode;
    uid_t owner;
    gid_t group;
  };
  static Identity identityOf(const struct ::stat& info) { return {info.st_mode, info.st_uid, info.st_gid}; }

  // With keep, the new file gets those permissions, and the owner and group
  // where the system allows it; without, it is made as open() makes a new
  // file (0666 less the umask, the folder's group where it is setgid).
  static Result<ReplacementFile> create(const QString& target, const QString& operation,
                                        const std::optional<Identity>& keep);

  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();  // removes the scratch file unless committed

  Status append(const char* bytes, qint64 size);
  // Leaves size bytes unwritten after what was appended: a hole of zero
  // bytes, which takes no room on disk where the file system allows.
  void skip(qint64 size) { m_written += size; }

  // Flushes the new contents to disk, renames them over the target and
  // flushes the folder, so the change outlives a power cut. Once the rename
  // is done the change has happened: a failing flush of the folder after it
  // is a success with a warning.
  Status commit();
  // Renames the new contents over the target with no flush at all, for
  // files the program can make again from others (what it keeps of a notes
  // file to merge it later): after a power cut the target holds its old or
  // its new contents, or, on some file systems, nothing.
  Status commitWithoutFlush();

  // Removes the scratch files of target's naming beside it that no live
  // change holds locked: those of changes that were killed. Meant to run
  // while the caller holds the lock of the file target names at that
  // moment (so before a rename of its own replaces it), so that no other
  // change of target is between making its scratch file and locking it.
  // Files of any other name, and whatever is not a regular file, are never
  // touched. Best effort: what cannot be removed stays.
  static void removeAbandoned(const QString& target);
  // The same beside this file's target, leaving this scratch file alone.
  void removeAbandonedBeside() const;

 private:
  ReplacementFile(OpenFolder folder, int fd, QByteArray scratch, QString target, QString shownPath,
                  QString operation);
  Status completeLength();
  Status renameIntoPlace();
  Error failure(int error) const;
  Error unconfirmed(int error) const;
  void discard();
  static void removeAbandoned(const QString& target, const QByteArray& ownName);

  OpenFolder m_folder;  // the target's folder, where the scratch file is
  int m_fd = -1;
  qint64 m_written = 0;
  QByteArray m_scratch;  // its name in m_folder; empty once renamed
  QString m_target;      // the resolved file that is replaced
  QString m_shownPath;   // the path as the caller named it, for messages
  QString m_operation;
};

// The file a path finally names once symbolic links are followed; the path
// itself where it names nothing yet.
QString resolvedTarget(const QString& path);

}  // namespace durable
