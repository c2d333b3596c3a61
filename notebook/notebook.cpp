#include "notebook.h"

#include "diskqueue.h"
#include "recordlayout.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

using durable::Result;
using durable::Status;

namespace {

// Another program's change often comes as several events (a write, then a
// rename, then the folder); they are taken together once they settle.
constexpr int kSettleMilliseconds = 150;

// The listed key without num: a deletion elsewhere renumbers the notes after
// it, and the note is still the same.
bool sameDateAndTitle(const notesfile::ListedNote& note, const QByteArray& key) {
  return key.size() == static_cast<qsizetype>(notesfile::ListedNote::kKeySize) &&
         std::memcmp(note.key.data() + notesfile::layout::kNumSize, key.constData() + notesfile::layout::kNumSize,
                     notesfile::ListedNote::kKeySize - notesfile::layout::kNumSize) == 0;
}

// The file at path as it is now; nothing when it cannot be looked at (gone).
std::optional<notesfile::FileStamp> stampNow(const QString& path) {
  struct ::stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0)
    return std::nullopt;
  return notesfile::FileStamp::of(info);
}

// Why the file at path cannot be changed, or nothing where it can: the file
// itself cannot be written (a read-only mount, no permission), or its
// folder, where a change writes beside the file before it is renamed into
// its place. The system decides, root's rights and read-only mounts
// included.
QString whyReadOnly(const QString& path) {
  if (durable::sysio::accessWritable(QFile::encodeName(path).constData()) != 0)
    return QStringLiteral("this file cannot be written (%1)").arg(durable::systemReason(errno));
  const QString folder = QFileInfo(path).absolutePath();
  if (durable::sysio::accessWritable(QFile::encodeName(folder).constData()) != 0)
    return QStringLiteral("its folder cannot be written (%1)").arg(durable::systemReason(errno));
  return QString();
}

}  // namespace

// What a change gives back: its outcome and the file as it left it.
struct Notebook::Changed {
  keptchanges::Outcome outcome;
  std::optional<notesfile::FileStamp> stamp;
};

Notebook::Notebook(QObject* parent) : QObject(parent) { listenToHistory(); }

// The jobs still queued hand their outcome to this notebook: they are let
// finish, and the futures of what they would have applied are cancelled
// here, while the notebook is still whole.
Notebook::~Notebook() {
  DiskQueue::instance().waitForIdle();
  QCoreApplication::removePostedEvents(this);
}

// Runs job on the disk queue and apply with its outcome here; the future
// finishes once apply has run, the notebook no longer busy with it.
template <typename Outcome, typename Job, typename Apply>
QFuture<Status> Notebook::queue(Job&& job, Apply&& apply) {
  beginJob();
  auto done = std::make_shared<QPromise<Status>>();
  done->start();
  DiskQueue::instance().run(std::forward<Job>(job), this,
                            [this, done, apply = std::forward<Apply>(apply)](Outcome outcome) mutable {
                              const Status status = apply(std::move(outcome));
                              endJob();
                              done->addResult(status);
                              done->finish();
                            });
  return done->future();
}

void Notebook::beginJob() {
  if (m_jobs++ == 0)
    emit busyChanged(true);
}

void Notebook::endJob() {
  if (--m_jobs > 0)
    return;
  emit busyChanged(false);
  if (m_mode == Mode::Browsing)
    lookAgainSoon();
}

QFuture<Status> Notebook::refused(const QString& operation) const {
  return QtFuture::makeReadyFuture(Status(durable::Error{
      operation, m_path, QStringLiteral("another change of it is under way"), durable::Error::Kind::Busy}));
}

void Notebook::setFileChosen(bool chosen) {
  if (chosen == m_chosen)
    return;
  m_chosen = chosen;
  emit fileChanged();
}

void Notebook::setMode(Mode mode) {
  const bool changed = mode != m_mode;
  m_mode = mode;
  if (changed)
    emit modeChanged(mode);
  if (mode == Mode::Browsing)
    lookAgainSoon();
}

