#include "notebook.h"

#include "recordlayout.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <sys/stat.h>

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

}  // namespace

Notebook::Notebook(QObject* parent) : QObject(parent) {}

Notebook::~Notebook() = default;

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
  if (mode == Mode::Browsing && std::exchange(m_outsidePending, false))
    QTimer::singleShot(0, this, &Notebook::lookForOutsideChange);
}

void Notebook::setFile(const QString& path) {
  if (path == m_path)
    return;
  m_path = path;
  m_notes.reset({});
  m_stamp = {};
  forgetShown();
  unwatch();
  emit fileChanged();
}

Status Notebook::open(const QString& path) {
  setFile(path);
  const Status listed = refresh();
  if (!listed.ok())
    close();
  return listed;
}

void Notebook::close() {
  const bool had = hasFile();
  m_path.clear();
  m_notes.reset({});
  m_stamp = {};
  forgetShown();
  unwatch();
  if (had)
    emit fileChanged();
}

void Notebook::listAhead(const QString& path) {
  m_aheadPath = path;
  m_ahead = std::async(std::launch::async, [path] { return notesfile::listnotes(path); });
}

Status Notebook::refresh() {
  if (!hasFile())
    return {};
  std::optional<Result<notesfile::NoteListing>> listed = takeListingAhead();
  if (!listed)
    listed.emplace(notesfile::listnotes(m_path));
  if (!*listed)
    return listed->error();
  m_stamp = listed->value().stamp;
  m_notes.reset(std::move(listed->value().notes));
  watch();
  return {};
}

// The listing made ahead, if it is of the file in use and the file is still
// as it was then: the watch starts only now, so a change made meanwhile would
// go unseen, and the file is listed anew instead.
std::optional<Result<notesfile::NoteListing>> Notebook::takeListingAhead() {
  if (!m_ahead.valid())
    return std::nullopt;
  Result<notesfile::NoteListing> ahead = m_ahead.get();
  if (std::exchange(m_aheadPath, {}) != m_path || !ahead)
    return std::nullopt;
  const std::optional<notesfile::FileStamp> now = stampNow(m_path);
  if (!now || !(*now == ahead.value().stamp))
    return std::nullopt;
  return ahead;
}

Result<notesfile::noterec> Notebook::show(int row) {
  const notesfile::ListedNote& note = m_notes.at(row);
  auto read = notesfile::readrecord(m_path, note.position);
  if (!read) {
    forgetShown();
    return read.error();
  }
  m_shownPosition = note.position;
  m_shownRecord = std::move(read.value());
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

Status Notebook::add(const QString& title, const QString& text) { return notesfile::appendpieces(m_path, title, text); }

Status Notebook::update(int row, const QString& title, const QString& text) {
  const auto check = checkFor(row);
  if (!check)
    return notesfile::changedByOthers(QStringLiteral("update the note in"), m_path);
  return notesfile::replacenote(m_path, *check, title, text);
}

Status Notebook::remove(int row) {
  const auto check = checkFor(row);
  if (!check)
    return notesfile::changedByOthers(QStringLiteral("delete the note from"), m_path);
  return notesfile::deletenote(m_path, *check);
}

Status Notebook::saveAs(const QString& target) const { return notesfile::copynotesfile(m_path, target); }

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

// A change this notebook made is listed again right after it, so only a file
// that differs from the last listing was changed by someone else.
void Notebook::lookForOutsideChange() {
  if (!hasFile())
    return;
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
