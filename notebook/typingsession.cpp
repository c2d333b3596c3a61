/*
 * Holds the texts being typed and those dropped, and writes them to disk as drafts in the
 * background. Three counters drive this: take() raises a draft's revision, collectWrites() copies
 * out drafts whose revision is ahead and marks them queued, write() works on those copies as a
 * disk queue job, and apply() brings the outcome back into onDisk. A typing moves from m_typing to
 * m_dropped in drop() and back in restore(), taking its counters along, while stored() ends it.
 * Ids of drafts to delete wait in m_toRemove until a job reports them removed.
 */
#include "typingsession.h"

#include "codepage.h"
#include "diskqueue.h"
#include "notesmodel.h"
#include "userfolders.h"

#include <QDateTime>

#include <algorithm>
#include <utility>
#include <vector>

using durable::Error;
using durable::Status;

struct TypingSession::Writes {
  // Copies, each with the revision it had when collected, so typing can go on while the job runs
  // and the outcome still names exactly the texts that were written.
  std::vector<std::pair<Draft, quint64>> drafts;  // draft, revision
  QStringList removals;
  bool empty() const { return drafts.empty() && removals.isEmpty(); }
};

// What one write of the drafts did.
struct TypingSession::Flushed {
  // Here a draft is named by its id alone: by the time the outcome arrives it may have moved
  // between m_typing and m_dropped, or be gone, so apply() looks it up again.
  std::vector<std::pair<QString, quint64>> kept;    // draft, revision written
  std::vector<std::pair<QString, quint64>> failed;  // draft, revision not written
  QStringList removed;
  std::optional<Error> keepFailure;
  std::optional<Error> removeFailure;
  std::optional<Error> warning;
};

namespace {

template <typename T>
QFuture<T> ready(T value) {
  return QtFuture::makeReadyFuture(std::move(value));
}

// Whether any of a draft's texts is on disk, or on its way there.
bool written(quint64 queued, quint64 onDisk) { return queued > 0 || onDisk > 0; }

}  // namespace

TypingSession::TypingSession(QObject* parent) : QObject(parent), m_session(DraftStore::newId()) {
  // Each typed() restarts the timer, so the interval measures rest, not time since the first key:
  // with 2000 ms, changes at 0 and 1500 ms are kept at 3500 ms.
  m_keepTimer.setSingleShot(true);
  m_keepTimer.setInterval(kKeepAfter);
  connect(&m_keepTimer, &QTimer::timeout, this, &TypingSession::keepTyping);
}

// A last try for what could not be written yet.
TypingSession::~TypingSession() { flushAndRelease(); }

void TypingSession::setTextSource(std::function<Texts()> source) { m_source = std::move(source); }

void TypingSession::setKeepAfter(std::chrono::milliseconds rest) { m_keepTimer.setInterval(rest); }

QFuture<DraftStore::Left> TypingSession::setFile(const QString& notesFile) {
  if (notesFile == m_file)
    return ready(DraftStore::Left{});
  (void)drop();
  // The old file's drafts stay in its folder, for the next session there.
  flushAndRelease();
  m_file = notesFile;
  // Cleared only after flushAndRelease() has copied out what was still to be written or removed;
  // done earlier, that work would be lost.
  m_dropped.clear();
  m_toRemove.clear();
  m_keepProblem.reset();
  emit droppedChanged();
  emit keepingChanged();
  // flushAndRelease() moved m_store away, so with no file chosen it stays null and flush() queues
  // nothing.
  if (notesFile.isEmpty())
    return ready(DraftStore::Left{});

  m_store = std::make_shared<DraftStore>(notesFile, m_session);
  // The job and its continuation hold their own references to the store, which therefore outlives
  // a change of file.
  return DiskQueue::instance().run(
      [store = m_store] { return store->adoptLeft(); }, this, [this, store = m_store](DraftStore::Left left) {
        if (store != m_store)
          return left;  // another file was chosen meanwhile
        // Revision, queued and onDisk all start at 1 because the texts are already on disk: the
        // draft is neither written again nor counted by unkept(), yet written() holds for it, so
        // stored() removes its file if it is restored and stored.
        for (const Draft& draft : left.drafts)
          m_dropped.append(Held{draft, 1, 1, 1, true});
        // Typings dropped while the job ran are already in the list, so the whole list is sorted,
        // not just the adopted part.
        std::stable_sort(m_dropped.begin(), m_dropped.end(),
                         [](const Held& a, const Held& b) { return a.draft.saved > b.draft.saved; });
        // The oldest are last after the sort: of 53 drafts, the last three leave the list and
        // their files are removed.
        while (m_dropped.size() > kMostAdopted)
          m_toRemove.insert(m_dropped.takeLast().draft.id);
        if (!m_toRemove.isEmpty())
          (void)flush();
        emit droppedChanged();
        return left;
      });
}

