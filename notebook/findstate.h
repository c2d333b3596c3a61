#pragma once

#include <QString>

// What the find field asks for and what became of its last search. The
// searches themselves run in finder::NoteFinder; this is what a window
// keeps of them between one answer and the next.
class FindState {
 public:
  const QString& query() const { return m_query; }
  // A new query, as typed; forgets why the last search failed. Returns
  // asksForNotes().
  bool setQuery(const QString& text);
  // The query holds a word: only the notes that hold it are shown.
  bool asksForNotes() const { return m_asks; }
  // An answer found for forQuery is shown only while that is still the
  // query: a search for what was typed before comes too late.
  bool isCurrent(const QString& forQuery) const { return forQuery == m_query; }

  // Why the last search failed, in words; empty when it did not.
  const QString& problem() const { return m_problem; }
  void setProblem(const QString& problem) { m_problem = problem; }

 private:
  QString m_query;
  bool m_asks = false;
  QString m_problem;
};
