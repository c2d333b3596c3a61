#pragma once

#include "basestore.h"
#include "conflictcopies.h"
#include "keptchanges.h"
#include "notesfile.h"
#include "notesmodel.h"
#include "retention.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFileSystemWatcher;
class QTimer;

namespace merge {
struct MergePlan;
}

// One notebook: the notes file in use, its listed notes, the note on show and
// the editing mode. The main window shows this state and asks the notebook to
// change it; nothing of it is kept in the window's controls.
//
// Every change names the record it is about as it was listed and shown, so a
// change made by another window or program in the meantime is refused rather
// than applied to the wrong note. The notebook watches its file and tells when
// another program changed it.
//
// Listing and changing the file run on the disk queue (diskqueue.h), so the
// thread that owns the notebook never waits for the disk or for another
// program's lock. What a job found is applied on the notebook's own thread
// (the notes listed again, the file as it is now) before its future
// finishes. While a job is under way the notebook is busy(); a change asked
// for meanwhile is refused with nothing written (Kind::Busy), as it would
// be about notes that are being listed or changed.
//
// Nothing a delete or an update takes out is gone for good: the note is kept
// first among the kept notes of the file (history/), and undo() puts it back
// (notebookhistory.cpp). Before the day's first change of the file, its
// copy as it was is made; kept notes older than the days the settings keep
// are removed at opening.
class Notebook : public QObject {
  Q_OBJECT

 public:
  enum class Mode { Browsing, Adding, Editing };

  explicit Notebook(QObject* parent = nullptr);
  ~Notebook() override;

  // The file in use, as it was chosen; empty when none is in use.
  const QString& path() const { return m_path; }
  bool hasFile() const { return !m_path.isEmpty(); }

  // Whether a file has been chosen; until one is, the window asks for one.
  bool fileChosen() const { return m_chosen; }
  void setFileChosen(bool chosen);

  NotesModel* notes() { return &m_notes; }
  const NotesModel* notes() const { return &m_notes; }

  Mode mode() const { return m_mode; }
  void setMode(Mode mode);

  // Whether a listing or a change of the file is under way.
  bool busy() const { return m_jobs > 0; }

  // Why the file in use cannot be changed, as its last listing found it
  // ("this file cannot be written (Read-only file system)"); empty where it
  // can. A file that cannot be changed is still listed and read.
  const QString& readOnlyReason() const { return m_readOnly; }
  bool readOnly() const { return !m_readOnly.isEmpty(); }

  // Takes path as the file in use; refresh() lists it.
  void setFile(const QString& path);
  // Takes path as the file in use and lists it. A file that cannot be listed
  // is not taken: the notebook then has no file in use.
  [[nodiscard]] QFuture<durable::Status> open(const QString& path);
  // No file in use, no notes listed.
  void close();
  // Lists the file in use again. A listing of a file that is no longer in
  // use once it is done is left aside.
  [[nodiscard]] QFuture<durable::Status> refresh();
  // Starts listing path on the disk queue while the window that shows it is
  // still being built: the next refresh() of that file takes this listing,
  // where the file is still as it was, instead of making its own.
  void listAhead(const QString& path);

  // Reads the note of a row, on the calling thread, and keeps it as the note
  // on show. It never waits: while another program changes the file (its
  // lock is held) it gives an Error of Kind::Busy at once, and showLater()
  // reads the note instead.
  [[nodiscard]] durable::Result<notesfile::noterec> show(int row);
  // The same on the disk queue, waiting for the change under way to end (as
  // long as a change waits for a lock); kept as the note on show only where
  // the note is still listed as it was.
  [[nodiscard]] QFuture<durable::Result<notesfile::noterec>> showLater(int row);
  // Where the note on show is listed now, or -1. After another program
  // changed the file, the same note is looked for by its date and title
  // near its old place.
  int rowOfShown() const;
  // Where the note on show is listed now with the very bytes it was listed
  // with, or -1.
  int rowOfShownExactly() const;
  int shownPosition() const { return m_shownPosition; }
  // The note on show as it was read, all its bytes; empty when none is.
  const QByteArray& shownRecord() const { return m_shownRecord; }

  // The changes. Each is followed by refresh() to show what it left: until
  // then the notes listed are those from before it.
  //
  // Stores a new note after the last one.
  [[nodiscard]] QFuture<durable::Status> add(const QString& title, const QString& text);
  // Puts a new title and text into the note of a row; refused, with nothing
  // written, when the record there is no longer the one listed and shown.
  [[nodiscard]] QFuture<durable::Status> update(int row, const QString& title, const QString& text);
  // The same for the note an edit began from, as it began from it (a
  // restored edit began before the note was last read): refused where that
  // note is no longer listed so, or its record is no longer the one given.
  [[nodiscard]] QFuture<durable::Status> update(const notesfile::RecordCheck& started, const QString& title,
                                                const QString& text);
  // Deletes the note of a row, with the same check.
  [[nodiscard]] QFuture<durable::Status> remove(int row);
  // Copies the file in use to target; the file in use stays.
  [[nodiscard]] QFuture<durable::Status> saveAs(const QString& target);

  // What undo() takes back: the last delete or update made through this
  // notebook in the file in use that is not taken back yet; nothing once
  // another file is taken.
  struct Undoable {
    history::HowLeft how = history::HowLeft::Deleted;
    QString title;     // of the note it brings back
    int position = 0;  // where it brings it back
  };
  std::optional<Undoable> undoable() const;
  // Takes it back: a deleted note goes into its place again, the notes after
  // it numbered anew; a replaced note gets its title and text back. Refused,
  // with nothing written (Kind::Changed), where another window or program
  // has changed that place since; what the change took out stays among the
  // kept notes then. Followed by refresh() as every change is.
  [[nodiscard]] QFuture<durable::Status> undo();