// A change seen while it could not be told is looked at again.
void Notebook::lookAgainSoon() {
  if (std::exchange(m_outsidePending, false))
    QTimer::singleShot(0, this, &Notebook::lookForOutsideChange);
}

void Notebook::setFile(const QString& path) {
  if (path == m_path)
    return;
  forgetHistory();
  m_path = path;
  m_readOnly.clear();
  m_notes.reset({});
  m_stamp = {};
  forgetShown();
  forgetSync();
  unwatch();
  emit fileChanged();
}

QFuture<Status> Notebook::open(const QString& path) {
  setFile(path);
  return list(true);
}

void Notebook::close() {
  const bool had = hasFile();
  forgetHistory();
  m_path.clear();
  m_readOnly.clear();
  m_notes.reset({});
  m_stamp = {};
  forgetShown();
  forgetSync();
  unwatch();
  if (had)
    emit fileChanged();
}

void Notebook::listAhead(const QString& path) {
  m_aheadPath = path;
  m_ahead = DiskQueue::instance().run([path] { return std::make_shared<Listing>(notesfile::listnotes(path)); });
}

QFuture<Status> Notebook::refresh() { return list(false); }

QFuture<Status> Notebook::list(bool closeOnFailure) {
  if (!hasFile())
    return QtFuture::makeReadyFuture(Status());
  const QString path = m_path;
  QFuture<std::shared_ptr<Listing>> ahead;
  if (std::exchange(m_aheadPath, {}) == path)
    ahead = m_ahead;
  m_ahead = {};
  const bool opening = path != m_historyFile;
  return queue<std::shared_ptr<Listing>>(
      // The listing made ahead was queued first, so it is done by now. It
      // is taken only if the file is still as it was then: the watch
      // starts only once a listing is taken, so a change made meanwhile
      // would go unseen, and the file is listed anew instead.
      [path, ahead, opening] {
        std::shared_ptr<Listing> listing = ahead.isValid() ? ahead.result() : nullptr;
        if (listing) {
          const std::optional<notesfile::FileStamp> now = stampNow(path);
          if (!listing->notes || !now || !(*now == listing->notes.value().stamp))
            listing.reset();
        }
        if (!listing)
          listing = std::make_shared<Listing>(notesfile::listnotes(path));
        listing->readOnly = whyReadOnly(path);
        if (opening)
          listing->retention = history::Retention::load();
        return listing;
      },
      [this, path, closeOnFailure](const std::shared_ptr<Listing>& listed) -> Status {
        Listing& listing = *listed;
        if (path != m_path)
          return {};  // another file was taken meanwhile
        if (!listing.notes) {
          if (closeOnFailure)
            close();
          return listing.notes.error();
        }
        m_stamp = listing.notes.value().stamp;
        m_notes.reset(std::move(listing.notes.value().notes));
        m_readOnly = listing.readOnly;
        lookAtSyncLater();
        watch();
        if (path != m_historyFile)
          startHistory(listing.retention.value_or(history::Retention()));
        return {};
      });
}

Result<notesfile::noterec> Notebook::show(int row) {
  const int position = m_notes.at(row).position;
  return keepShown(position, notesfile::readrecord(m_path, position, notesfile::Wait::Never));
}

QFuture<Result<notesfile::noterec>> Notebook::showLater(int row) {
  const notesfile::ListedNote note = m_notes.at(row);
  auto shown = std::make_shared<QPromise<Result<notesfile::noterec>>>();
  shown->start();
  DiskQueue::instance().run([path = m_path, position = note.position] { return notesfile::readrecord(path, position); },
                            this, [this, shown, note, path = m_path](Result<QByteArray> read) {
                              // The list may have been read again meanwhile, or another file opened.
                              if (path != m_path || m_notes.rowOf(note.position, note.keyBytes()) < 0)
                                read = durable::Error{QStringLiteral("read the note from"), path,
                                                      QStringLiteral("the note is no longer listed as it was"),
                                                      durable::Error::Kind::Changed};
                              shown->addResult(keepShown(note.position, std::move(read)));
                              shown->finish();
                            });
  return shown->future();
}

