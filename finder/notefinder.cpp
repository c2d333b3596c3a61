/*
 * Each search runs on a pool thread and hands its answer back through a queued call to deliver(),
 * so m_path, m_answeredQuery and m_answered are touched only by the thread that uses this object.
 * The worker gets copies of what it needs and shares just the atomic generation, which it polls to
 * learn that it is outdated. deliver() checks the generation once more, then keeps the answer for
 * the next find() to narrow from.
 */
#include "notefinder.h"

#include <QMetaObject>

#include <utility>

namespace finder {

NoteFinder::NoteFinder(QObject* parent) : QObject(parent) { m_pool.setMaxThreadCount(1); }

NoteFinder::~NoteFinder() {
  ++m_generation;
  // The worker posts its answer to this object; it must be done before the
  // object goes, and the answer is then dropped with the object's events.
  m_pool.waitForDone();
}

void NoteFinder::setFile(const QString& path) {
  m_path = path;
  m_answeredQuery.reset();
  m_answered = {};
  // Also makes deliver() drop an answer already queued, which would otherwise bring back matches
  // of the old file.
  ++m_generation;
}

quint64 NoteFinder::find(const QString& text) {
  const quint64 generation = ++m_generation;
  auto query = std::make_shared<const Query>(Query::parse(text));
  FindResult result;
  result.generation = generation;
  result.query = text;
  // Answered through the event queue too, so the caller has the generation in hand before found()
  // arrives.
  if (query->isEmpty()) {
    result.everyNote = true;
    QMetaObject::invokeMethod(
        this, [this, result = std::move(result), query]() mutable { deliver(std::move(result), {}, query); },
        Qt::QueuedConnection);
    return generation;
  }

  std::optional<Matches> candidates;
  // After "mon" is answered, "mont" rereads only its matches; "mo" reads the whole file.
  if (m_answeredQuery && query->narrows(*m_answeredQuery))
    candidates = m_answered;
  m_pool.start([this, path = m_path, options = m_options, query, candidates = std::move(candidates),
                result = std::move(result)]() mutable {
    const quint64 generation = result.generation;
    const StopRequested stop = [this, generation] { return m_generation.load(std::memory_order_relaxed) != generation; };
    if (stop())
      return;
    auto searched = search(path, *query, candidates ? &*candidates : nullptr, stop, options);
    Matches matches;
    if (!searched) {
      result.error = searched.error();
    } else if (searched.value().abandoned) {
      return;
    } else {
      matches = std::move(searched.value().matches);
      result.positions = matches.positions;
    }
    QMetaObject::invokeMethod(
        this,
        [this, result = std::move(result), matches = std::move(matches), query]() mutable {
          deliver(std::move(result), std::move(matches), query);
        },
        Qt::QueuedConnection);
  });
  return generation;
}

void NoteFinder::deliver(FindResult result, Matches matches, const std::shared_ptr<const Query>& query) {
  if (result.generation != m_generation.load())
    return;
  // Neither case leaves a set of matches that a later query could narrow.
  if (result.error || result.everyNote) {
    m_answeredQuery.reset();
    m_answered = {};
  } else {
    m_answeredQuery = query;
    m_answered = std::move(matches);
  }
  emit found(result);
}

}  // namespace finder
