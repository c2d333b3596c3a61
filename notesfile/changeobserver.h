#pragma once

#include <QString>

#include <memory>
#include <utility>
#include <vector>

// What of this program must hear of a change of a notes file before it is
// made, and be told again once it is done: the day's copy of the file as it
// was (history/), which copies the bytes a change is about to write over
// before they go. Only the changes this process makes are told, on the
// thread that makes them, under the file's exclusive lock. Nothing an
// observer does can stop or fail the change; notesfile knows nothing of
// what it does.
namespace notesfile {

// One change about to be made.
struct ChangeAhead {
  const QString& path;  // the notes file, as the change was given it
  // The file, open under the change's exclusive lock: to be read, never
  // written, closed, or its lock let go.
  int descriptor;
  // Where the change writes over or cuts away the file's bytes as they are
  // now, as (offset, size), none beyond its length; none at all for a
  // change that only adds after the last record, or one that writes the
  // file anew beside it and renames the new one over it.
  const std::vector<std::pair<qint64, qint64>>& overwritten;
};

class ChangeObserver {
 public:
  virtual ~ChangeObserver() = default;
  // Before the change writes anything.
  virtual void aheadOf(const ChangeAhead& change) = 0;
  // Once the change is made or given up, still under its lock.
  virtual void after(const QString& path) = 0;
};

// Tells observer of every change of the notes file at path (the path as
// the changes are given it) until the handle given back is dropped.
[[nodiscard]] std::shared_ptr<void> observeChanges(const QString& path, std::shared_ptr<ChangeObserver> observer);

// The observers of one change, told ahead of it and once after it (at the
// latest as this goes).
class ObservedChange {
 public:
  ObservedChange() = default;
  ObservedChange(ObservedChange&& other) noexcept
      : m_path(std::move(other.m_path)), m_told(std::exchange(other.m_told, {})) {}
  ObservedChange& operator=(ObservedChange&&) = delete;
  ObservedChange(const ObservedChange&) = delete;
  ObservedChange& operator=(const ObservedChange&) = delete;
  ~ObservedChange() { done(); }

  void ahead(const QString& path, int descriptor, const std::vector<std::pair<qint64, qint64>>& overwritten);
  void done();

 private:
  QString m_path;
  std::vector<std::shared_ptr<ChangeObserver>> m_told;
};

}  // namespace notesfile
