#pragma once

#include <QList>
#include <QStringView>

// Where the words to check lie in a text: runs of letters (with their
// combining marks) and apostrophes between letters, as in "don't" and
// "l'homme". A hyphen or a full stop parts words; each part is checked.
//
// Left alone, as no dictionary knows them: runs of one letter, runs that
// take in a digit or an underscore (part numbers, dates, names in code), and
// every run of a whitespace-free piece that holds "@", "://" or starts with
// "www." (mail and web addresses).
namespace spelling {

struct WordSpan {
  qsizetype start = 0;
  qsizetype length = 0;
  qsizetype end() const { return start + length; }
  bool operator==(const WordSpan&) const = default;
};

// Calls found(WordSpan) for every word of text, in order.
template <typename Found>
void forEachWord(QStringView text, Found&& found);

QList<WordSpan> wordsIn(QStringView text);

// The word that position lies in or at either end of; nothing (length 0)
// where there is none.
WordSpan wordAt(QStringView text, qsizetype position);

namespace detail {
bool isAddressPiece(QStringView piece);
inline bool isApostrophe(QChar c) { return c == QLatin1Char('\'') || c == QChar(0x2019); }
inline bool isLetterOrMark(QChar c) { return c.isLetter() || c.isMark(); }
inline bool spoilsWord(QChar c) { return c.isDigit() || c == QLatin1Char('_'); }
}  // namespace detail

template <typename Found>
void forEachWord(QStringView text, Found&& found) {
  using namespace detail;
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    if (text[i].isSpace()) {
      ++i;
      continue;
    }
    qsizetype pieceEnd = i;
    while (pieceEnd < n && !text[pieceEnd].isSpace())
      ++pieceEnd;
    const QStringView piece = text.sliced(i, pieceEnd - i);
    if (isAddressPiece(piece)) {
      i = pieceEnd;
      continue;
    }
    while (i < pieceEnd) {
      if (!isLetterOrMark(text[i]) && !spoilsWord(text[i])) {
        ++i;
        continue;
      }
      const qsizetype start = i;
      bool spoilt = false;
      while (i < pieceEnd) {
        const QChar c = text[i];
        if (isLetterOrMark(c)) {
          ++i;
        } else if (spoilsWord(c)) {
          spoilt = true;
          ++i;
        } else if (isApostrophe(c) && i > start && i + 1 < pieceEnd && isLetterOrMark(text[i + 1]) &&
                   isLetterOrMark(text[i - 1])) {
          ++i;
        } else {
          break;
        }
      }
      if (!spoilt && i - start > 1)
        found(WordSpan{start, i - start});
    }
    i = pieceEnd;
  }
}

}  // namespace spelling
