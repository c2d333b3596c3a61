/*
 * Converts whole texts between the form outside and the form a note has, and words the message
 * about characters the code page lacks.
 */
#include "notetext.h"

#include "codepage.h"

#include <QStringDecoder>

namespace commandline {

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
  // Stateless makes an incomplete sequence at the end of the bytes an error, instead of keeping it
  // for a further call.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError())
    return std::nullopt;
  if (text.startsWith(QChar(0xFEFF)))
    text.remove(0, 1);
  return text;
}

QString withNoteLineBreaks(QStringView text) {
  QString out;
  out.reserve(text.size() + text.count(u'\n'));
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Looks back one character so that existing pairs are not doubled: "a\r\nb\nc" gains a single
    // return, before its second feed.
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
      out += u'\r';
    out += text[i];
  }
  return out;
}

QString withSystemLineBreaks(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A return that is not directly before a feed stays in the text.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
      continue;
    out += text[i];
  }
  return out;
}

QString unencodableList(QStringView text) {
  QStringList described;
  for (const QString& character : notesfile::codepage::unencodable(text)) {
    const char32_t point = character.toUcs4().value(0);
    const QString code = QString::number(static_cast<uint>(point), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    described << QStringLiteral("%1 (U+%2)").arg(character, code);
  }
  return described.join(QStringLiteral(", "));
}

QString unencodableAdvice() {
  return QStringLiteral("Nothing was stored. With --replace-unencodable they are stored as \"?\".");
}

}  // namespace commandline
