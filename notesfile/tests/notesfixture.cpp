/*
 * Builds and reads back raw record bytes for the notes file tests, and sets up the conditions they
 * need from the system: lost root rights, measured memory, a lock held elsewhere. The byte helpers
 * work on whole-file arrays, so a test can compare a file with what it expects byte for byte. The
 * helpers that fork report back through a pipe. Each side closes the pipe end it does not use,
 * since a reader sees the end only once no process holds the write end open.
 */
#include "notesfixture.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace fixture {

using namespace notesfile::layout;

namespace {

void putField(QByteArray& rec, std::size_t offset, std::size_t width, QByteArrayView bytes) {
  // Bytes beyond the field's width are dropped, so a long text never runs into the next field.
  const auto used = std::min<qsizetype>(bytes.size(), static_cast<qsizetype>(width));
  for (qsizetype i = 0; i < static_cast<qsizetype>(width); ++i)
    rec[static_cast<qsizetype>(offset) + i] = i < used ? bytes[i] : ' ';
}

}  // namespace

QByteArray record(qint16 num, QByteArrayView created, QByteArrayView content, QByteArrayView title) {
  QByteArray rec(kRecord, '\0');
  // Through the unsigned type a negative num splits into plain bytes: -32768 is 0x8000, stored as
  // 00 80.
  const auto value = static_cast<quint16>(num);
  rec[0] = static_cast<char>(value & 0xFF);
  rec[1] = static_cast<char>(value >> 8);
  putField(rec, kCreatedOffset, kCreatedSize, created);
  putField(rec, kContentOffset, kContentSize, content);
  putField(rec, kTitleOffset, kTitleSize, title);
  return rec;
}

QByteArray note(qint16 num, char tag) {
  // Tags count from 'a': 'c' gives 3 and the date "03/03/23", while 'j' wraps to 0.
  const int digit = (tag - 'a' + 1) % 10;
  const QByteArray date = QByteArray("0") + char('0' + digit) + "/0" + char('0' + digit) + "/2" + char('0' + digit);
  return record(num, date, QByteArray("text ") + tag, QByteArray("title ") + tag);
}

QByteArray zeroRecord() { return QByteArray(kRecord, '\0'); }

// Past the end of the file this gives a shorter or empty array.
QByteArray recordAt(const QByteArray& file, int position) { return file.mid((position - 1) * kRecord, kRecord); }

qint16 numAt(const QByteArray& file, int position) {
  const QByteArray rec = recordAt(file, position);
  // Unsigned bytes keep a low byte of 0x80 or more from spreading its sign over the high one. The
  // record must hold at least two bytes.
  const auto low = static_cast<unsigned char>(rec[0]);
  const auto high = static_cast<unsigned char>(rec[1]);
  return static_cast<qint16>(static_cast<quint16>(low | (high << 8)));
}

// An unreadable file and an empty one both give an empty array.
QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return file.readAll();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  return file.write(bytes) == bytes.size();
}

