#pragma once

#include "error.h"

#include <QString>

#include <condition_variable>
#include <ctime>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// One copy of a notes file as it was at one moment, made on a thread of its
// own while the file goes on changing.
//
// How the copy stays the file as it was: the copy reads the notes file
// through a descriptor of its own, opened under the file's lock at that
// moment, and
// - a change that writes a new file and renames it into place (a rewrite)
//   leaves the old file, which the copy still reads, untouched;
// - a change of this program that writes into the file in place first calls
//   protect() for the bytes it will write: what the copy has not copied of
//   them yet it copies then, before they change, so the change waits at
//   most for a copy of the bytes it writes itself;
// - a change by another program, which knows nothing of the copy, shows in
//   the file's size or modification time: the copy then starts again from
//   the file as it is, up to three times, and gives up after that.
// Only when the copy is whole and flushed is it given its name, so a copy
// under that name is always a whole one.
namespace history {

// What the failures of a daily copy say was being done.
inline const QString kCopyOperation = QStringLiteral("make today's copy of");

class CopyJob {
 public:
  // Called on the job's thread when it ends: with the copy's path, or a
  // failure. Not called for a job that was cancelled.
  using Finished = std::function<void(const QString& copy, const durable::Status& outcome)>;

  // source: the notes file at that moment (any lock on it let go), taken
  // over; copy: the file the copy is written to, taken over, without a name
  // (scratch empty) or named scratch; cloned: copy holds it all already.
  struct Start {
    QString notesFile;
    int source = -1;
    qint64 size = 0;
    timespec modified{};  // the source's, at that moment
    int copy = -1;
    QString scratch;
    bool cloned = false;
    QString target;  // the copy's name once it is whole
  };

  CopyJob(Start start, Finished finished);
  CopyJob(const CopyJob&) = delete;
  CopyJob& operator=(const CopyJob&) = delete;
  ~CopyJob();  // cancels and waits for the thread

  // Before this program writes [offset, offset + length) of the notes file
  // in place (length -1: to its end): copies what of it is not copied yet.
  // Every protect() is followed by changed() once the change is done.
  void protect(qint64 offset, qint64 length);
  void changed();

  // Starts the job's thread.
  void begin();
  bool finished() const;
  void cancel();
  void join();

  // Tests only: runs before the job's thread copies each block (of kBlock
  // bytes), with the block's number, so that a test can hold a copy open.
  static void setBlockHookForTests(std::function<void(qint64 block)> hook);
  static constexpr qint64 kBlock = 1 << 20;

 private:
  enum class State : unsigned char { Pending, Copying, Done };

  void run();
  // Copies blocks until none is pending; false when cancelled or failed.
  bool copyAll();
  bool copyBlock(int source, qint64 block);
  bool takeSnapshot();
  void fail(const durable::Error& error);
  durable::Status nameIt();
  durable::Error failure(int error) const;

  Start m_start;
  Finished m_whenDone;

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::vector<State> m_blocks;
  timespec m_modified{};  // the source as this copy expects it
  qint64 m_expectedSize = 0;
  int m_changesUnderWay = 0;  // own changes between protect() and changed()
  bool m_cancelled = false;
  bool m_failed = false;
  bool m_finished = false;
  std::atomic<bool> m_plainReads{false};  // copy_file_range refused: pread and pwrite
  std::optional<durable::Error> m_failure;

  std::thread m_thread;
};

}  // namespace history
