#include "keptnotes.h"

#include "folders.h"
#include "recordfile.h"
#include "replacementfile.h"
#include "room.h"
#include "sysio.h"
#include "userfolders.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace history {

using durable::Error;
using durable::Result;
using durable::Status;
using notesfile::RecordFile;

namespace {

const QString kKeepOperation = QStringLiteral("keep the deleted or replaced note in");
const QString kReadOperation = QStringLiteral("read the kept notes in");
const QString kRemoveOperation = QStringLiteral("remove the kept note from");
constexpr qint64 kEntry = KeptNote::kEntrySize;

Error nowhere(const QString& operation, const QString& notesFile) {
  return Error{operation, notesFile, QStringLiteral("there is no home folder to keep deleted and replaced notes in")};
}

struct Entry {
  KeptNote note;
  QByteArray bytes;
};

bool exists(const QString& path) {
  struct ::stat info {};
  return durable::sysio::stat(QFile::encodeName(path).constData(), &info) == 0;
}

// The whole entries of the open kept notes, oldest first; what is not a
// whole entry is passed over.
Result<std::vector<Entry>> readEntries(const RecordFile& file) {
  const qint64 size = file.sizeAtOpen();
  QByteArray all(size, Qt::Uninitialized);
  auto got = file.readAt(0, all.data(), size);
  if (!got)
    return got.error();
  std::vector<Entry> entries;
  for (qint64 at = 0; at + kEntry <= got.value(); at += kEntry) {
    if (std::optional<KeptNote> note = KeptNote::fromEntry(all.constData() + at))
      entries.push_back(Entry{std::move(*note), all.mid(at, kEntry)});
  }
  return entries;
}

// What this process last left the kept notes as, each of them: the same
// file at the same size holds nothing a crash cut short since.
struct Appended {
  dev_t device = 0;
  ino_t inode = 0;
  qint64 size = -1;
};

std::mutex& appendedMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<QString, Appended>& appended() {
  static std::map<QString, Appended> byStore;
  return byStore;
}

bool appendedLastHere(const QString& store, const struct ::stat& info) {
  const std::lock_guard lock(appendedMutex());
  const auto found = appended().find(store);
  return found != appended().end() && found->second.device == info.st_dev && found->second.inode == info.st_ino &&
         found->second.size == info.st_size;
}

void rememberAppended(const QString& store, const struct ::stat& info, qint64 size) {
  const std::lock_guard lock(appendedMutex());
  appended()[store] = Appended{info.st_dev, info.st_ino, size};
}

// Where the whole entries end: a last entry a crash cut short, or left
// written only in part, is not one. Checked unless this process wrote the
// end itself.
Result<qint64> wholeEntriesEnd(const QString& store, const RecordFile& file) {
  if (appendedLastHere(store, file.info()))
    return file.sizeAtOpen();
  const qint64 end = file.sizeAtOpen() / kEntry * kEntry;
  if (end == 0)
    return end;
  QByteArray last(kEntry, Qt::Uninitialized);
  auto got = file.readAt(end - kEntry, last.data(), kEntry);
  if (!got)
    return got.error();
  return KeptNote::fromEntry(last.constData()) ? end : end - kEntry;
}

// Writes the kept notes anew with only the entries given, and renames them
// into place while the lock on the old ones is held.
Status writeAnew(const QString& store, const std::vector<Entry>& entries, const QString& operation) {
  auto replacement =
      durable::ReplacementFile::create(store, operation, durable::ReplacementFile::Identity{0600, ::geteuid(), ::getegid()});
  if (!replacement)
    return replacement.error();
  for (const Entry& entry : entries) {
    if (Status appended = replacement.value().append(entry.bytes.constData(), entry.bytes.size()); !appended.ok())
      return appended;
  }
  replacement.value().removeAbandonedBeside();
  return replacement.value().commit();
}

// Opens existing kept notes under their lock; nothing when there are none.
Result<std::optional<RecordFile>> openExisting(const QString& store, const QString& operation) {
  if (!exists(store))
    return std::optional<RecordFile>();
  auto opened = RecordFile::openForChange(store, RecordFile::Access::ReadExisting, operation);
  if (!opened) {
    if (!exists(store))  // removed meanwhile
      return std::optional<RecordFile>();
    return opened.error();
  }
  return std::optional<RecordFile>(std::move(opened.value()));
}

// The whole entries of existing kept notes, read under their lock, which is
// held as long as file is; no file when none are kept.
struct Held {
  std::optional<RecordFile> file;
  std::vector<Entry> entries;
};

Result<Held> readHeld(const std::optional<QString>& store, const QString& operation, const QString& notesFile) {
  if (!store)
    return nowhere(operation, notesFile);
  auto opened = openExisting(*store, operation);
  if (!opened)
    return opened.error();
  Held held;
  if (!opened.value())
    return held;
  held.file = std::move(opened.value());
  auto entries = readEntries(*held.file);
  if (!entries)
    return entries.error();
  held.entries = std::move(entries.value());
  return held;
}

}  // namespace

KeptNotes::KeptNotes(QString notesFile) : m_notesFile(std::move(notesFile)) {}

