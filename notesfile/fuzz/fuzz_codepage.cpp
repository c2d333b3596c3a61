// The code page both ways. Every byte read as a character is written back as
// that byte. Any text (the input taken as UTF-16) is written one byte per
// character, a surrogate pair being one: the character's own byte where the
// code page has one, '?' otherwise; the characters asked about are exactly
// those that became '?'; a field's text fits its width exactly, never ending
// inside a pair.

#include "codepage.h"
#include "noterec.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace codepage = notesfile::codepage;

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "code page: %s\n", what.c_str());
  std::abort();
}

// The characters of text, a surrogate pair being one.
QList<QString> characters(const QString& text) {
  QList<QString> found;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const bool pair = i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate();
    found.append(text.mid(i, pair ? 2 : 1));
    i += pair ? 1 : 0;
  }
  return found;
}

// The byte each character the code page has is read from.
const QHash<QString, char>& byteOf() {
  static const QHash<QString, char> bytes = [] {
    QHash<QString, char> all;
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      all.insert(codepage::decode(&byte, 1), byte);
    }
    return all;
  }();
  return bytes;
}

void bytesComeBack(const QByteArray& bytes) {
  const QString text = codepage::decode(bytes.constData(), bytes.size());
  if (text.size() != bytes.size())
    fail("decoding gave " + std::to_string(text.size()) + " units for " + std::to_string(bytes.size()) + " bytes");
  if (codepage::encode(text) != bytes || !codepage::holds(text) || !codepage::unencodable(text).isEmpty())
    fail("decoded bytes did not come back as they were");
}

void textIsWrittenByCharacter(const QString& text) {
  const QList<QString> chars = characters(text);
  const QByteArray written = codepage::encode(text);
  if (written.size() != chars.size() || codepage::encodedSize(text) != chars.size())
    fail("a text of " + std::to_string(chars.size()) + " characters took " + std::to_string(written.size()) + " bytes");
  QList<QString> lost;
  for (qsizetype k = 0; k < chars.size(); ++k) {
    const auto own = byteOf().constFind(chars[k]);
    const char expected = own == byteOf().cend() ? '?' : *own;
    if (written[k] != expected)
      fail("character " + std::to_string(k) + " was written as byte " + std::to_string(static_cast<quint8>(written[k])));
    if (own == byteOf().cend() && !lost.contains(chars[k]))
      lost.append(chars[k]);
  }
  if (codepage::unencodable(text) != lost)
    fail("the characters asked about are not those written as '?'");
  if (codepage::holds(text) != lost.isEmpty())
    fail("holds() disagrees with what was written");
}

void fieldsFitExactly(const QString& text) {
  const qsizetype total = codepage::encodedSize(text);
  for (const qsizetype width : {qsizetype(0), qsizetype(1), qsizetype(10), qsizetype(40), total / 2, total, total + 3}) {
    const QStringView start = codepage::fittingStart(text, width);
    if (start.data() != text.constData() && !text.isEmpty())
      fail("the fitting start is not the text's start");
    if (codepage::encodedSize(start) != std::min(width, total))
      fail("the fitting start of " + std::to_string(width) + " takes " + std::to_string(codepage::encodedSize(start)));
    const qsizetype end = start.size();
    if (end > 0 && end < text.size() && text[end - 1].isHighSurrogate() && text[end].isLowSurrogate())
      fail("the fitting start ends inside a pair");
    const QString field = notesfile::fitField(text, width);
    if (codepage::encode(field).size() != width || !field.startsWith(start) ||
        field.sliced(start.size()) != QString(width - codepage::encodedSize(start), QLatin1Char(' ')))
      fail("a field of " + std::to_string(width) + " is not the fitting start filled with spaces");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bytesComeBack(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  QString text(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
  std::memcpy(text.data(), data, size / 2 * 2);
  textIsWrittenByCharacter(text);
  fieldsFitExactly(text);
  return 0;
}