Result<notesfile::noterec> Notebook::keepShown(int position, Result<QByteArray> read) {
  if (!read) {
    forgetShown();
    return read.error();
  }
  m_shownPosition = position;
  m_shownRecord = std::move(read).value();
  return notesfile::decodeRecord(m_shownRecord.constData());
}

QByteArray Notebook::shownKey() const {
  return QByteArray(notesfile::listedKey(m_shownRecord.constData()).data(),
                    static_cast<qsizetype>(notesfile::ListedNote::kKeySize));
}

int Notebook::rowOfShownExactly() const {
  return m_shownPosition > 0 ? m_notes.rowOf(m_shownPosition, shownKey()) : -1;
}

int Notebook::rowOfShown() const {
  if (m_shownPosition <= 0)
    return -1;
  if (const int same = rowOfShownExactly(); same >= 0)
    return same;
  const QByteArray key = shownKey();
  int best = -1;
  for (int row = 0; row < m_notes.count(); ++row) {
    if (!sameDateAndTitle(m_notes.at(row), key))
      continue;
    if (best < 0 || std::abs(m_notes.at(row).position - m_shownPosition) <
                        std::abs(m_notes.at(best).position - m_shownPosition))
      best = row;
  }
  return best;
}

// The record the change is about, as it was shown (all its bytes) or, where
// it was not shown, as it was listed. A note on show whose listing no longer
// agrees with it was changed by someone else in between: nothing to check,
// the change is refused as it stands.
std::optional<notesfile::RecordCheck> Notebook::checkFor(int row) const {
  const notesfile::ListedNote& note = m_notes.at(row);
  if (note.position != m_shownPosition || m_shownRecord.isEmpty())
    return notesfile::RecordCheck{note.position, note.keyBytes()};
  if (std::memcmp(notesfile::listedKey(m_shownRecord.constData()).data(), note.key.data(), note.key.size()) != 0)
    return std::nullopt;
  return notesfile::RecordCheck{note.position, m_shownRecord};
}

QFuture<Status> Notebook::add(const QString& title, const QString& text) {
  return change(
      QStringLiteral("save the note to"),
      [title, text](const QString& path) { return notesfile::appendpieces(path, title, text); },
      merge::base::OwnChange{merge::base::OwnChange::Kind::Added, 0});
}

namespace {

const QString kUpdateOperation = QStringLiteral("update the note in");

}  // namespace

QFuture<Status> Notebook::update(int row, const QString& title, const QString& text) {
  if (busy())
    return refused(kUpdateOperation);
  const auto check = checkFor(row);
  if (!check)
    return QtFuture::makeReadyFuture(Status(notesfile::changedByOthers(kUpdateOperation, m_path)));
  return update(*check, title, text);
}

QFuture<Status> Notebook::update(const notesfile::RecordCheck& started, const QString& title, const QString& text) {
  if (busy())
    return refused(kUpdateOperation);
  if (m_notes.rowOf(started) < 0)
    return QtFuture::makeReadyFuture(Status(notesfile::changedByOthers(kUpdateOperation, m_path)));
  keptchanges::Taking taking;
  taking.how = history::HowLeft::Replaced;
  taking.title = title;
  taking.text = text;
  return changeKeeping(
      kUpdateOperation,
      [started, taking, percent = m_minimumFreePercent](const QString& path) {
        return keptchanges::keepAndChange(path, started, taking, percent, [&](const notesfile::RecordCheck& checked) {
          return notesfile::replacenote(path, checked, taking.title, taking.text);
        });
      },
      merge::base::OwnChange{merge::base::OwnChange::Kind::Replaced, started.position});
}

QFuture<Status> Notebook::remove(int row) {
  const QString operation = QStringLiteral("delete the note from");
  if (busy())
    return refused(operation);
  const auto check = checkFor(row);
  if (!check)
    return QtFuture::makeReadyFuture(Status(notesfile::changedByOthers(operation, m_path)));
  return changeKeeping(
      operation,
      [check = *check, taking = deleting(row), percent = m_minimumFreePercent](const QString& path) {
        return keptchanges::keepAndChange(path, check, taking, percent, [&](const notesfile::RecordCheck& checked) {
          return notesfile::deletenote(path, checked);
        });
      },
      merge::base::OwnChange{merge::base::OwnChange::Kind::Deleted, check->position});
}

