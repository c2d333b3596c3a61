#include "recordmatch.h"

#include "noterec.h"

#include <algorithm>

namespace finder {

using namespace notesfile::layout;

std::optional<quint16> RecordMatcher::match(const char* record, qint64 position, quint16 knownEnd, const Place* from,
                                            Place* firsts) const {
  // The list's own rule, which past 32767 also takes the numbers earlier
  // versions wrapped there.
  if (!notesfile::holdsNote(record, position))
    return std::nullopt;
  const auto* content = reinterpret_cast<const std::uint8_t*>(record + kContentOffset);
  const auto* title = reinterpret_cast<const std::uint8_t*>(record + kTitleOffset);
  const std::size_t end = knownEnd != kUnknownEnd ? knownEnd : textEnd(content, kContentSize);
  for (std::size_t k = 0; k < m_words.size(); ++k) {
    const WordScanner& word = m_words[k];
    const std::size_t start = from ? from[k] : 0;
    std::size_t at = WordScanner::kNotFound;
    if (start < kTitlePlace) {
      // Narrowing by one more letter mostly finds the word right where the
      // shorter one was: one compare, before the sieve is set up.
      const auto length = static_cast<std::size_t>(word.word().size());
      at = start + length <= end && word.matchesAt(content + start) ? start : word.find(content, end, start);
    }
    if (at == WordScanner::kNotFound) {
      const std::size_t inTitle = word.find(title, kTitleSize, start < kTitlePlace ? 0 : start - kTitlePlace);
      if (inTitle == WordScanner::kNotFound)
        return std::nullopt;
      at = kTitlePlace + inTitle;
    }
    firsts[k] = static_cast<Place>(at);
  }
  return static_cast<quint16>(end);
}

PlaceBounds::PlaceBounds(const QList<QByteArray>& earlier, const RecordMatcher& matcher) : m_words(matcher.size()) {
  for (std::size_t k = 0; k < matcher.size(); ++k) {
    const QByteArray& word = matcher.word(k).word();
    for (qsizetype e = 0; e < earlier.size(); ++e) {
      const qsizetype offset = word.indexOf(earlier[e]);
      if (offset >= 0 && !earlier[e].isEmpty())
        m_links.push_back({k, static_cast<std::size_t>(e), static_cast<std::size_t>(offset)});
    }
  }
}

void PlaceBounds::bound(const Place* earlier, Place* from) const {
  std::fill(from, from + m_words, Place{0});
  for (const Link& link : m_links) {
    const std::size_t place = earlier[link.earlier];
    // A word found only in the title keeps the longer one out of the
    // content too.
    const std::size_t floor = place < kTitlePlace ? 0 : kTitlePlace;
    const std::size_t bound = place >= floor + link.offset ? place - link.offset : floor;
    from[link.word] = std::max(from[link.word], static_cast<Place>(bound));
  }
}

}  // namespace finder
