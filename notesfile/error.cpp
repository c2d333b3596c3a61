/*
 * Builds an Error's sentence; filling all places in one arg() call leaves a %1 within a path
 * alone.
 */
#include "error.h"

namespace notesfile {

QString Error::message() const {
  QString text = QStringLiteral("Could not %1 %2: %3").arg(operation, path, reason);
  if (!text.endsWith(QLatin1Char('.')))
    text += QLatin1Char('.');
  return text;
}

}  // namespace notesfile
