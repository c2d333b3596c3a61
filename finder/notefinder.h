#pragma once

#include "error.h"
#include "query.h"
#include "search.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>

namespace finder {

// The answer to one find() call.
struct FindResult {
  quint64 generation = 0;
  QString query;
  bool everyNote = false;  // the query was empty: nothing is filtered out
  QList<int> positions;    // otherwise the matching records, 1-based, in file order
  std::optional<durable::Error> error;
};

// Runs the searches of the find field away from the window's thread. Each
// find() gets a new generation and abandons the search under way, which
// stops within a block of records; only the answer to the latest generation
// is ever delivered, as found() on the thread this object lives in.
//
// When a query narrows the last one answered (see Query::narrows), only that
// answer's records are read again. The answer is kept only while the file is
// unchanged: call setFile() whenever the notes change, even under the same
// name.
class NoteFinder : public QObject {
  Q_OBJECT

 public:
  explicit NoteFinder(QObject* parent = nullptr);
  ~NoteFinder() override;

  // The notes file to search; forgets the last answer and abandons the
  // search under way.
  void setFile(const QString& path);
  void setOptions(const SearchOptions& options) { m_options = options; }

  // Starts looking for the query's notes and returns its generation.
  quint64 find(const QString& query);

  quint64 generation() const { return m_generation.load(); }

 signals:
  void found(const finder::FindResult& result);

 private:
  void deliver(FindResult result, Matches matches, const std::shared_ptr<const Query>& query);

  QString m_path;
  SearchOptions m_options;
  // The generation being worked for; a worker whose generation it no longer
  // is stops.
  std::atomic<quint64> m_generation{0};
  // The last answer delivered for the current file, for narrowing.
  std::shared_ptr<const Query> m_answeredQuery;
  Matches m_answered;
  // One search at a time: a new one waits the moment the abandoned one takes
  // to stop, rather than sharing the processors with it.
  QThreadPool m_pool;
};

}  // namespace finder

Q_DECLARE_METATYPE(finder::FindResult)