QStringList entriesOf(const QString& folder) {
  // Hidden names are included because scratch files and journals start with a dot.
  QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

QString reasonFor(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The operation must be checked for emptiness, as every message contains an empty string.
bool namesPathAndReason(const notesfile::Error& error, const QString& path, int errnoValue) {
  const QString message = error.message();
  return message.contains(path) && message.contains(reasonFor(errnoValue)) && !error.operation.isEmpty() &&
         message.contains(error.operation);
}

std::optional<QString> runUnprivileged(const std::function<std::optional<QString>()>& job) {
  if (::geteuid() != 0)
    return job();

  int channel[2];
  if (::pipe(channel) != 0)
    return QStringLiteral("child: no pipe");
  const pid_t child = ::fork();
  if (child < 0)
    return QStringLiteral("child: no fork");
  if (child == 0) {
    ::close(channel[0]);
    // Until the job has run the verdict stays 'E', and its text goes back to the caller just as a
    // failed job's does.
    constexpr uid_t kNobody = 65534;
    char verdict = 'E';
    QByteArray text = "child: could not give up root";
    // The uid goes last: once it is given up, the process may no longer change its groups.
    if (::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
        ::setresuid(kNobody, kNobody, kNobody) == 0) {
      const std::optional<QString> outcome = job();
      verdict = outcome ? 'F' : 'S';
      text = outcome ? outcome->toUtf8() : QByteArray();
    }
    (void)!::write(channel[1], &verdict, 1);
    (void)!::write(channel[1], text.constData(), static_cast<size_t>(text.size()));
    ::_exit(0);
  }
  ::close(channel[1]);
  // The pipe is drained before the child is waited for, otherwise a text larger than the pipe
  // holds would block both. The first byte is the verdict, the rest the message.
  QByteArray received;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    received.append(buffer, got);
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Nothing arrives when the child dies inside the job, for example in a crash.
  if (received.isEmpty())
    return QStringLiteral("child: ended without a word");
  if (received[0] == 'S')
    return std::nullopt;
  return QString::fromUtf8(received.mid(1));
}

namespace {

// The process's peak resident memory so far, in bytes; -1 if unknown.
qint64 peakResident() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    // The line gives kibibytes: "VmHWM: 1234 kB" becomes 1234 * 1024 = 1263616.
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
  }
  return -1;
}

// Sets the peak resident memory back to what the process holds now.
bool resetPeakResident() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  // The flush brings out a refusal by the kernel, which the buffered write alone would not show.
  return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1 && clear.flush();
}

}  // namespace

std::optional<qint64> peakGrowthOf(const std::function<bool()>& job) {
  if (resetPeakResident()) {
    const qint64 before = peakResident();
    const bool ok = job();
    const qint64 after = peakResident();
    if (!ok || before < 0 || after < 0)
      return std::nullopt;
    return after - before;
  }
  int channel[2];
  if (::pipe(channel) != 0)
    return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    const qint64 before = peakResident();
    const bool ok = job();
    const qint64 after = peakResident();
    // -1 stands for a failed job or an unreadable peak, and the parent turns it into nullopt.
    const qint64 growth = ok && before >= 0 && after >= 0 ? after - before : -1;
    (void)!::write(channel[1], &growth, sizeof growth);
    ::_exit(0);
  }
  ::close(channel[1]);
  qint64 growth = -1;
  const bool got = child > 0 && ::read(channel[0], &growth, sizeof growth) == sizeof growth;
  ::close(channel[0]);
  if (child > 0)
    ::waitpid(child, nullptr, 0);
  if (!got || growth < 0)
    return std::nullopt;
  return growth;
}

ForeignLock::ForeignLock(const QString& path, std::chrono::milliseconds holdFor,
                         const std::function<void()>& beforeRelease) {
  int ready[2];
  if (::pipe(ready) != 0 || ::pipe(m_release) != 0)
    return;
  m_child = ::fork();
  if (m_child == 0) {
    ::close(ready[0]);
    ::close(m_release[1]);
    // The child opens the file itself, because a flock belongs to the open file, and a descriptor
    // shared with the parent would share the lock.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    const char word = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'L' : 'E';
    (void)!::write(ready[1], &word, 1);
    if (holdFor > std::chrono::milliseconds(0)) {
      std::this_thread::sleep_for(holdFor);
      if (beforeRelease)
        beforeRelease();
    } else {
      char byte;
      // Nothing is ever written here; the read returns once the parent closes its end in
      // release().
      while (::read(m_release[0], &byte, 1) > 0) {
      }
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(m_release[0]);
  char word = 0;
  // Waiting for the child's word means the lock is already held, or has failed, when the
  // constructor returns.
  m_locked = ::read(ready[0], &word, 1) == 1 && word == 'L';
  ::close(ready[0]);
}

// With a holding time set, this waits until that time and beforeRelease are over. Clearing m_child
// makes a second call, such as the destructor's, do nothing.
bool ForeignLock::release() {
  if (m_child <= 0)
    return false;
  ::close(m_release[1]);
  int status = 0;
  const bool ended = ::waitpid(m_child, &status, 0) == m_child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  m_child = -1;
  return ended;
}

// The detaching unmount succeeds even while something still has a file open there.
Unmount::~Unmount() {
  if (!path.isEmpty())
    ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
}

}  // namespace fixture
