/*
 * Copies a file block by block on a thread of its own while the program may go on changing it.
 * Each change is bracketed by protect(), which first copies the pending blocks the change will
 * touch, and changed(), which records the file's new size and time. run() drives copyAll(),
 * compares the file with that record, starts over through takeSnapshot() if they differ, and names
 * the result in nameIt(). Block states and outcome flags change under m_mutex, with m_wake telling
 * the waiters; the block copying itself runs unlocked.
 */
#include "copyjob.h"

#include "recordfile.h"
#include "sysio.h"

#include <QFile>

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

struct BlockHook {
  std::mutex mutex;
  std::function<void(qint64)> hook;
};

BlockHook& blockHook() {
  static BlockHook instance;
  return instance;
}

// The hook is copied out and called without the lock, so it can block or be replaced meanwhile
// without a deadlock.
void runBlockHook(qint64 block) {
  std::function<void(qint64)> hook;
  {
    const std::lock_guard lock(blockHook().mutex);
    hook = blockHook().hook;
  }
  if (hook)
    hook(block);
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

void CopyJob::setBlockHookForTests(std::function<void(qint64 block)> hook) {
  const std::lock_guard lock(blockHook().mutex);
  blockHook().hook = std::move(hook);
}

CopyJob::CopyJob(Start start, Finished finished)
    : m_start(std::move(start)), m_whenDone(std::move(finished)) {
  // Rounds up: kBlock + 1 bytes make two blocks, an empty file none. For a cloned start all blocks
  // count as done, so protect() has nothing to copy.
  const qint64 blocks = (m_start.size + kBlock - 1) / kBlock;
  m_blocks.assign(static_cast<size_t>(blocks), m_start.cloned ? State::Done : State::Pending);
  m_modified = m_start.modified;
  m_expectedSize = m_start.size;
}

void CopyJob::begin() { m_thread = std::thread([this] { run(); }); }

// The thread uses the descriptors, so it is stopped and joined before they are closed. A scratch
// name still set here means that nameIt() did not complete, and the leftover goes.
CopyJob::~CopyJob() {
  cancel();
  join();
  if (m_start.source >= 0)
    sysio::close(m_start.source);
  if (m_start.copy >= 0)
    sysio::close(m_start.copy);
  if (!m_start.scratch.isEmpty())
    sysio::unlink(QFile::encodeName(m_start.scratch).constData());
}

Error CopyJob::failure(int error) const { return Error{kOperation, m_start.notesFile, durable::systemReason(error)}; }

void CopyJob::protect(qint64 offset, qint64 length) {
  std::unique_lock lock(m_mutex);
  if (m_finished || m_failed || m_cancelled)
    return;
  // Counted before the range is looked at: an append past the snapshot's end copies nothing, yet
  // it alters size and time, so run() has to wait for its changed() too.
  ++m_changesUnderWay;
  // A negative length means up to the end of the snapshot.
  const qint64 end = length < 0 ? m_start.size : std::min(m_start.size, offset + length);
  if (offset >= end)
    return;
  for (qint64 block = offset / kBlock; block * kBlock < end; ++block) {
    State& state = m_blocks[static_cast<size_t>(block)];
    // Someone else is copying this block; a change made now could mix old and new bytes in the
    // copy.
    m_wake.wait(lock, [&] { return state != State::Copying || m_failed || m_cancelled; });
    if (m_failed || m_cancelled)
      return;
    if (state == State::Done)
      continue;
    // Claims the block, so that no other thread takes it while the lock is released.
    state = State::Copying;
    const int source = m_start.source;
    lock.unlock();
    const bool copied = copyBlock(source, block);
    lock.lock();
    state = copied ? State::Done : State::Pending;
    m_wake.notify_all();
    if (!copied)
      return;
  }
}

void CopyJob::changed() {
  const std::lock_guard lock(m_mutex);
  // protect() does not count a change once the job is over, so its changed() can find nothing to
  // take back.
  if (m_changesUnderWay == 0)
    return;
  --m_changesUnderWay;
  // The file as this program's change left it; a change by another
  // program in the moment between that change and this look goes unseen.
  struct ::stat info {};
  if (sysio::fstat(m_start.source, &info) == 0) {
    m_modified = info.st_mtim;
    m_expectedSize = info.st_size;
  }
  m_wake.notify_all();
}

bool CopyJob::finished() const {
  const std::lock_guard lock(m_mutex);
  return m_finished;
}

// Takes effect between blocks: a block under way is still finished. When run() sees the flag it
// leaves without calling m_whenDone.
void CopyJob::cancel() {
  const std::lock_guard lock(m_mutex);
  m_cancelled = true;
  m_wake.notify_all();
}

void CopyJob::join() {
  // A thread cannot join itself, so a call from the job's own thread does nothing.
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
    m_thread.join();
}

void CopyJob::fail(const Error& error) {
  const std::lock_guard lock(m_mutex);
  // The first error is the one reported; later ones are dropped.
  if (!m_failed) {
    m_failed = true;
    m_failure = error;
  }
  m_wake.notify_all();
}

// The caller has marked the block as Copying and does not hold m_mutex, which fail() takes.
bool CopyJob::copyBlock(int source, qint64 block) {
  const qint64 offset = block * kBlock;
  // The last block may be shorter: a file of kBlock + 10 bytes has a second block of 10.
  const qint64 size = std::min(kBlock, m_start.size - offset);
  if (!m_plainReads) {
    // Inside the kernel, as cp copies: no pass through this process's memory.
    if (sysio::copyRange(source, m_start.copy, offset, static_cast<size_t>(size)) >= 0)
      return true;
    // These errors mean that the kernel cannot copy this way here, so plain reads take over for
    // the later blocks too. Anything else is a real failure.
    if (errno != EXDEV && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
      fail(failure(errno));
      return false;
    }
    m_plainReads = true;
  }
  std::vector<char> buffer(static_cast<size_t>(size));
  qint64 done = 0;
  while (done < size) {
    const ssize_t got = sysio::pread(source, buffer.data() + done, static_cast<size_t>(size - done), offset + done);
    if (got < 0) {
      fail(failure(errno));
      return false;
    }
    if (got == 0)
      break;  // cut short meanwhile: the check at the end sees it
    done += got;
  }
  for (qint64 put = 0; put < done;) {
    const ssize_t wrote =
        sysio::pwrite(m_start.copy, buffer.data() + put, static_cast<size_t>(done - put), offset + put);
    if (wrote <= 0) {
      // A write of 0 bytes sets no errno; taking it as a full disk also keeps the loop from
      // spinning.
      fail(failure(wrote < 0 ? errno : ENOSPC));
      return false;
    }
    put += wrote;
  }
  return true;
}

// False means cancelled or failed, and run() tells the two apart. next only moves forward, past
// blocks that protect() has done or is doing.
bool CopyJob::copyAll() {
  size_t next = 0;
  for (;;) {
    std::unique_lock lock(m_mutex);
    if (m_cancelled || m_failed)
      return false;
    while (next < m_blocks.size() && m_blocks[next] != State::Pending)
      ++next;
    if (next == m_blocks.size()) {
      // What protect() is copying still counts.
      m_wake.wait(lock, [&] {
        return m_cancelled || m_failed ||
               std::all_of(m_blocks.begin(), m_blocks.end(), [](State state) { return state == State::Done; });
      });
      return !m_cancelled && !m_failed;
    }
    m_blocks[next] = State::Copying;
    const int source = m_start.source;
    lock.unlock();
    runBlockHook(static_cast<qint64>(next));
    const bool copied = copyBlock(source, static_cast<qint64>(next));
    lock.lock();
    m_blocks[next] = copied ? State::Done : State::Pending;
    m_wake.notify_all();
    if (!copied)
      return false;
  }
}

// The file as it is now, under its lock, for a copy that starts again.
bool CopyJob::takeSnapshot() {
  auto opened = notesfile::RecordFile::openForChange(m_start.notesFile, notesfile::RecordFile::Access::ReadExisting,
                                                     kOperation);
  if (!opened) {
    fail(opened.error());
    return false;
  }
  // The duplicate keeps the file open after the RecordFile is closed.
  const int source = ::fcntl(opened.value().descriptor(), F_DUPFD_CLOEXEC, 0);
  if (source < 0) {
    fail(failure(errno));
    return false;
  }
  const struct ::stat info = opened.value().info();
  (void)opened.value().close();
  // The duplicate shares the lock; let go of it, the copy reads unlocked.
  (void)sysio::lock(source, LOCK_UN);
  // Without this, a file that has shrunk since the last attempt would leave its old tail in the
  // copy.
  if (sysio::ftruncate(m_start.copy, 0) != 0) {
    fail(failure(errno));
    sysio::close(source);
    return false;
  }
  // Swapped under the lock because protect() and changed() use these fields. The old source is
  // closed only once every step that can fail has passed.
  const std::lock_guard lock(m_mutex);
  sysio::close(m_start.source);
  m_start.source = source;
  m_start.size = info.st_size;
  m_modified = info.st_mtim;
  m_expectedSize = info.st_size;
  m_blocks.assign(static_cast<size_t>((m_start.size + kBlock - 1) / kBlock), State::Pending);
  return true;
}

Status CopyJob::nameIt() {
  // The data reaches the disk before the name appears, so a crash between the two leaves no named
  // copy with missing content.
  if (sysio::fdatasync(m_start.copy) != 0)
    return failure(errno);
  const QByteArray target = QFile::encodeName(m_start.target);
  if (sysio::linkUnnamed(m_start.copy, target.constData()) != 0 && errno != EEXIST)
    return Error{kOperation, m_start.notesFile,
                 durable::systemReason(errno) + QStringLiteral(" (") + m_start.target + QLatin1Char(')')};
  // EEXIST: another window made today's copy meanwhile, and it stays.
  if (!m_start.scratch.isEmpty()) {
    sysio::unlink(QFile::encodeName(m_start.scratch).constData());
    m_start.scratch.clear();
  }
  return {};
}

void CopyJob::run() {
  constexpr int kAttempts = 3;
  // A cloned start skips the loop and only needs its name. Otherwise the third mismatch ends the
  // job, so at most two new snapshots are taken.
  for (int attempt = 1; !m_start.cloned; ++attempt) {
    const bool copied = copyAll();
    std::unique_lock lock(m_mutex);
    if (m_cancelled)
      return;
    if (!copied)
      break;
    // The copy is whole once this program's changes under way are done and
    // nothing else changed the file.
    m_wake.wait(lock, [&] { return m_changesUnderWay == 0 || m_cancelled; });
    if (m_cancelled)
      return;
    struct ::stat info {};
    if (sysio::fstat(m_start.source, &info) != 0) {
      m_failed = true;
      m_failure = failure(errno);
      break;
    }
    // Compared with what changed() last recorded, so the program's own changes do not force
    // another attempt.
    if (info.st_size == m_expectedSize && sameTime(info.st_mtim, m_modified))
      break;
    if (attempt == kAttempts) {
      m_failed = true;
      m_failure = Error{kOperation, m_start.notesFile,
                        QStringLiteral("another program kept changing it while it was copied")};
      break;
    }
    // takeSnapshot() takes m_mutex itself.
    lock.unlock();
    if (!takeSnapshot())
      break;
  }
  Status outcome;
  {
    const std::lock_guard lock(m_mutex);
    if (m_failed)
      outcome = *m_failure;
  }
  if (outcome.ok())
    outcome = nameIt();
  {
    const std::lock_guard lock(m_mutex);
    if (m_cancelled)
      return;
    m_finished = true;
    m_wake.notify_all();
  }
  // Called with the lock released and m_finished already set, so the callback can ask finished().
  // On failure it gets an empty path with the error.
  if (m_whenDone)
    m_whenDone(outcome.ok() ? m_start.target : QString(), outcome);
}

}  // namespace history
