#pragma once

// Shared by the notes file tests: records built byte by byte, independently
// of the engine's own encoder, so that a test can state exactly what must be
// on disk and can also build files this program would never write (records
// of zero bytes, repeated or negative numbers, a shorter last piece).

#include "outcome.h"
#include "recordlayout.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

namespace fixture {

constexpr qsizetype kRecord = static_cast<qsizetype>(notesfile::layout::kRecordSize);

// One record: num little-endian, then the three fields, each given as the
// bytes they hold and filled out with spaces to their widths.
QByteArray record(qint16 num, QByteArrayView created, QByteArrayView content, QByteArrayView title);
// A note named by one letter, easy to tell apart: num, "0n/0n/2n", "text n", "title n".
QByteArray note(qint16 num, char tag);
// A record of zero bytes, as a write past the end leaves it.
QByteArray zeroRecord();

QByteArray recordAt(const QByteArray& file, int position);
qint16 numAt(const QByteArray& file, int position);

QByteArray readAll(const QString& path);
bool writeAll(const QString& path, const QByteArray& bytes);

// Every name in a folder, hidden ones included, sorted.
QStringList entriesOf(const QString& folder);

// A file system a test mounted (a small tmpfs, say), let go of at the end
// of the scope; none while the path is empty.
struct Unmount {
  QString path;
  ~Unmount();
};

// The operating system's text for an errno value, as the messages give it.
QString reasonFor(int error);

// True when message names the path and the system's reason.
bool namesPathAndReason(const notesfile::Error& error, const QString& path, int errnoValue);

// Runs job in a child process that has given up root (uid and gid 65534), so
// that file permissions really stop it; when the test does not run as root
// the job runs here. The job gives nullopt for success or an error message.
// Returns the job's outcome, or a text starting with kNoChild when the child
// could not be started or could not give up root.
inline constexpr char kNoChild[] = "child:";
std::optional<QString> runUnprivileged(const std::function<std::optional<QString>()>& job);

// The record count of a file of that many bytes, by hand.
inline int wholeRecords(qsizetype bytes) { return static_cast<int>(bytes / kRecord); }

// How far job takes the process's peak resident memory (VmHWM) above what it
// held before, or nullopt if the job failed or the peak could not be read.
// Where the peak cannot be reset, job runs in a child process, whose peak
// starts at what it holds when it is made.
std::optional<qint64> peakGrowthOf(const std::function<bool()>& job);

// A lock on a file held by another process until release(), or for a
// while, after which the process runs beforeRelease and ends.
class ForeignLock {
 public:
  explicit ForeignLock(const QString& path, std::chrono::milliseconds holdFor = std::chrono::milliseconds(0),
                       const std::function<void()>& beforeRelease = {});
  ForeignLock(const ForeignLock&) = delete;
  ForeignLock& operator=(const ForeignLock&) = delete;
  ~ForeignLock() { release(); }

  bool locked() const { return m_child > 0 && m_locked; }

  // Ends the holder, which lets go of the lock; true when it ended cleanly.
  bool release();

 private:
  pid_t m_child = -1;
  int m_release[2] = {-1, -1};
  bool m_locked = false;
};

}  // namespace fixture
