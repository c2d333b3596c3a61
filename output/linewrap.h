#pragma once

#include <QStringList>

class QFontMetricsF;

namespace output {

// The lines of a text: a line break is CR LF or a lone LF. An empty text is
// one empty line.
QStringList textlines(const QString& text);

// Cuts one line into the pieces that fit width when drawn with metrics, in
// order. A piece ends after the last blank that fits, or, where no blank
// does, after the last character that fits; a piece holds at least one
// character. Nothing is dropped, blanks included, so joining the pieces gives
// the line back. An empty line is one empty piece.
QStringList wrapline(const QString& line, const QFontMetricsF& metrics, qreal width);

}  // namespace output
