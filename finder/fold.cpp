#include "fold.h"

#include "codepage.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace finder::fold {
namespace {

// The code page's byte for one UTF-16 code unit, as the notes file writes it.
std::optional<std::uint8_t> codepageByte(char32_t codePoint) {
  if (codePoint > 0xFFFF)
    return std::nullopt;
  const char16_t unit = static_cast<char16_t>(codePoint);
  char byte = 0;
  notesfile::codepage::encode(QStringView(&unit, 1), &byte);
  // The encoder writes '?' for a unit it has no byte for.
  if (byte == '?' && unit != u'?')
    return std::nullopt;
  return static_cast<std::uint8_t>(byte);
}

std::optional<std::uint8_t> foldedByte(char32_t codePoint) {
  if (const auto byte = codepageByte(codePoint))
    return kTable[*byte];
  if (const auto byte = codepageByte(QChar::toLower(codePoint)))
    return kTable[*byte];
  return std::nullopt;
}

}  // namespace

bool appendWord(QStringView word, QByteArray& out) {
  for (const char32_t codePoint : word.toUcs4()) {
    if (const auto byte = foldedByte(codePoint)) {
      out.append(static_cast<char>(*byte));
      continue;
    }
    // Taken apart into a base and its marks, the base may be in the code page.
    const QString parts = QString::fromUcs4(&codePoint, 1).normalized(QString::NormalizationForm_KD);
    QByteArray bases;
    bool marked = false;
    for (const char32_t part : parts.toUcs4()) {
      if (QChar::isMark(part)) {
        marked = true;
        continue;
      }
      const auto byte = foldedByte(part);
      if (!byte)
        return false;
      bases.append(static_cast<char>(*byte));
    }
    // A spacing accent outside the code page (˘ ˚ ˛ ˝, Greek tonos) comes
    // apart into a space and its mark; it is the accent alone, and goes as
    // the mark does. A space left in its place would match every gap.
    if (marked && bases.count(' ') == bases.size())
      continue;
    out.append(bases);
  }
  return true;
}

}  // namespace finder::fold
