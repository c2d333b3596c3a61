#include "draftstore.h"

#include "filelock.h"
#include "recordlayout.h"
#include "replacementfile.h"
#include "sysio.h"
#include "userfolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

using durable::Error;
using durable::Status;
namespace sysio = durable::sysio;

namespace {

const QString kKeepOperation = QStringLiteral("keep the unsaved note in");
const QString kRemoveOperation = QStringLiteral("remove the kept draft");
const QString kReadOperation = QStringLiteral("read the unsaved note kept in");
const QString kConfirmOperation = QStringLiteral("confirm that the change is safely on disk for");

const QRegularExpression kDraftName(QStringLiteral("^([0-9a-f]{16})-([0-9a-f]{16})\\.draft$"));
const QRegularExpression kLockName(QStringLiteral("^([0-9a-f]{16})\\.lock$"));
// A replacement file's scratch file, left by a keep that was killed.
const QRegularExpression kScratchName(QStringLiteral("^\\.([0-9a-f]{16}-[0-9a-f]{16}\\.draft)\\.saving-[A-Za-z0-9]{6}$"));

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// The whole of an open file, up to one byte beyond what a draft may hold,
// so that a longer one reads as too long.
std::optional<QByteArray> readAll(int fd) {
  QByteArray bytes;
  char block[65536];
  for (;;) {
    const ssize_t got = sysio::pread(fd, block, sizeof block, static_cast<off_t>(bytes.size()));
    if (got < 0)
      return std::nullopt;
    if (got == 0)
      return bytes;
    bytes.append(block, got);
    if (bytes.size() > kMaxDraftFileSize)
      return bytes;
  }
}

std::optional<QByteArray> readFile(const QString& path) {
  const int fd = sysio::open(encoded(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0)
    return std::nullopt;
  struct ::stat info {};
  std::optional<QByteArray> bytes;
  if (sysio::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    bytes = readAll(fd);
  sysio::close(fd);
  return bytes;
}

bool sameFile(int fd, const QString& path) {
  struct ::stat held {};
  struct ::stat named {};
  return sysio::fstat(fd, &held) == 0 && sysio::stat(encoded(path).constData(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The lock of an ended session, or -1 while the session lives (or the lock
// cannot be had). The lock file must still be the one at its name: an
// adopter removes it once the session's drafts are taken over.
int takeLockOf(const QString& lockFile) {
  const QByteArray name = encoded(lockFile);
  int fd = sysio::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  if (fd < 0)
    fd = sysio::open(name.constData(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0)
    return -1;
  if (durable::tryLockExclusive(fd) != 0 || !sameFile(fd, lockFile)) {
    sysio::close(fd);
    return -1;
  }
  return fd;
}

// Where earlier versions kept the drafts of a notes file: one file, named by
// a digest of the file's absolute path as it was given.
std::optional<QString> oldDraftFile(const QString& absolutePath) {
  const std::optional<QString> state = durable::userStateFolder();
  if (!state)
    return std::nullopt;
  const QByteArray digest = QCryptographicHash::hash(encoded(absolutePath), QCryptographicHash::Sha256);
  return *state + QStringLiteral("/drafts/") + QString::fromLatin1(digest.toHex().left(32)) +
         QStringLiteral(".draft");
}

}  // namespace

QString DraftStore::newId() {
  return QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
}

DraftStore::DraftStore(const QString& notesFile, const QString& session) : m_notesFile(notesFile), m_session(session) {}

DraftStore::~DraftStore() { release(); }

const std::optional<QString>& DraftStore::folder() {
  if (!std::exchange(m_folderFound, true))
    m_folder = durable::notesFileStateFolder(QStringLiteral("drafts"), m_notesFile);
  return m_folder;
}

QString DraftStore::fileOf(const QString& draftId) {
  if (!folder())
    return QString();
  return *m_folder + QLatin1Char('/') + m_session + QLatin1Char('-') + draftId + QStringLiteral(".draft");
}

// Every missing folder down to the drafts folder is made private: drafts
// hold what the user typed.
Status DraftStore::ensureFolder() {
  const QString folder = QDir::cleanPath(*m_folder);
  qsizetype from = 1;
  for (;;) {
    const qsizetype slash = folder.indexOf(QLatin1Char('/'), from);
    const QString level = slash < 0 ? folder : folder.left(slash);
    const QByteArray name = encoded(level);
    struct ::stat info {};
    if (sysio::stat(name.constData(), &info) != 0) {
      if (errno != ENOENT)
        return Error{kKeepOperation, level, durable::systemReason(errno)};
      if (sysio::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return Error{kKeepOperation, level, durable::systemReason(errno)};
    } else if (!S_ISDIR(info.st_mode)) {
      return Error{kKeepOperation, level, durable::systemReason(ENOTDIR)};
    }
    if (slash < 0)
      return {};
    from = slash + 1;
  }
}

Status DraftStore::ensureLocked() {
  if (m_lock >= 0)
    return {};
  if (!folder())
    return Error{kKeepOperation, m_notesFile, QStringLiteral("there is no home folder to keep it in")};
  if (Status made = ensureFolder(); !made.ok())
    return made;
  const QString lockFile = *m_folder + QLatin1Char('/') + m_session + QStringLiteral(".lock");
  const int fd = sysio::open(encoded(lockFile).constData(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  if (fd < 0)
    return Error{kKeepOperation, lockFile, durable::systemReason(errno)};
  if (const int error = durable::tryLockExclusive(fd); error != 0) {
    sysio::close(fd);
    return Error{kKeepOperation, lockFile, durable::systemReason(error)};
  }
  m_lock = fd;
  return {};
}

Status DraftStore::syncFolder(const QString& operation, const QString& shownPath) const {
  const int fd = sysio::open(encoded(QFileInfo(shownPath).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0)
    return Error{operation, shownPath, durable::systemReason(errno)};
  const int synced = sysio::fsyncDir(fd);
  const int error = errno;
  sysio::close(fd);
  if (synced != 0)
    return Error{operation, shownPath, durable::systemReason(error)};
  return {};
}

Status DraftStore::keep(const Draft& draft) {
  if (Status locked = ensureLocked(); !locked.ok())
    return locked;
  const QByteArray bytes = serializeDraft(draft);
  // Only the user may read what the user typed.
  auto replacement = durable::ReplacementFile::create(
      fileOf(draft.id), kKeepOperation, durable::ReplacementFile::Identity{0600, ::geteuid(), ::getegid()});
  if (!replacement)
    return replacement.error();
  m_onDisk.insert(draft.id);
  if (Status appended = replacement.value().append(bytes.constData(), bytes.size()); !appended.ok())
    return appended;
  return replacement.value().commit();
}

Status DraftStore::remove(const QString& draftId) {
  if (!folder())
    return {};  // nothing was ever kept
  const QString file = fileOf(draftId);
  if (sysio::unlink(encoded(file).constData()) != 0) {
    if (errno != ENOENT)
      return Error{kRemoveOperation, file, durable::systemReason(errno)};
    m_onDisk.remove(draftId);
    return {};  // removed before, and flushed then
  }
  m_onDisk.remove(draftId);
  // Gone once the unlink is done; a failing flush only leaves it unconfirmed.
  if (Status synced = syncFolder(kConfirmOperation, file); !synced.ok())
    return Status::doneWithWarning(synced.error());
  return {};
}

Error DraftStore::moveAside(const QString& path, const QString& problem) {
  QString aside = path + QStringLiteral(".damaged");
  for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n) {
    if (n > 100)
      return Error{kReadOperation, path, problem};
    aside = path + QStringLiteral(".damaged-") + QString::number(n);
  }
  if (sysio::rename(encoded(path).constData(), encoded(aside).constData()) != 0)
    return Error{kReadOperation, path, problem};
  (void)syncFolder(kConfirmOperation, aside);  // at worst it is told of again
  return Error{kReadOperation, aside, problem};
}

// One draft file of this session or of an ended one, whose lock is held.
// Returns whether it is gone from its place: taken over, removed as
// stored, or moved aside.
bool DraftStore::adoptFile(const QString& name, const QString& draftId, Left& left) {
  const QString path = *m_folder + QLatin1Char('/') + name;
  const std::optional<QByteArray> bytes = readFile(path);
  if (!bytes)
    return false;
  DraftReading reading = parseDraft(*bytes);
  if (reading.outcome == DraftReading::Outcome::Damaged) {
    Error told = moveAside(path, reading.problem);
    const bool moved = told.path != path;
    left.damaged.append(std::move(told));
    return moved;
  }
  if (reading.outcome != DraftReading::Outcome::Read)
    return false;
  Draft draft = std::move(reading.drafts.first());
  draft.id = draftId;
  if (draft.storing && notesFileHolds(m_notesFile, draft))
    return sysio::unlink(encoded(path).constData()) == 0;
  const QString own = fileOf(draftId);
  if (path != own) {
    if (!ensureLocked().ok() || sysio::rename(encoded(path).constData(), encoded(own).constData()) != 0)
      return false;
  }
  m_onDisk.insert(draftId);
  left.drafts.append(std::move(draft));
  return true;
}

DraftStore::Left DraftStore::adoptLeft() {
  Left left;
  if (!folder())
    return left;
  const QStringList names = QDir(*m_folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  QHash<QString, QStringList> draftsOf;  // session: its draft file names
  QStringList sessions;
  QStringList scratch;
  for (const QString& name : names) {
    if (const auto match = kDraftName.match(name); match.hasMatch()) {
      draftsOf[match.captured(1)].append(name);
      if (!sessions.contains(match.captured(1)))
        sessions.append(match.captured(1));
    } else if (const auto lock = kLockName.match(name); lock.hasMatch()) {
      if (!sessions.contains(lock.captured(1)))
        sessions.append(lock.captured(1));
    } else if (const auto killed = kScratchName.match(name); killed.hasMatch()) {
      scratch.append(killed.captured(1));
    }
  }

  for (const QString& session : sessions) {
    const bool own = session == m_session;
    int lock = -1;
    if (own) {
      if (!ensureLocked().ok())
        continue;
    } else {
      lock = takeLockOf(*m_folder + QLatin1Char('/') + session + QStringLiteral(".lock"));
      if (lock < 0)
        continue;  // it lives: its drafts are its own
    }
    // The scratch files of its keeps that were killed part way.
    for (const QString& target : scratch)
      if (target.startsWith(session))
        durable::ReplacementFile::removeAbandoned(*m_folder + QLatin1Char('/') + target);
    bool allGone = true;
    for (const QString& name : draftsOf.value(session))
      allGone = adoptFile(name, kDraftName.match(name).captured(2), left) && allGone;
    (void)syncFolder(kConfirmOperation, *m_folder + QLatin1Char('/') + session);  // at worst adopted again
    if (!own) {
      if (allGone)
        sysio::unlink(encoded(*m_folder + QLatin1Char('/') + session + QStringLiteral(".lock")).constData());
      sysio::close(lock);
    }
  }

  const QFileInfo notes(m_notesFile);
  adoptOldDrafts(notes.absoluteFilePath(), left);
  if (const QString canonical = notes.canonicalFilePath(); !canonical.isEmpty() && canonical != notes.absoluteFilePath())
    adoptOldDrafts(canonical, left);
  return left;
}

// The old single file holds at most two drafts. Each is kept here under a
// name made from the old file's bytes, so that a run killed before the old
// file was removed does not take them over twice.
void DraftStore::adoptOldDrafts(const QString& absolutePath, Left& left) {
  const std::optional<QString> file = oldDraftFile(absolutePath);
  if (!file)
    return;
  const int fd = sysio::open(encoded(*file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0)
    return;
  struct ::stat info {};
  std::optional<QByteArray> bytes;
  // Held while it is taken over: another window opening the same file now
  // waits its turn, and then finds it gone.
  if (sysio::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && durable::tryLockExclusive(fd) == 0 &&
      sameFile(fd, *file))
    bytes = readAll(fd);
  if (!bytes) {
    sysio::close(fd);
    return;
  }
  DraftReading reading = parseOldDrafts(*bytes, absolutePath);
  if (reading.outcome == DraftReading::Outcome::Damaged) {
    left.damaged.append(moveAside(*file, reading.problem));
    sysio::close(fd);
    return;
  }
  if (reading.outcome != DraftReading::Outcome::Read) {
    sysio::close(fd);
    return;
  }
  const QStringList present = QDir(*m_folder).entryList(QDir::Files);
  bool allKept = true;
  for (qsizetype i = 0; i < reading.drafts.size(); ++i) {
    Draft draft = reading.drafts[i];
    draft.id = QString::fromLatin1(
        QCryptographicHash::hash(*bytes + QByteArray::number(i), QCryptographicHash::Sha256).toHex().left(16));
    const QString suffix = QLatin1Char('-') + draft.id + QStringLiteral(".draft");
    if (std::any_of(present.begin(), present.end(), [&](const QString& name) { return name.endsWith(suffix); }))
      continue;  // taken over by an earlier run
    if (!keep(draft).ok()) {
      allKept = false;
      continue;
    }
    left.drafts.append(std::move(draft));
  }
  if (allKept && sysio::unlink(encoded(*file).constData()) == 0)
    (void)syncFolder(kConfirmOperation, *file);
  sysio::close(fd);
}

void DraftStore::release() {
  if (m_lock < 0)
    return;
  // Removed while it is still held, so that nobody takes a lock on it that
  // another could take too on a new file of that name.
  if (m_onDisk.isEmpty())
    sysio::unlink(encoded(*m_folder + QLatin1Char('/') + m_session + QStringLiteral(".lock")).constData());
  sysio::close(m_lock);
  m_lock = -1;
}

bool notesFileHolds(const QString& notesFile, const Draft& draft) {
  if (!draft.storing)
    return false;
  if (draft.becomes.isEmpty())
    return true;
  QFile file(notesFile);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  constexpr qint64 kRecord = static_cast<qint64>(notesfile::layout::kRecordSize);
  const qint64 records = file.size() / kRecord;
  const qsizetype wanted = draft.becomes.size();
  const auto digestAt = [&](qint64 position) -> QByteArray {
    QByteArray record(kRecord, '\0');
    if (!file.seek((position - 1) * kRecord) || file.read(record.data(), kRecord) != kRecord)
      return {};
    return recordDigest(record.constData() + notesfile::layout::kContentOffset);
  };
  const auto holdsFrom = [&](qint64 first, const std::vector<QByteArray>& digests) {
    for (qsizetype k = 0; k < wanted; ++k)
      if (digests[static_cast<std::size_t>(first - 1 + k)] != draft.becomes[k])
        return false;
    return true;
  };
  // Where it was written, most likely.
  if (draft.becomesAt >= 1 && draft.becomesAt - 1 + wanted <= records) {
    bool all = true;
    for (qsizetype k = 0; k < wanted && all; ++k)
      all = digestAt(draft.becomesAt + k) == draft.becomes[k];
    if (all)
      return true;
  }
  // Anywhere: every record's digest, once.
  std::vector<QByteArray> digests;
  digests.reserve(static_cast<std::size_t>(records));
  if (!file.seek(0))
    return false;
  QByteArray record(kRecord, '\0');
  for (qint64 position = 1; position <= records; ++position) {
    if (file.read(record.data(), kRecord) != kRecord)
      return false;
    digests.push_back(recordDigest(record.constData() + notesfile::layout::kContentOffset));
  }
  for (qint64 first = 1; first + wanted - 1 <= records; ++first)
    if (holdsFrom(first, digests))
      return true;
  return false;
}
