/*
 * Words an Error as one sentence, adding the full stop only where the reason has none.
 */
#include "error.h"

#include <cstring>

namespace durable {

QString Error::message() const {
  QString text = QStringLiteral("Could not %1 %2: %3").arg(operation, path, reason);
  if (!text.endsWith(QLatin1Char('.')))
    text += QLatin1Char('.');
  return text;
}

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace durable
