#pragma once

#include "error.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// A copy of the whole notes file as it was before the day's first change,
// kept in the user's state folder (<state>/copies/<key of the notes file>/
// yyyy-MM-dd.jtf, mode 0600): the copies of the last 7 days, 4 weeks and 3
// months that have one (rotation.h).
//
// Where the state folder's file system clones files (btrfs, XFS), the copy
// is a clone, made under the notes file's lock in a moment; elsewhere it is
// copied on a thread of its own while the change goes ahead (copyjob.h says
// how it stays the file as it was). Either way the copy is only named once
// it is whole and on disk. A copy that cannot be made never stops the
// change: beforeChange() gives the reason, or copyFailed() tells it later.
//
// observe() has every change this process makes of a notes file (through
// notesfile's change observers, under the file's lock) make the day's copy
// first.
namespace history {

class CopyJob;

struct EarlierCopy {
  QString path;
  QDate date;
  qint64 size = 0;
};

class DailyCopies : public QObject {
  Q_OBJECT

 public:
  static DailyCopies& instance();
  ~DailyCopies() override;

  // Where a notes file's copies are kept; nothing without a state folder.
  static std::optional<QString> folderFor(const QString& notesFile);
  // Its copies, newest first.
  static QList<EarlierCopy> list(const QString& notesFile);

  // Before a change of notesFile that writes its bytes from offset on
  // (length bytes, or to its end when length is -1; an add gives the file's
  // size), on the thread that makes the change: makes today's copy of the
  // file first, when there is none yet, and returns once the change may go
  // ahead. Left out, and said so, where the copy would leave less than
  // minimumFreePercent of the disk free. Every call is followed by
  // afterChange() once the change is done or refused.
  [[nodiscard]] durable::Status beforeChange(const QString& notesFile, qint64 offset, qint64 length,
                                             int minimumFreePercent);
  // The same from inside a change that holds the file's exclusive lock on
  // lockedFile (a descriptor of it, which the copy neither closes nor lets
  // go of), about to write over the ranges given as (offset, length): the
  // copy is of the file as it is now.
  [[nodiscard]] durable::Status beforeChange(const QString& notesFile, int lockedFile,
                                             const std::vector<std::pair<qint64, qint64>>& overwritten,
                                             int minimumFreePercent);
  void afterChange(const QString& notesFile);

  // Makes the day's copy before every change of notesFile that this process
  // makes, until the handle given back is dropped. A copy that cannot be
  // made is told by copyFailed(), from the thread that made the change or
  // the copy.
  [[nodiscard]] static std::shared_ptr<void> observe(const QString& notesFile, int minimumFreePercent);

  // Waits until the copies under way are named or have failed.
  void waitForCopies();
  // Forgets which files have had their copy today (tests that move the
  // clock back).
  void forgetForTests();

 signals:
  // Told from the thread that made the copy (or the change, for a copy
  // that could not begin).
  void copyMade(const QString& notesFile, const QString& copy);
  void copyFailed(const QString& notesFile, const QString& message);

 private:
  DailyCopies();
  std::optional<QString> cachedFolder(const QString& notesFile);
  // Makes today's copy when it is due, then has every copy under way keep
  // what the change overwrites.
  durable::Status before(const QString& notesFile, int lockedFile,
                         const std::vector<std::pair<qint64, qint64>>& overwritten, int minimumFreePercent);
  durable::Status start(const QString& notesFile, const QString& folder, const QDate& today, int minimumFreePercent,
                        int lockedFile);
  void ended(const QString& notesFile, const QString& folder, const QDate& day, const QString& copy,
             const durable::Status& outcome);
  void reap();

  std::mutex m_mutex;
  std::condition_variable m_idle;
  std::map<QString, QString> m_folders;                     // notes file -> its copies' folder
  using Jobs = std::vector<std::shared_ptr<CopyJob>>;
  // By folder: the copies under way (one a day at most; one that runs past
  // midnight goes on beside the next day's), those a change is between
  // beforeChange and afterChange of, and the day a copy was made or failed.
  std::map<QString, std::map<QDate, std::shared_ptr<CopyJob>>> m_running;
  std::map<QString, Jobs> m_protected;
  std::map<QString, QDate> m_settled;
  Jobs m_ended;  // to be joined off their own threads
};

// Removes the copies in folder that the rotation no longer keeps, and the
// scratch files of copies that were cut short. Best effort.
void rotateCopies(const QString& folder);

}  // namespace history
