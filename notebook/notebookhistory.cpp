// The history of the notebook's file: what its deletes and updates take
// out is kept before they are made (keptchanges.h) and Undo puts back the
// last of it; the day's first change makes a copy of the file as it was
// first; at opening, kept notes older than the settings keep go.

#include "notebook.h"

#include "clock.h"
#include "dailycopies.h"
#include "diskqueue.h"
#include "keptnotes.h"

using durable::Status;

// A copy that could not be made is told from the thread that made it, or
// the change.
void Notebook::listenToHistory() {
  connect(&history::DailyCopies::instance(), &history::DailyCopies::copyFailed, this,
          [this](const QString& file, const QString& message) {
            if (!m_historyFile.isEmpty() && file == m_historyFile)
              emit historyProblem(HistoryPart::DailyCopy, message);
          });
}

void Notebook::startHistory(const history::Retention& retention) {
  forgetHistory();
  m_historyFile = m_path;
  m_minimumFreePercent = retention.minimumFreePercent;
  // Every change of the file this process makes, whoever asks for it (a
  // restore from the history's windows too), makes the day's copy first.
  m_copiesWatch = history::DailyCopies::observe(m_path, m_minimumFreePercent);
  if (retention.daysToKeep <= 0)
    return;
  // After the listing, which the window shows meanwhile.
  const QString path = m_path;
  DiskQueue::instance().run(
      [path, days = retention.daysToKeep] { return history::KeptNotes(path).removeOlderThan(days, history::now()); },
      this, [this, path](const durable::Result<int>& removed) {
        if (!removed && path == m_historyFile)
          emit historyProblem(HistoryPart::KeptNotes, removed.error().message());
      });
}

void Notebook::forgetHistory() {
  m_historyFile.clear();
  m_copiesWatch.reset();
  if (!m_undo.empty()) {
    m_undo.clear();
    emit undoableChanged();
  }
}

// After a change of the file in use: what Undo takes back now, and what
// the history could not do.
void Notebook::tookOut(const keptchanges::Outcome& outcome) {
  if (outcome.undo) {
    m_undo.push_back(*outcome.undo);
    emit undoableChanged();
  }
  if (outcome.problem)
    emit historyProblem(HistoryPart::KeptNotes, outcome.problem->message());
}

keptchanges::Taking Notebook::deleting(int row) const {
  keptchanges::Taking taking;
  taking.how = history::HowLeft::Deleted;
  // The delete leaves out what holds no note and numbers the rest anew, so
  // the note after it comes to the place after the notes listed before it.
  taking.place = row + 1;
  if (row + 1 < m_notes.count())
    taking.next = m_notes.at(row + 1).keyBytes();
  return taking;
}

std::optional<Notebook::Undoable> Notebook::undoable() const {
  if (m_undo.empty())
    return std::nullopt;
  const history::KeptNote& note = m_undo.back().note;
  return Undoable{note.how, note.title(), note.position};
}

QFuture<Status> Notebook::undo() {
  const QString operation = QStringLiteral("undo the change in");
  if (busy())
    return refused(operation);
  if (m_undo.empty())
    return QtFuture::makeReadyFuture(Status());
  // Taken off now; an undo that failed and may be tried again comes back.
  const keptchanges::Undo last = m_undo.back();
  m_undo.pop_back();
  emit undoableChanged();
  return changeKeeping(operation, [last, percent = m_minimumFreePercent](const QString& path) {
    return keptchanges::undo(path, last, percent);
  });
}
