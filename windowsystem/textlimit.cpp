/*
 * Unifies line breaks, then measures or cuts text against a limit; the measuring and cutting know
 * only "\n" and U+2029 as breaks, so a CR LF left in would count three.
 */
#include "textlimit.h"

namespace windowsystem::textlimit {
namespace {

bool isLineBreak(QChar c) { return c == QLatin1Char('\n') || c == QChar::ParagraphSeparator; }

}  // namespace

QString withParagraphBreaks(QString text) {
  // Pairs go first: replacing lone CRs before them would turn one CR LF into two breaks.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text;
}

qsizetype storedLength(QStringView text) {
  qsizetype length = text.size();
  for (const QChar c : text) {
    if (isLineBreak(c))
      ++length;
  }
  return length;
}

QStringView fittingStart(QStringView text, qsizetype room, bool lineBreaksCountTwo) {
  qsizetype used = 0;
  qsizetype end = 0;
  while (end < text.size()) {
    const qsizetype cost = (lineBreaksCountTwo && isLineBreak(text[end])) ? 2 : 1;
    if (used + cost > room)
      break;
    used += cost;
    ++end;
  }
  // A cut inside a surrogate pair gives up the high half too, so the result can end one short of
  // room.
  if (end > 0 && end < text.size() && text[end - 1].isHighSurrogate() && text[end].isLowSurrogate())
    --end;
  return text.first(end);
}

}  // namespace windowsystem::textlimit
