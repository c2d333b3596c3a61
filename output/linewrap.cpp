#include "linewrap.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>

namespace output {

QStringList textlines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype at = 0; at < text.size(); ++at) {
    if (text.at(at) != QLatin1Char('\n'))
      continue;
    const qsizetype end = (at > start && text.at(at - 1) == QLatin1Char('\r')) ? at - 1 : at;
    lines << text.mid(start, end - start);
    start = at + 1;
  }
  lines << text.mid(start);
  return lines;
}

QStringList wrapline(const QString& line, const QFontMetricsF& metrics, qreal width) {
  QStringList pieces;
  // Breaks go between whole characters, never inside a surrogate pair or
  // before a combining mark.
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line);
  qsizetype start = 0;
  while (start < line.size()) {
    qsizetype firstEnd = -1;       // the piece's end when not even one character fits
    qsizetype fittingEnd = -1;     // the end of the longest piece that fits
    qsizetype afterBlankEnd = -1;  // the end of the longest fitting piece ending in a blank
    characters.setPosition(start);
    for (qsizetype end = characters.toNextBoundary(); end != -1; end = characters.toNextBoundary()) {
      if (firstEnd < 0)
        firstEnd = end;
      if (metrics.horizontalAdvance(line.mid(start, end - start)) > width)
        break;
      fittingEnd = end;
      if (line.at(end - 1).isSpace())
        afterBlankEnd = end;
      if (end == line.size())
        break;
    }
    qsizetype end = firstEnd;
    if (fittingEnd == line.size())
      end = fittingEnd;
    else if (afterBlankEnd > 0)
      end = afterBlankEnd;
    else if (fittingEnd > 0)
      end = fittingEnd;
    pieces << line.mid(start, end - start);
    start = end;
  }
  if (pieces.isEmpty())
    pieces << QString();
  return pieces;
}

}  // namespace output