  // What of the history can fail without a change failing.
  enum class HistoryPart { KeptNotes, DailyCopy };
  Q_ENUM(HistoryPart)

  // The conflict copies of the file in use that a file-sync engine left
  // beside it, oldest first, as the last listing or look at its folder found
  // them (notebooksync.cpp).
  const QList<merge::ConflictCopy>& conflictCopies() const { return m_copies; }
  // Merges a conflict copy into the file in use as plan says
  // (merge/conflictmerge.h): a change like the others, refused with nothing
  // written where the file or the copy changed since the plan was made.
  [[nodiscard]] QFuture<durable::Status> mergeCopy(merge::MergePlan plan);

  // Tells changedOutside() if the file differs from the one this notebook
  // last listed or changed. The watch of the file does this by itself; a
  // window that let such news wait asks again once it can show them.
  void lookForOutsideChange();

 signals:
  void fileChanged();  // the file in use or the chosen flag
  void modeChanged(Notebook::Mode mode);
  void busyChanged(bool busy);
  // Another program changed the file in use. Told while browsing and not
  // busy; a change seen while adding or editing is told when the mode
  // returns to browsing, one seen while busy once the job is done.
  void changedOutside();
  void undoableChanged();
  // The history of the file in use could not keep a deleted or replaced
  // note, remove old ones, or make the day's copy: to be told, never a
  // reason a change was not made.
  void historyProblem(Notebook::HistoryPart part, const QString& message);
  // The conflict copies beside the file in use are others now.
  void conflictCopiesChanged();

 private:
  struct Changed;
  using Listed = durable::Result<notesfile::NoteListing>;
  // What a listing gives back: the notes, and why the file cannot be changed
  // where it cannot. Handed along the futures by a shared pointer: a copy of
  // 32767 notes costs a good part of what taking them costs, and a type that
  // can only be moved is not safe in Qt 6.4's futures (diskqueue.h).
  struct Listing {
    explicit Listing(Listed listed) : notes(std::move(listed)) {}
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    Listed notes;
    QString readOnly;
    std::optional<history::Retention> retention;  // the history's settings, read at opening
  };

  template <typename Outcome, typename Job, typename Apply>
  QFuture<durable::Status> queue(Job&& job, Apply&& apply);
  QFuture<durable::Status> list(bool closeOnFailure);
  // edit: what the change does to the notes, for the base kept of a file in
  // a synced folder; none where the job keeps it itself.
  QFuture<durable::Status> change(const QString& operation, std::function<durable::Status(const QString&)> job,
                                  std::optional<merge::base::OwnChange> edit);
  QFuture<durable::Status> changeKeeping(const QString& operation,
                                         std::function<keptchanges::Outcome(const QString&)> job,
                                         std::optional<merge::base::OwnChange> edit = std::nullopt);
  QFuture<durable::Status> refused(const QString& operation) const;
  void beginJob();
  void endJob();

  // Living in a synced folder (notebooksync.cpp). Whether the file in use
  // keeps a base, as the disk queue's jobs found it: read and written by
  // them alone, one at a time and in order, so a change queued after a
  // look goes by what the look found.
  struct SyncState {
    std::atomic<bool> looked{false};  // at the engines' markers
    std::atomic<bool> synced{false};
    std::atomic<bool> copies{false};
    bool keepsBase() const { return synced || copies; }
  };
  void lookAtSyncLater();
  void lookForConflictCopies();
  void takeConflictCopies(const QString& path, QList<merge::ConflictCopy> copies);
  void forgetSync();

  void watch();
  void unwatch();
  void lookAgainSoon();
  std::optional<notesfile::RecordCheck> checkFor(int row) const;
  void forgetShown();
  durable::Result<notesfile::noterec> keepShown(int position, durable::Result<QByteArray> read);
  QByteArray shownKey() const;

  // The history of the file in use (notebookhistory.cpp).
  void listenToHistory();
  void startHistory(const history::Retention& retention);
  void forgetHistory();
  void tookOut(const keptchanges::Outcome& outcome);
  keptchanges::Taking deleting(int row) const;

  QString m_path;
  QString m_readOnly;
  bool m_chosen = false;
  int m_jobs = 0;
  // A listing made ahead on the disk queue, of the file at m_aheadPath.
  QString m_aheadPath;
  QFuture<std::shared_ptr<Listing>> m_ahead;
  Mode m_mode = Mode::Browsing;
  NotesModel m_notes;
  // The file as the last listing found it, or as this notebook's own last
  // change left it: only a file that differs was changed by someone else.
  notesfile::FileStamp m_stamp;

  int m_shownPosition = 0;  // 0: no note on show
  QByteArray m_shownRecord;

  // The history: the file it was started for at its opening, the daily
  // copies' watch of its changes, and what undo() takes back, last last.
  QString m_historyFile;
  int m_minimumFreePercent = history::Retention::kMinimumFreePercent;
  std::shared_ptr<void> m_copiesWatch;
  std::vector<keptchanges::Undo> m_undo;
  // What a merge of conflict copies needs of the file in use: whether it
  // keeps a base, as the disk queue's jobs found (the queue's own), and the
  // copies it found.
  std::shared_ptr<SyncState> m_sync = std::make_shared<SyncState>();
  QList<merge::ConflictCopy> m_copies;

  QFileSystemWatcher* m_watcher = nullptr;
  QTimer* m_settle = nullptr;
  bool m_outsidePending = false;
};
