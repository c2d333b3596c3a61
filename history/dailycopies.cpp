/*
 * Keeps a dated copy of a notes file for each day on which it is changed. A change passes through
 * before(), which has start() begin a CopyJob if today's copy is due, then calls protect() on the
 * jobs under way for that file; afterChange() answers those calls with changed(). When a job ends,
 * its own thread runs ended(), which thins out the old copies, settles the day and puts the job in
 * m_ended for reap() to drop on another thread. The changing threads and the job threads share the
 * maps, under m_mutex.
 */
#include "dailycopies.h"

#include "changeobserver.h"
#include "clock.h"
#include "copyjob.h"
#include "filelock.h"
#include "folders.h"
#include "recordfile.h"
#include "room.h"
#include "rotation.h"
#include "sysio.h"
#include "userfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace history {

using durable::Error;
using durable::Status;
namespace sysio = durable::sysio;

namespace {

const QString& kOperation = kCopyOperation;
const QString kDateForm = QStringLiteral("yyyy-MM-dd");
const QString kSuffix = QStringLiteral(".jtf");

bool exists(const QString& path) {
  struct ::stat info {};
  return sysio::stat(QFile::encodeName(path).constData(), &info) == 0;
}

// Gives an invalid date unless the name is a date and the suffix: 2024-05-01.jtf gives 1 May 2024,
// notes.jtf gives none. Callers skip invalid dates, so such a file is neither listed nor rotated
// away.
QDate dateOf(const QString& name) {
  if (!name.endsWith(kSuffix))
    return {};
  return QDate::fromString(name.chopped(kSuffix.size()), kDateForm);
}

// A file for the copy, without a name until it is whole where the file
// system allows (nothing is left behind by a crash then), else a scratch
// file whose lock tells rotateCopies() that it is still being written.
Status makeCopyFile(const QString& folder, const QDate& day, int& fd, QString& scratch) {
  fd = sysio::openUnnamed(QFile::encodeName(folder).constData(), 0600);
  if (fd >= 0)
    return {};
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    return Error{kOperation, folder, durable::systemReason(errno)};
  // Gives names such as .2024-05-01.jtf-XXXXXX. The part after .jtf keeps list() from taking one
  // for a copy, and the form has to match the filter by which rotateCopies() finds scratch files.
  QByteArray pattern = QFile::encodeName(folder + QStringLiteral("/.") + day.toString(kDateForm) + kSuffix +
                                         QStringLiteral("-XXXXXX"));
  fd = sysio::makeScratch(pattern.data());
  if (fd < 0)
    return Error{kOperation, folder, durable::systemReason(errno)};
  scratch = QFile::decodeName(pattern);
  if (durable::tryLockExclusive(fd) != 0 || sysio::fchmod(fd, 0600) != 0) {
    const int error = errno;
    sysio::close(fd);
    sysio::unlink(pattern.constData());
    return Error{kOperation, folder, durable::systemReason(error)};
  }
  return {};
}

}  // namespace

