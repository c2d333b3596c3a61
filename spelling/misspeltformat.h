#pragma once

#include <QTextCharFormat>

namespace spelling {

// The desktop's own spell-check underline (its style's choice, a red wave
// where it has none), in red.
inline QTextCharFormat misspeltFormat() {
  QTextCharFormat format;
  format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
  format.setUnderlineColor(Qt::red);
  return format;
}

}  // namespace spelling