std::optional<Error> TypingSession::cannotKeep() const {
  if (!m_file.isEmpty() && !durable::userStateFolder())
    return Error{QStringLiteral("keep the unsaved note in"), m_file,
                 QStringLiteral("there is no home folder to keep it in")};
  return std::nullopt;
}

// Without a source the start texts stand in, so a typing just begun does not look changed.
TypingSession::Texts TypingSession::current() const { return m_source ? m_source() : m_start; }

// Raising the revision is what makes the next collectWrites() pick the draft up; changing the
// draft alone writes nothing.
void TypingSession::take(Held& held, const Texts& texts) {
  held.draft.title = texts.title;
  held.draft.text = texts.text;
  held.draft.saved = QDateTime::currentDateTimeUtc();
  ++held.revision;
}

void TypingSession::begin(Draft::Mode mode, int position, const QByteArray& record, const Texts& start) {
  (void)drop();
  // Its revision is 0, so flush() passes it over until take() has put texts into it.
  Held held;
  held.draft.id = DraftStore::newId();
  held.draft.mode = mode;
  held.draft.position = position;
  held.draft.started = record;
  m_typing = std::move(held);
  m_start = start;
  m_restored = false;
}

void TypingSession::beginAdding(const Texts& start) { begin(Draft::Mode::Adding, 0, {}, start); }

void TypingSession::beginEditing(int position, const QByteArray& record, const Texts& start) {
  begin(Draft::Mode::Editing, position, record, start);
}

void TypingSession::editInstead(int position, const QByteArray& record) {
  if (!m_typing) {
    beginEditing(position, record, current());
    return;
  }
  // m_start is left alone, so whether something was typed is still measured from where typing
  // began, not from the other note's texts.
  m_typing->draft.mode = Draft::Mode::Editing;
  m_typing->draft.position = position;
  m_typing->draft.started = record;
}

void TypingSession::typed() {
  if (m_typing)
    m_keepTimer.start();
}

// Restoring sets m_start to the restored texts, so comparing alone would call them unchanged, and
// drop() would then delete the draft instead of keeping it.
bool TypingSession::typingChanged() const { return m_typing && (m_restored || current() != m_start); }

void TypingSession::keepTyping() {
  // Texts typed back to the start are not kept; an earlier version already written stays on disk
  // until drop() or stored() has it removed.
  if (!typingChanged())
    return;
  take(*m_typing, current());
  (void)flush();
}

// A window keeps its own last few; what ended sessions left is kept until it
// is restored (up to kMostAdopted).
void TypingSession::trimDropped() {
  int own = 0;
  for (qsizetype i = 0; i < m_dropped.size();) {
    // The list runs from newest to oldest, so of six own typings the sixth one counted is the
    // oldest, and it goes. Adopted ones in between are not counted.
    if (!m_dropped[i].adopted && ++own > kKeptDropped) {
      // takeAt() moves the next typing to i, so i must not advance here or that one would be
      // skipped.
      m_toRemove.insert(m_dropped.takeAt(i).draft.id);
      continue;
    }
    ++i;
  }
}