void rotateCopies(const QString& folder) {
  const QDir dir(folder);
  QList<QDate> dates;
  for (const QString& name : dir.entryList({QStringLiteral("*") + kSuffix}, QDir::Files))
    if (const QDate date = dateOf(name); date.isValid())
      dates << date;
  const QList<QDate> kept = copiesToKeep(dates);
  for (const QDate& date : dates)
    if (!kept.contains(date))
      sysio::unlink(QFile::encodeName(dir.filePath(date.toString(kDateForm) + kSuffix)).constData());
  // Scratch files of copies that were cut short: no live copy holds them.
  for (const QString& name : dir.entryList({QStringLiteral(".*") + kSuffix + QStringLiteral("-*")},
                                           QDir::Files | QDir::Hidden)) {
    const QByteArray path = QFile::encodeName(dir.filePath(name));
    const int fd = sysio::open(path.constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
      continue;
    if (durable::tryLockExclusive(fd) == 0)
      sysio::unlink(path.constData());
    sysio::close(fd);
  }
}

DailyCopies& DailyCopies::instance() {
  static DailyCopies copies;
  return copies;
}

DailyCopies::DailyCopies() = default;

DailyCopies::~DailyCopies() {
  // The jobs are taken out of the maps so that they can be dropped with m_mutex free: dropping one
  // waits for its thread, which may itself be waiting for the mutex in ended().
  std::vector<std::shared_ptr<CopyJob>> jobs;
  {
    const std::lock_guard lock(m_mutex);
    for (auto& [folder, days] : m_running)
      for (auto& [day, job] : days)
        jobs.push_back(job);
    m_running.clear();
    m_protected.clear();
  }
  // A copy cut short at the end leaves nothing behind; the next change makes
  // it again.
  for (const auto& job : jobs)
    job->cancel();
  jobs.clear();
  reap();
}

std::optional<QString> DailyCopies::folderFor(const QString& notesFile) {
  return durable::notesFileStateFolder(QStringLiteral("copies"), notesFile);
}

QList<EarlierCopy> DailyCopies::list(const QString& notesFile) {
  const std::optional<QString> folder = folderFor(notesFile);
  if (!folder)
    return {};
  QList<EarlierCopy> copies;
  for (const QFileInfo& info : QDir(*folder).entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files))
    if (const QDate date = dateOf(info.fileName()); date.isValid())
      copies << EarlierCopy{info.filePath(), date, info.size()};
  std::sort(copies.begin(), copies.end(), [](const EarlierCopy& a, const EarlierCopy& b) { return a.date > b.date; });
  return copies;
}

std::optional<QString> DailyCopies::cachedFolder(const QString& notesFile) {
  {
    const std::lock_guard lock(m_mutex);
    if (const auto found = m_folders.find(notesFile); found != m_folders.end())
      return found->second;
  }
  // Finding the key reads the mount table: once per notes file.
  const std::optional<QString> folder = folderFor(notesFile);
  if (folder) {
    const std::lock_guard lock(m_mutex);
    m_folders[notesFile] = *folder;
  }
  return folder;
}

Status DailyCopies::beforeChange(const QString& notesFile, qint64 offset, qint64 length, int minimumFreePercent) {
  return before(notesFile, -1, {{offset, length}}, minimumFreePercent);
}

Status DailyCopies::beforeChange(const QString& notesFile, int lockedFile,
                                 const std::vector<std::pair<qint64, qint64>>& overwritten, int minimumFreePercent) {
  return before(notesFile, lockedFile, overwritten, minimumFreePercent);
}

Status DailyCopies::before(const QString& notesFile, int lockedFile,
                           const std::vector<std::pair<qint64, qint64>>& overwritten, int minimumFreePercent) {
  const std::optional<QString> folder = cachedFolder(notesFile);
  if (!folder)
    return Error{kOperation, notesFile, QStringLiteral("there is no home folder to keep copies in")};
  const QDate today = now().date();
  bool due = false;
  {
    const std::lock_guard lock(m_mutex);
    reap();
    const auto settled = m_settled.find(*folder);
    // While today's copy is still being written the day is not settled yet, so the running jobs
    // are looked at too; otherwise a second change would start a second copy.
    due = (settled == m_settled.end() || settled->second != today) && !m_running[*folder].count(today);
  }
  Status outcome;
  if (due) {
    // A copy already on disk, say from an earlier run, settles the day. So does a notes file that
    // does not exist yet: there is nothing to copy, and a file made today gets its first copy on a
    // later day.
    if (exists(*folder + QLatin1Char('/') + today.toString(kDateForm) + kSuffix) || !exists(notesFile)) {
      const std::lock_guard lock(m_mutex);
      m_settled[*folder] = today;
    } else {
      // A failure here leaves the day unsettled, so the next change tries again. A job that fails
      // after it began settles the day in ended().
      outcome = start(notesFile, *folder, today, minimumFreePercent, lockedFile);
    }
  }
  // Every copy under way keeps what this change overwrites.
  Jobs jobs;
  {
    const std::lock_guard lock(m_mutex);
    for (const auto& [day, job] : m_running[*folder])
      jobs.push_back(job);
    // With two jobs and three ranges this adds six entries, three for each job, to match the three
    // protect() calls each gets below. Without ranges it adds one for each job, for protect(0, 0).
    Jobs& protectedJobs = m_protected[*folder];
    // One entry for each protect(), each ended by one changed().
    for (std::size_t range = 0; range < std::max<std::size_t>(overwritten.size(), 1); ++range)
      protectedJobs.insert(protectedJobs.end(), jobs.begin(), jobs.end());
  }
  // m_mutex is free here because protect() may have blocks to copy first, and a job that ends
  // meanwhile needs the mutex in ended().
  for (const auto& job : jobs) {
    if (overwritten.empty())
      job->protect(0, 0);  // only waits for the change's end to look at the file again
    for (const auto& [offset, length] : overwritten)
      job->protect(offset, length);
  }
  return outcome;
}