std::optional<QString> KeptNotes::storePath() const {
  const std::optional<QString> state = durable::userStateFolder();
  if (!state)
    return std::nullopt;
  // Found once for each notes file (and state folder): its key reads the
  // mount table, which would cost a keep more than its flush.
  static std::mutex mutex;
  static std::map<std::pair<QString, QString>, QString> found;
  const std::pair<QString, QString> key{*state, m_notesFile};
  {
    const std::lock_guard lock(mutex);
    if (const auto known = found.find(key); known != found.end())
      return known->second;
  }
  const std::optional<QString> folder = durable::notesFileStateFolder(QStringLiteral("history"), m_notesFile);
  if (!folder)
    return std::nullopt;
  const QString store = *folder + QStringLiteral("/kept.jtf");
  const std::lock_guard lock(mutex);
  found[key] = store;
  return store;
}

Status KeptNotes::keep(const KeptNote& note, int minimumFreePercent) const {
  return keep(QList<KeptNote>{note}, minimumFreePercent);
}

Status KeptNotes::keep(const QList<KeptNote>& notes, int minimumFreePercent) const {
  if (notes.isEmpty())
    return {};
  const std::optional<QString> store = storePath();
  if (!store)
    return nowhere(kKeepOperation, m_notesFile);
  const QString folder = QFileInfo(*store).path();
  const qint64 needed = kEntry * notes.size();
  // The folder is looked for only where there is none: a keep costs its
  // few system calls beside its flush.
  Status room = roomFor(folder, needed, minimumFreePercent, kKeepOperation);
  if (!room.ok() && !exists(folder)) {
    if (Status made = makeFolder(folder, kKeepOperation); !made.ok())
      return made;
    room = roomFor(folder, needed, minimumFreePercent, kKeepOperation);
  }
  if (!room.ok())
    return room;

  auto opened = RecordFile::openForChange(*store, RecordFile::Access::ReadWriteCreate, kKeepOperation);
  if (!opened)
    return opened.error();
  RecordFile& file = opened.value();
  if (file.sizeAtOpen() == 0) {
    // Made just now, or emptied: only for the user, since they are the
    // user's notes, and found again after a power cut.
    if ((file.info().st_mode & 077) != 0 && durable::sysio::fchmod(file.descriptor(), 0600) != 0)
      return file.systemError();
    if (Status flushed = flushFolder(folder, kKeepOperation); !flushed.ok())
      return flushed;
  }
  auto end = wholeEntriesEnd(*store, file);
  if (!end)
    return end.error();
  // The cut and the entries go to disk with the one flush below.
  if (end.value() != file.sizeAtOpen()) {
    if (Status cut = file.truncate(end.value()); !cut.ok())
      return cut;
  }
  QByteArray entries;
  entries.reserve(needed);
  for (const KeptNote& note : notes)
    entries += note.entry();
  Status written = file.writeAt(end.value(), entries.constData(), entries.size());
  if (written.ok())
    written = file.syncData();
  if (!written.ok()) {
    // Whole or not at all: a note said not to be kept is not there.
    if (file.truncate(end.value()).ok())
      (void)file.syncData();
    return written;
  }
  rememberAppended(*store, file.info(), end.value() + entries.size());
  (void)file.close();  // flushed already: a failing close loses nothing
  return {};
}

Result<QList<KeptNote>> KeptNotes::list() const {
  auto held = readHeld(storePath(), kReadOperation, m_notesFile);
  if (!held)
    return held.error();
  std::vector<Entry>& entries = held.value().entries;
  QList<KeptNote> notes;
  notes.reserve(static_cast<qsizetype>(entries.size()));
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    notes.append(std::move(it->note));
  // Kept in the order they left, which is newest last unless the clock was
  // set back meanwhile.
  std::stable_sort(notes.begin(), notes.end(), [](const KeptNote& a, const KeptNote& b) { return a.when > b.when; });
  return notes;
}

Status KeptNotes::remove(const QByteArray& id) const {
  const std::optional<QString> store = storePath();
  auto held = readHeld(store, kRemoveOperation, m_notesFile);
  if (!held)
    return held.error();
  std::vector<Entry>& all = held.value().entries;
  const auto found = std::find_if(all.begin(), all.end(), [&](const Entry& entry) { return entry.note.id() == id; });
  if (found == all.end())
    return {};
  all.erase(found);
  return writeAnew(*store, all, kRemoveOperation);
}

Result<int> KeptNotes::removeOlderThan(int days, const QDateTime& now) const {
  if (days <= 0)
    return 0;
  const std::optional<QString> store = storePath();
  auto held = readHeld(store, kRemoveOperation, m_notesFile);
  if (!held)
    return held.error();
  std::vector<Entry>& all = held.value().entries;
  const QDateTime oldest = now.addDays(-days);
  const auto old = std::remove_if(all.begin(), all.end(), [&](const Entry& entry) { return entry.note.when < oldest; });
  const int removed = static_cast<int>(all.end() - old);
  if (removed == 0)
    return 0;
  all.erase(old, all.end());
  if (Status written = writeAnew(*store, all, kRemoveOperation); !written.ok())
    return written.error();
  return removed;
}

}  // namespace history