QFuture<Status> TypingSession::drop() {
  m_keepTimer.stop();
  if (m_typing) {
    Held held = *std::exchange(m_typing, std::nullopt);
    // typingChanged() would give false now that m_typing is empty, so its test is repeated here.
    const bool changed = m_restored || current() != m_start;
    m_restored = false;
    if (changed) {
      take(held, current());
      // Dropped typing is a plain draft again: what storing() noted about the records it becomes
      // no longer applies.
      held.draft.storing = false;
      held.draft.becomes.clear();
      held.draft.becomesAt = 0;
      // A draft taken over from an ended session and restored counts as this window's own from
      // here on, so trimDropped() may remove it.
      held.adopted = false;
      m_dropped.prepend(std::move(held));
      trimDropped();
      emit droppedChanged();
    } else if (held.revision > 0) {
      m_toRemove.insert(held.draft.id);  // kept while it differed, and typed back since
    }
  }
  return flush();
}

TypingSession::StoreCheck TypingSession::checkBeforeStoring(const Texts& texts, const NotesModel& listed) const {
  StoreCheck check;
  check.lostCharacters = notesfile::codepage::unencodable(texts.title + texts.text);
  // A new note, or an edit begun without a record, has nothing to compare with and is never
  // reported stale.
  if (const std::optional<notesfile::RecordCheck> edit = editCheck())
    check.stale = listed.rowOf(*edit) < 0;
  return check;
}

std::optional<notesfile::RecordCheck> TypingSession::editCheck() const {
  if (!m_typing || m_typing->draft.mode != Draft::Mode::Editing || m_typing->draft.started.isEmpty())
    return std::nullopt;
  return notesfile::RecordCheck{m_typing->draft.position, m_typing->draft.started};
}

QFuture<Status> TypingSession::keepNow() {
  m_keepTimer.stop();
  // At revision 0 the draft's own texts are still empty, so comparing alone would miss a note
  // whose title and text were both cleared. Later the comparison spares a second write of the same
  // texts.
  if (m_typing && typingChanged() &&
      (m_typing->revision == 0 || current() != Texts{m_typing->draft.title, m_typing->draft.text}))
    take(*m_typing, current());
  // Queued even with nothing to write, so the future waits for the writes ahead of it.
  return flush(true);
}

QFuture<Status> TypingSession::storing(StoreAs as, const Texts& texts, int firstPosition) {
  if (!m_typing)
    return ready(Status{});
  m_keepTimer.stop();
  // A queued write counts as much as a finished one: it will leave a draft file, which must then
  // be rewritten with what the typing becomes.
  const bool onItsWay = written(m_typing->queued, m_typing->onDisk);
  take(*m_typing, texts);
  Draft& draft = m_typing->draft;
  draft.storing = true;
  draft.becomes = as == StoreAs::NewNotes ? digestsAsNew(texts.title, texts.text)
                                          : digestsAsChange(texts.title, texts.text);
  draft.becomesAt = firstPosition;
  if (!onItsWay)
    return ready(Status{});
  return flush();
}

QFuture<Status> TypingSession::stored() {
  if (m_typing) {
    // A write still waiting counts too, since the removal is queued behind it and takes away the
    // file it makes.
    if (written(m_typing->queued, m_typing->onDisk))
      m_toRemove.insert(m_typing->draft.id);
    // Reset here rather than through drop(), which would put the stored typing among the dropped
    // ones.
    m_typing.reset();
    m_restored = false;
  }
  return flush();
}

QFuture<Status> TypingSession::notStored() {
  if (m_typing && m_typing->draft.storing) {
    Draft& draft = m_typing->draft;
    draft.storing = false;
    draft.becomes.clear();
    draft.becomesAt = 0;
    // Without a higher revision the draft on disk would keep its storing mark: if storing() queued
    // revision 4, this makes it 5 and flush() writes it again. A typing that storing() left
    // unwritten is written now as well.
    ++m_typing->revision;
  }
  return flush();
}