void DailyCopies::afterChange(const QString& notesFile) {
  Jobs jobs;
  {
    const std::lock_guard lock(m_mutex);
    const auto folder = m_folders.find(notesFile);
    if (folder == m_folders.end())
      return;
    // The swap empties the list, so each protect() is answered once, and changed() runs without
    // m_mutex.
    jobs.swap(m_protected[folder->second]);
  }
  for (const auto& job : jobs)
    job->changed();
}

Status DailyCopies::start(const QString& notesFile, const QString& folder, const QDate& today, int minimumFreePercent,
                          int lockedFile) {
  if (Status made = makeFolder(folder, kOperation); !made.ok())
    return made;
  // Asked with size 0, since a clone shares the file's blocks. The full size is counted only once
  // cloning has failed.
  if (Status room = roomFor(folder, 0, minimumFreePercent, kOperation); !room.ok())
    return room;
  // The moment the copy is of: under the lock, no change is half made.
  std::optional<notesfile::RecordFile> opened;
  if (lockedFile < 0) {
    auto locked = notesfile::RecordFile::openForChange(notesFile, notesfile::RecordFile::Access::ReadExisting,
                                                       kOperation);
    if (!locked)
      return locked.error();
    opened.emplace(std::move(locked.value()));
    lockedFile = opened->descriptor();
  }
  struct ::stat info {};
  if (sysio::fstat(lockedFile, &info) != 0)
    return Error{kOperation, notesFile, durable::systemReason(errno)};
  CopyJob::Start start;
  start.notesFile = notesFile;
  start.size = info.st_size;
  start.modified = info.st_mtim;
  start.target = folder + QLatin1Char('/') + today.toString(kDateForm) + kSuffix;
  if (Status made = makeCopyFile(folder, today, start.copy, start.scratch); !made.ok())
    return made;
  const auto abandon = [&](const Status& failure) {
    sysio::close(start.copy);
    if (!start.scratch.isEmpty())
      sysio::unlink(QFile::encodeName(start.scratch).constData());
    return failure;
  };
  // After a clone source stays -1, as nothing is left to read, but the copy still goes through a
  // CopyJob to get its name.
  start.cloned = sysio::cloneFile(start.copy, lockedFile) == 0;
  if (!start.cloned) {
    if (Status room = roomFor(folder, start.size, minimumFreePercent, kOperation); !room.ok())
      return abandon(room);
    // The copy reads a descriptor of its own, which holds no lock.
    if (opened) {
      // A duplicate shares the lock, which is let go of through it.
      start.source = ::fcntl(lockedFile, F_DUPFD_CLOEXEC, 0);
      if (start.source < 0)
        return abandon(Error{kOperation, notesFile, durable::systemReason(errno)});
    } else {
      // The lock is the change's: the copy opens the file anew, which
      // under the lock is the very file the change has open.
      start.source = sysio::open(QFile::encodeName(notesFile).constData(), O_RDONLY | O_CLOEXEC);
      struct ::stat reopened {};
      // Device and inode show whether the name still leads to the locked file. If another file was
      // renamed into place meanwhile, the copy would be of that one, so the attempt ends with
      // ESTALE.
      if (start.source < 0 || sysio::fstat(start.source, &reopened) != 0 || reopened.st_dev != info.st_dev ||
          reopened.st_ino != info.st_ino) {
        const int error = start.source < 0 ? errno : ESTALE;
        if (start.source >= 0)
          sysio::close(start.source);
        return abandon(Error{kOperation, notesFile, durable::systemReason(error)});
      }
    }
  }
  if (opened) {
    (void)opened->close();  // only read
    // The lock belongs to the open file, which the duplicate keeps open after the close above.
    // Without this step the notes file would stay locked for as long as the job holds its source.
    if (start.source >= 0)
      (void)sysio::lock(start.source, LOCK_UN);
  }

  auto job = std::make_shared<CopyJob>(std::move(start), [this, notesFile, folder, today](const QString& copy,
                                                                                     const Status& outcome) {
    ended(notesFile, folder, today, copy, outcome);
  });
  {
    const std::lock_guard lock(m_mutex);
    // Entered before begin(), because a short copy can end at once and ended() must find the job
    // here to take it out. Entered later, it would stay listed and waitForCopies() would not
    // return.
    m_running[folder][today] = job;
  }
  job->begin();
  return {};
}

