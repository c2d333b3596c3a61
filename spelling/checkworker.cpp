/*
 * Holds the loaded dictionaries and answers requests through signals. setDictionaries() sets the
 * generation, and check() and suggest() ignore requests made for another one. check() only stores
 * words; checkSome() works through them in slices, queueing itself again through the event loop.
 * Nothing here is locked, so calls must run on one thread.
 */
#include "checkworker.h"

#include "hunspelldictionary.h"

#include <QElapsedTimer>
#include <QMetaObject>

#include <algorithm>

namespace spelling {
namespace {

// How long one slice of checking may take before other requests come in.
constexpr qint64 kSliceNanoseconds = 4'000'000;

}  // namespace

CheckWorker::CheckWorker() = default;
CheckWorker::~CheckWorker() = default;

void CheckWorker::setDictionaries(int generation, const QList<Dictionary>& chosen, const QStringList& personalWords) {
  m_generation = generation;
  // Words left over belong to the old generation. A checkSome() already queued finds the list
  // empty and emits nothing.
  m_toCheck.clear();
  std::vector<Loaded> kept;
  QStringList failures;
  for (const Dictionary& dictionary : chosen) {
    auto loaded = std::find_if(m_loaded.begin(), m_loaded.end(),
                               [&](const Loaded& each) { return each.dictionary == dictionary; });
    if (loaded != m_loaded.end()) {
      kept.push_back(std::move(*loaded));
      // The entry has been moved from, so it must not be matched again. Entries never matched are
      // dropped when kept replaces the list.
      m_loaded.erase(loaded);
      continue;
    }
    auto made = HunspellDictionary::load(dictionary);
    if (!made) {
      failures.append(made.error().message());
      continue;
    }
    kept.push_back(Loaded{dictionary, made.value(), {}});
  }
  m_loaded = std::move(kept);

  const QSet<QString> personal(personalWords.cbegin(), personalWords.cend());
  // Only differences are applied: going from {a, b} to {b, c} removes a and adds c. A fresh
  // dictionary starts with an empty set and gets every word.
  for (Loaded& each : m_loaded) {
    for (const QString& word : each.personal - personal)
      each.hunspell->remove(word);
    for (const QString& word : personal - each.personal)
      each.hunspell->add(word);
    each.personal = personal;
  }
  emit loaded(generation, !m_loaded.empty(), failures);
}

void CheckWorker::check(int generation, const QStringList& words) {
  if (generation != m_generation)
    return;
  m_toCheck.insert(m_toCheck.end(), words.cbegin(), words.cend());
  // The flag keeps at most one checkSome() queued, however many calls arrive before it runs.
  if (!m_checkQueued) {
    m_checkQueued = true;
    QMetaObject::invokeMethod(this, &CheckWorker::checkSome, Qt::QueuedConnection);
  }
}

void CheckWorker::checkSome() {
  m_checkQueued = false;
  QStringList right, wrong;
  QElapsedTimer slice;
  slice.start();
  while (!m_toCheck.empty() && slice.nsecsElapsed() < kSliceNanoseconds) {
    const QString word = std::move(m_toCheck.front());
    m_toCheck.pop_front();
    // One dictionary knowing the word is enough.
    const bool known = std::any_of(m_loaded.begin(), m_loaded.end(),
                                   [&](const Loaded& each) { return each.hunspell->knows(word); });
    (known ? right : wrong).append(word);
  }
  if (!right.isEmpty() || !wrong.isEmpty())
    emit checked(m_generation, right, wrong);
  if (!m_toCheck.empty()) {
    m_checkQueued = true;
    QMetaObject::invokeMethod(this, &CheckWorker::checkSome, Qt::QueuedConnection);
  }
}

void CheckWorker::suggest(int generation, const QString& word) {
  if (generation != m_generation)
    return;
  QList<QStringList> lists;
  for (const Loaded& each : m_loaded)
    lists.append(each.hunspell->suggestions(word));
  emit suggested(generation, word, mergedSuggestions(lists, word, 7));
}

void CheckWorker::addWord(const QString& word) {
  for (Loaded& each : m_loaded) {
    if (!each.personal.contains(word)) {
      each.hunspell->add(word);
      // Recorded so that the next setDictionaries() compares against what this dictionary really
      // holds.
      each.personal.insert(word);
    }
  }
}

QStringList mergedSuggestions(const QList<QStringList>& lists, const QString& word, int max) {
  QStringList merged;
  // Each round takes one rank from every list: {a, b} and {b, c} give a, b, then c, the second b
  // being skipped. A round in which every list has run out ends the loop before max is reached.
  for (qsizetype rank = 0; merged.size() < max; ++rank) {
    bool any = false;
    for (const QStringList& list : lists) {
      if (rank >= list.size())
        continue;
      any = true;
      const QString& suggestion = list.at(rank);
      if (suggestion != word && !merged.contains(suggestion) && merged.size() < max)
        merged.append(suggestion);
    }
    if (!any)
      break;
  }
  return merged;
}

}  // namespace spelling