QList<Draft> TypingSession::dropped() const {
  QList<Draft> drafts;
  for (const Held& held : m_dropped)
    drafts.append(held.draft);
  return drafts;
}

std::optional<TypingSession::Restored> TypingSession::restorable(const QString& draftId,
                                                                 const NotesModel& listed) const {
  const auto found = std::find_if(m_dropped.begin(), m_dropped.end(),
                                  [&](const Held& held) { return held.draft.id == draftId; });
  if (found == m_dropped.end())
    return std::nullopt;
  Restored restored;
  restored.draft = found->draft;
  Draft& draft = restored.draft;
  if (draft.mode == Draft::Mode::Editing)
    restored.row = listed.rowOf(notesfile::RecordCheck{draft.position, draft.started});
  // Row is still -1 for a draft of a new note and for a change whose note is not found as the edit
  // began from it; both come back as a new note.
  if (restored.row < 0) {
    draft.mode = Draft::Mode::Adding;
    draft.position = 0;
    draft.started.clear();
  }
  // One left by a session that ended while storing it, and not stored.
  draft.storing = false;
  draft.becomes.clear();
  draft.becomesAt = 0;
  return restored;
}

std::optional<TypingSession::Restored> TypingSession::restore(const QString& draftId, const NotesModel& listed) {
  std::optional<Restored> restored = restorable(draftId, listed);
  if (!restored)
    return std::nullopt;
  // Taken out first: dropping the typing in progress may trim the oldest.
  const auto found = std::find_if(m_dropped.begin(), m_dropped.end(),
                                  [&](const Held& held) { return held.draft.id == draftId; });
  Held held = std::move(*found);
  m_dropped.erase(found);
  (void)drop();

  // The counters in held stay as they were, so a copy already on disk is not written again until
  // the next take().
  held.draft = restored->draft;
  m_start = {held.draft.title, held.draft.text};
  m_typing = std::move(held);
  // Set after drop(), which reads the flag for the typing it ends and then clears it.
  m_restored = true;
  emit droppedChanged();
  return restored;
}

// Texts typed since the last take() have not raised the revision and are not counted, which is why
// keepNow() takes them first. A queued write still counts as unkept.
int TypingSession::unkept() const {
  int count = m_typing && m_typing->revision > m_typing->onDisk ? 1 : 0;
  for (const Held& held : m_dropped)
    count += held.revision > held.onDisk ? 1 : 0;
  return count;
}

// Every draft whose last texts are neither on disk nor being written is
// written: one whose write failed is tried again with the next.
TypingSession::Writes TypingSession::collectWrites() {
  Writes writes;
  const auto collect = [&](Held& held) {
    // With revision 5, queued 4 and onDisk 3 the draft is collected and queued becomes 5, so a
    // second flush before the outcome arrives does not write it twice.
    if (held.revision > std::max(held.onDisk, held.queued)) {
      writes.drafts.emplace_back(held.draft, held.revision);
      held.queued = held.revision;
    }
  };
  if (m_typing)
    collect(*m_typing);
  for (Held& held : m_dropped)
    collect(held);
  // The ids stay in m_toRemove until apply() sees them removed, so a failed removal is tried again
  // with the next write.
  writes.removals = m_toRemove.values();
  return writes;
}

// Runs on the disk queue, so it uses only its arguments and no member of the session. A failure
// does not stop the rest; the first error of each kind is the one reported.
TypingSession::Flushed TypingSession::write(DraftStore& store, const Writes& writes) {
  Flushed flushed;
  for (const auto& [draft, revision] : writes.drafts) {
    const Status kept = store.keep(draft);
    if (!kept.ok()) {
      flushed.failed.emplace_back(draft.id, revision);
      if (!flushed.keepFailure)
        flushed.keepFailure = kept.error();
      continue;
    }
    flushed.kept.emplace_back(draft.id, revision);
    if (kept.warning() && !flushed.warning)
      flushed.warning = kept.warning();
  }
  for (const QString& id : writes.removals) {
    const Status removed = store.remove(id);
    if (!removed.ok()) {
      if (!flushed.removeFailure)
        flushed.removeFailure = removed.error();
      continue;
    }
    flushed.removed.append(id);
    if (removed.warning() && !flushed.warning)
      flushed.warning = removed.warning();
  }
  return flushed;
}

