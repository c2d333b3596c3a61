#include "query.h"

#include "fold.h"

#include <QChar>

#include <algorithm>

namespace finder {

Query Query::parse(QStringView text) {
  Query query;
  QList<QByteArray> words;
  const QList<uint> codePoints = text.toUcs4();
  qsizetype i = 0;
  while (i < codePoints.size()) {
    if (QChar::isSpace(codePoints[i])) {
      ++i;
      continue;
    }
    qsizetype end = i;
    while (end < codePoints.size() && !QChar::isSpace(codePoints[end]))
      ++end;
    const QString word = QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData() + i), end - i);
    QByteArray folded;
    // A word of accents alone folds to nothing, and no note holds an accent
    // on nothing: it matches no note, rather than every one.
    if (!fold::appendWord(word, folded) || folded.isEmpty())
      query.m_impossible = true;
    else
      words.append(folded);
    i = end;
  }
  if (query.m_impossible)
    return query;

  // Longest first, so that each word need only be looked for in those kept
  // before it.
  std::stable_sort(words.begin(), words.end(),
                   [](const QByteArray& a, const QByteArray& b) { return a.size() > b.size(); });
  for (const QByteArray& word : words) {
    const bool held = std::any_of(query.m_words.cbegin(), query.m_words.cend(),
                                  [&word](const QByteArray& kept) { return kept.contains(word); });
    if (!held)
      query.m_words.append(word);
  }
  return query;
}

bool Query::narrows(const Query& earlier) const {
  if (m_impossible || earlier.m_impossible || earlier.m_words.isEmpty())
    return false;
  return std::all_of(earlier.m_words.cbegin(), earlier.m_words.cend(), [this](const QByteArray& old) {
    return std::any_of(m_words.cbegin(), m_words.cend(), [&old](const QByteArray& word) { return word.contains(old); });
  });
}

}  // namespace finder