// Runs a change of the file in use. The file as the change left it is not
// another program's change; the refresh() that follows lists it.
QFuture<Status> Notebook::change(const QString& operation, std::function<Status(const QString&)> job,
                                 std::optional<merge::base::OwnChange> edit) {
  return changeKeeping(
      operation,
      [job = std::move(job)](const QString& path) {
        keptchanges::Outcome outcome;
        outcome.status = job(path);
        return outcome;
      },
      edit);
}

// The same for a change that may take a note out, or put one back: what
// Undo takes back afterwards, and what the history could not do. The base
// of a file in a synced folder follows the change from what it wrote.
QFuture<Status> Notebook::changeKeeping(const QString& operation,
                                        std::function<keptchanges::Outcome(const QString&)> job,
                                        std::optional<merge::base::OwnChange> edit) {
  if (busy())
    return refused(operation);
  const QString path = m_path;
  return queue<Changed>(
      [path, job = std::move(job), edit, sync = m_sync]() mutable {
        if (!sync->keepsBase())
          edit.reset();
        const std::optional<notesfile::FileStamp> before = edit ? stampNow(path) : std::nullopt;
        Changed changed{job(path), std::nullopt};
        changed.stamp = stampNow(path);
        // A base not kept only makes a later merge ask more.
        if (before && changed.outcome.status.ok())
          (void)merge::base::recordChange(path, *before, *edit);
        return changed;
      },
      [this, path](Changed changed) {
        if (path != m_path)
          return changed.outcome.status;
        if (changed.stamp)
          m_stamp = *changed.stamp;
        tookOut(changed.outcome);
        return changed.outcome.status;
      });
}

QFuture<Status> Notebook::saveAs(const QString& target) {
  const QString operation = QStringLiteral("copy the notes file to");
  if (busy())
    return refused(operation);
  const QString path = m_path;
  return queue<Status>([path, target] { return notesfile::copynotesfile(path, target); },
                       [](Status copied) { return copied; });
}

void Notebook::forgetShown() {
  m_shownPosition = 0;
  m_shownRecord.clear();
}

// Watches the file and its folder: another program that saves by renaming a
// new file over it replaces the file the first watch was on.
void Notebook::watch() {
  if (!m_watcher) {
    m_watcher = new QFileSystemWatcher(this);
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(kSettleMilliseconds);
    connect(m_settle, &QTimer::timeout, this, &Notebook::lookForOutsideChange);
    connect(m_settle, &QTimer::timeout, this, &Notebook::lookForConflictCopies);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_settle, qOverload<>(&QTimer::start));
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_settle, qOverload<>(&QTimer::start));
  }
  const QFileInfo info(m_path);
  const QStringList wanted = {info.absoluteFilePath(), info.absolutePath()};
  const QStringList watched = m_watcher->files() + m_watcher->directories();
  for (const QString& path : watched)
    if (!wanted.contains(path))
      m_watcher->removePath(path);
  for (const QString& path : wanted)
    if (!watched.contains(path))
      m_watcher->addPath(path);
}

void Notebook::unwatch() {
  if (!m_watcher)
    return;
  const QStringList watched = m_watcher->files() + m_watcher->directories();
  if (!watched.isEmpty())
    m_watcher->removePaths(watched);
  m_settle->stop();
  m_outsidePending = false;
}

void Notebook::lookForOutsideChange() {
  if (!hasFile())
    return;
  if (busy()) {
    m_outsidePending = true;  // looked at again once the job is done
    return;
  }
  watch();  // a file replaced by a rename is watched anew
  // A file that is gone is left to the next command: listing it now would
  // make a new, empty one in its place.
  const std::optional<notesfile::FileStamp> now = stampNow(m_path);
  if (!now || *now == m_stamp)
    return;
  if (m_mode != Mode::Browsing) {
    m_outsidePending = true;
    return;
  }
  emit changedOutside();
}