// The continuation is attached before the job can finish (diskqueue.h).
// always queues a job even with nothing to write, so that its outcome
// comes after that of every write queued before it. The status is a
// failure while anything is still not on disk, by this write or an
// earlier one.
QFuture<Status> TypingSession::flush(bool always) {
  Writes writes = collectWrites();
  if (!m_store || (writes.empty() && !always))
    return ready(Status{});
  return DiskQueue::instance().run(
      [store = m_store, writes = std::move(writes)] { return write(*store, writes); }, this,
      [this, store = m_store](const Flushed& flushed) {
        const Status status = apply(store, flushed);
        // This job may succeed while another draft is still unkept: if it was queued before an
        // earlier failure came back, it did not retry that draft, and the earlier problem is
        // reported instead.
        if (status.ok() && store == m_store && unkept() > 0 && m_keepProblem)
          return Status(*m_keepProblem);
        return status;
      });
}

void TypingSession::flushAndRelease() {
  if (!m_store)
    return;
  Writes writes = collectWrites();
  // Moving m_store out leaves it null, so outcomes of earlier jobs that arrive later no longer
  // match it and change nothing. No continuation is given, as the session may be gone by then; the
  // job owns the store and releases it only after the last writes.
  DiskQueue::instance().run([store = std::move(m_store), writes = std::move(writes)] {
    (void)write(*store, writes);
    store->release();
  });
}

Status TypingSession::apply(const std::shared_ptr<DraftStore>& store, const Flushed& flushed) {
  if (store && store == m_store) {
    const auto each = [this](const QString& id, const auto& change) {
      if (m_typing && m_typing->draft.id == id)
        change(*m_typing);
      for (Held& held : m_dropped)
        if (held.draft.id == id)
          change(held);
    };
    for (const auto& [id, revision] : flushed.kept)
      each(id, [revision = revision](Held& held) { held.onDisk = std::max(held.onDisk, revision); });
    // Written again with the next write.
    for (const auto& [id, revision] : flushed.failed)
      each(id, [revision = revision](Held& held) {
        // Only if no newer write was queued meanwhile. If revision 3 failed with onDisk 2, queued
        // falls from 3 to 2 and 3 is collected again; if 4 is already queued, its mark must stay.
        if (held.queued == revision)
          held.queued = held.onDisk;
      });
    for (const QString& id : flushed.removed)
      m_toRemove.remove(id);
    const std::optional<Error> before = m_keepProblem;
    // The problem lasts until every draft is kept, so a successful write of one draft does not
    // hide another's failure.
    if (unkept() == 0)
      m_keepProblem.reset();
    else if (flushed.keepFailure)
      m_keepProblem = flushed.keepFailure;
    // Signalled for each kept or failed draft write even when the problem is unchanged, because
    // the count from unkept() may have moved.
    if (before.has_value() != m_keepProblem.has_value() ||
        (before && m_keepProblem && before->message() != m_keepProblem->message()) || flushed.keepFailure ||
        !flushed.kept.empty())
      emit keepingChanged();
  }
  // The caller gets the job's outcome even when its store is no longer in use. A draft not kept
  // outweighs a file not removed, and both outweigh a warning.
  if (flushed.keepFailure)
    return *flushed.keepFailure;
  if (flushed.removeFailure)
    return *flushed.removeFailure;
  if (flushed.warning)
    return Status::doneWithWarning(*flushed.warning);
  return {};
}