void DailyCopies::ended(const QString& notesFile, const QString& folder, const QDate& day, const QString& copy,
                        const Status& outcome) {
  Status told = outcome;
  if (outcome.ok()) {
    // Old copies are removed only after a new one was made, so a run of failures does not use up
    // the kept ones.
    rotateCopies(folder);
    if (Status flushed = flushFolder(folder, kOperation); !flushed.ok())
      told = Status::doneWithWarning(flushed.error());
  }
  {
    const std::lock_guard lock(m_mutex);
    auto& running = m_running[folder];
    if (const auto found = running.find(day); found != running.end()) {
      // This is the job's own thread, and dropping the last reference here would make the thread
      // wait for itself. m_ended holds the job until reap().
      m_ended.push_back(found->second);
      running.erase(found);
    }
    // Set after a failure too, which ends the attempts for that day. The date only moves forward:
    // a copy of 1 May that ends once 2 May is settled must not make 2 May due again.
    if (!m_settled.count(folder) || m_settled[folder] < day)
      m_settled[folder] = day;
    m_idle.notify_all();
  }
  if (told.ok())
    emit copyMade(notesFile, copy);
  else
    emit copyFailed(notesFile, told.error().message());
}

// before() and waitForCopies() call this with m_mutex held. A job enters m_ended in the last block
// of ended() that takes that mutex.
void DailyCopies::reap() {
  std::vector<std::shared_ptr<CopyJob>> ended;
  ended.swap(m_ended);
  // Dropped here, off the jobs' own threads: each waits for its thread.
  ended.clear();
}

void DailyCopies::waitForCopies() {
  std::unique_lock lock(m_mutex);
  // A folder keeps its entry in m_running after its last job is gone, so the inner maps are
  // tested, not m_running itself.
  m_idle.wait(lock, [&] {
    return std::all_of(m_running.begin(), m_running.end(), [](const auto& folder) { return folder.second.empty(); });
  });
  reap();
}

namespace {

// Tells DailyCopies of the changes of one notes file, from inside each.
class CopyBeforeChanges : public notesfile::ChangeObserver {
 public:
  CopyBeforeChanges(QString notesFile, int minimumFreePercent)
      : m_notesFile(std::move(notesFile)), m_minimumFreePercent(minimumFreePercent) {}

  void aheadOf(const notesfile::ChangeAhead& change) override {
    DailyCopies& copies = DailyCopies::instance();
    if (Status copied = copies.beforeChange(m_notesFile, change.descriptor, change.overwritten, m_minimumFreePercent);
        !copied.ok())
      emit copies.copyFailed(m_notesFile, copied.error().message());
  }
  // Uses the name given to observe(), not the one passed in, because afterChange() finds the
  // folder under the name that beforeChange() was given.
  void after(const QString&) override { DailyCopies::instance().afterChange(m_notesFile); }

 private:
  QString m_notesFile;
  int m_minimumFreePercent;
};

}  // namespace

std::shared_ptr<void> DailyCopies::observe(const QString& notesFile, int minimumFreePercent) {
  return notesfile::observeChanges(notesFile, std::make_shared<CopyBeforeChanges>(notesFile, minimumFreePercent));
}

void DailyCopies::forgetForTests() {
  const std::lock_guard lock(m_mutex);
  // A copy of the day that is already on disk still settles it again at the next change.
  m_settled.clear();
}

}  // namespace history
