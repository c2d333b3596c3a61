#pragma once

#include "recordlayout.h"
#include "wordscan.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <optional>
#include <vector>

namespace finder {

// Where in a record a word is first found. Content and title are looked at
// in that order as one run of places that no word crosses: a place below
// kTitlePlace is an offset into the content, from kTitlePlace on an offset
// into the title, taken only when the content does not hold the word.
using Place = quint16;
inline constexpr Place kTitlePlace = static_cast<Place>(notesfile::layout::kContentSize);

// Whether one record holds every word of a query, and where each word first
// starts in it.
class RecordMatcher {
 public:
  explicit RecordMatcher(std::vector<WordScanner> words) : m_words(std::move(words)) {}

  std::size_t size() const { return m_words.size(); }
  const WordScanner& word(std::size_t k) const { return m_words[k]; }

  // The content's end when the record at position holds a note and every
  // word, with each word's
  // first place in firsts. from gives for each word a place before which it
  // is known not to start: nothing of the record before it is read, which
  // spares most of a record when the word is found right there. A knownEnd
  // of kUnknownEnd is found by reading the content back from its end.
  static constexpr quint16 kUnknownEnd = 0xFFFF;
  std::optional<quint16> match(const char* record, qint64 position, quint16 knownEnd, const Place* from,
                               Place* firsts) const;

 private:
  std::vector<WordScanner> m_words;
};

// How the first places an earlier query's words had in a record bound those
// of a query that narrows it: a word that holds an earlier word at offset j
// cannot start before that word's first place less j, every such earlier
// word bounding it.
class PlaceBounds {
 public:
  PlaceBounds(const QList<QByteArray>& earlier, const RecordMatcher& matcher);

  // From the earlier words' places in one record (earlier.size() of them),
  // the bound of each word of the matcher's.
  void bound(const Place* earlier, Place* from) const;

 private:
  struct Link {
    std::size_t word;     // of the matcher
    std::size_t earlier;  // of the earlier query
    std::size_t offset;   // of the earlier word in the word, the first one
  };
  std::vector<Link> m_links;
  std::size_t m_words = 0;
};

}  // namespace finder
