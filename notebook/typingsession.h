#pragma once

#include "draft.h"
#include "draftstore.h"
#include "error.h"
#include "findstate.h"
#include "notesfile.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class NotesModel;

// What one window is typing, and what it has typed and not stored: the
// typing in progress for a new note or a change of one, kept as a draft a
// moment after the user stops typing; the last few typings dropped (Cancel,
// another note chosen, the file closed), restorable; the checks made before
// the typing is stored; and what the find field asks for. The window shows
// this state and tells the session what the user does; the notebook stores
// the notes.
//
// The drafts are written on the disk queue (DiskQueue): the window's thread
// never waits for them. Each write's outcome comes back as a value, and
// unkept() and keepProblem() say what could not be kept, for the window to
// tell while the user types and to ask about before the typing goes. What
// the session holds in memory is what it offers, whether or not it reached
// the disk.
class TypingSession : public QObject {
  Q_OBJECT

 public:
  struct Texts {
    QString title;
    QString text;
    bool operator==(const Texts&) const = default;
  };

  // Each window's last dropped typings that are kept.
  static constexpr int kKeptDropped = 5;
  // At most this many drafts that ended sessions left are taken over.
  static constexpr int kMostAdopted = 50;
  // How long typing rests before it is kept.
  static constexpr std::chrono::milliseconds kKeepAfter{2000};

  explicit TypingSession(QObject* parent = nullptr);
  // What is still to be written goes on being written; the drafts stay for
  // the next session to adopt. The typing in progress is not read again:
  // drop() it before, while the texts are still there.
  ~TypingSession() override;

  // Where the texts being typed are read when they are kept or dropped.
  void setTextSource(std::function<Texts()> source);
  void setKeepAfter(std::chrono::milliseconds rest);

  // The notes file typed for; empty for none. The drafts that ended
  // sessions left for it (and those an earlier version kept) become this
  // session's: the future gives them and the unreadable ones, once they
  // are among dropped(). Choosing the file in use again changes nothing.
  QFuture<DraftStore::Left> setFile(const QString& notesFile);
  const QString& file() const { return m_file; }
  // Why no draft can be kept at all (there is no home folder), or nothing.
  std::optional<durable::Error> cannotKeep() const;

  // Typing begins: a new note from the placeholder texts, or a change of the
  // note at position, whose record is given as it was read (all its bytes,
  // or at least its listed fields). Any typing in progress is dropped first.
  void beginAdding(const Texts& start);
  void beginEditing(int position, const QByteArray& record, const Texts& start);
  // The typing in progress goes on as the change of another note (Edit
  // while adding): what was typed stays typed.
  void editInstead(int position, const QByteArray& record);
  // The texts changed; they are kept once typing rests.
  void typed();
  bool typing() const { return m_typing.has_value(); }
  // Something was typed since typing began, or the typing was restored.
  bool typingChanged() const;
  // The typing goes (Cancel, another note, another file, the window
  // closing): typing that changed becomes a dropped draft.
  QFuture<durable::Status> drop();
  // Keeps the typing in progress at once, without waiting for typing to
  // rest, and tries again what could not be kept. The future finishes once
  // every write queued before it is done too, so that unkept() then says
  // what would be lost: before the window closes or takes another file.
  QFuture<durable::Status> keepNow();

  // Storing the typing.
  struct StoreCheck {
    QStringList lostCharacters;  // each character the notes file would hold as "?"
    bool stale = false;          // the edited note is no longer listed as the edit found it
  };
  StoreCheck checkBeforeStoring(const Texts& texts, const NotesModel& listed) const;
  // What a change of the edited note must find in the notes file: the
  // record as the edit began from it, restored edits too.
  std::optional<notesfile::RecordCheck> editCheck() const;
  enum class StoreAs { NewNotes, Change };
  // Queued just before the change of the notes file, which the disk queue
  // then runs after it: the draft records what the typing becomes, so that
  // it is never offered again once the change is made, even when the
  // program ends before stored() removes it. firstPosition is where the
  // first record is expected (the edited note's position for a change). A
  // typing none of whose texts were written yet writes nothing: there is
  // no draft of it to offer.
  QFuture<durable::Status> storing(StoreAs as, const Texts& texts, int firstPosition);
  // The change was made: the draft is removed.
  QFuture<durable::Status> stored();
  // The change was refused or failed: the typing stays as it was.
  QFuture<durable::Status> notStored();

  // The dropped typings, newest first.
  QList<Draft> dropped() const;
  bool hasDropped() const { return !m_dropped.isEmpty(); }
  struct Restored {
    Draft draft;
    int row = -1;  // editing: the row of the listed note it edits; -1: added as a new note
  };
  // A dropped typing becomes the typing in progress again, after the one in
  // progress is dropped. A change of a note that is still listed as the
  // edit found it is a change again (and is checked against the record it
  // began from when it is stored); any other is a new note.
  std::optional<Restored> restore(const QString& draftId, const NotesModel& listed);
  // What restore() would bring back, changing nothing: for the window to
  // make ready the note it is restored to.
  std::optional<Restored> restorable(const QString& draftId, const NotesModel& listed) const;

  // Drafts, the typing in progress among them, whose last texts are not on
  // disk: being written, or their last write failed.
  int unkept() const;
  // Why the last write failed while any draft is unkept.
  const std::optional<durable::Error>& keepProblem() const { return m_keepProblem; }

  FindState& find() { return m_find; }
  const FindState& find() const { return m_find; }

 signals:
  void droppedChanged();
  void keepingChanged();

 private:
  struct Held {
    Draft draft;
    quint64 revision = 0;  // raised with each change that is to be written
    quint64 queued = 0;    // the revision a write under way writes
    quint64 onDisk = 0;    // the revision the last successful write wrote
    bool adopted = false;  // left by an ended session
  };
  struct Flushed;

  // What a write of the drafts writes and removes.
  struct Writes;

  Texts current() const;
  void take(Held& held, const Texts& texts);
  void begin(Draft::Mode mode, int position, const QByteArray& record, const Texts& start);
  void keepTyping();
  void trimDropped();
  Writes collectWrites();
  // The drafts not yet written, written on the disk queue. The futures
  // finish once the outcome is applied here; the last write of a store
  // that goes (another file, the session's end) applies nothing.
  QFuture<durable::Status> flush(bool evenIfNothing = false);
  void flushAndRelease();
  static Flushed write(DraftStore& store, const Writes& writes);
  durable::Status apply(const std::shared_ptr<DraftStore>& store, const Flushed& flushed);

  QString m_session;
  QString m_file;
  std::shared_ptr<DraftStore> m_store;
  std::function<Texts()> m_source;
  QTimer m_keepTimer;

  std::optional<Held> m_typing;
  Texts m_start;
  bool m_restored = false;
  QList<Held> m_dropped;      // newest first
  QSet<QString> m_toRemove;   // drafts whose files are to go
  std::optional<durable::Error> m_keepProblem;

  FindState m_find;
};
