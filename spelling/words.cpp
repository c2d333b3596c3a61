#include "words.h"

namespace spelling {

namespace detail {

bool isAddressPiece(QStringView piece) {
  return piece.contains(QLatin1Char('@')) || piece.contains(QLatin1String("://")) ||
         piece.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
}

}  // namespace detail

QList<WordSpan> wordsIn(QStringView text) {
  QList<WordSpan> words;
  forEachWord(text, [&words](WordSpan word) { words.append(word); });
  return words;
}

// Only the piece around position is scanned, so that this stays cheap in a
// long paragraph.
WordSpan wordAt(QStringView text, qsizetype position) {
  if (position < 0 || position > text.size())
    return {};
  qsizetype from = position;
  while (from > 0 && !text[from - 1].isSpace())
    --from;
  qsizetype to = position;
  while (to < text.size() && !text[to].isSpace())
    ++to;
  WordSpan at;
  forEachWord(text.sliced(from, to - from), [&](WordSpan word) {
    if (from + word.start <= position && position <= from + word.end())
      at = WordSpan{from + word.start, word.length};
  });
  return at;
}

}  // namespace spelling
