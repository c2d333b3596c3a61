#include "codepage.h"

#include <array>

namespace notesfile::codepage {
namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F. The five bytes it
// leaves undefined map to the C1 controls, so they survive a round trip.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t unitForByte(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0)
    return kHighControls[byte - 0x80];
  return byte;
}

// The byte for a code unit, or -1 where there is none.
int byteOf(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
    return unit;
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == unit)
      return static_cast<int>(0x80 + i);
  }
  return -1;
}

// Returns the byte for a code unit, or '?' where there is none.
char byteForUnit(char16_t unit) {
  const int byte = byteOf(unit);
  return byte < 0 ? '?' : static_cast<char>(byte);
}

// Whether the code units at i and i + 1 are the two halves of one character.
bool pairAt(QStringView text, qsizetype i) {
  return i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate();
}

}  // namespace

QString decode(const char* bytes, qsizetype n) {
  QString text(n, Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  for (qsizetype i = 0; i < n; ++i)
    out[i] = unitForByte(static_cast<unsigned char>(bytes[i]));
  return text;
}

qsizetype encodedSize(QStringView text) {
  qsizetype bytes = text.size();
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (pairAt(text, i)) {
      --bytes;
      ++i;
    }
  }
  return bytes;
}

QStringView fittingStart(QStringView text, qsizetype bytes) {
  qsizetype end = 0;
  for (qsizetype used = 0; used < bytes && end < text.size(); ++used)
    end += pairAt(text, end) ? 2 : 1;
  return text.first(end);
}

qsizetype encode(QStringView text, char* out) {
  const char16_t* in = text.utf16();
  qsizetype written = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    out[written++] = byteForUnit(in[i]);
    if (pairAt(text, i))
      ++i;
  }
  return written;
}

QByteArray encode(QStringView text) {
  QByteArray bytes(encodedSize(text), Qt::Uninitialized);
  encode(text, bytes.data());
  return bytes;
}

bool holds(QStringView text) {
  const char16_t* in = text.utf16();
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (byteOf(in[i]) < 0)
      return false;
  }
  return true;
}

QStringList unencodable(QStringView text) {
  QStringList found;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    if (byteForUnit(unit) != '?' || unit == u'?')
      continue;
    const qsizetype length = pairAt(text, i) ? 2 : 1;
    const QString character = text.mid(i, length).toString();
    if (!found.contains(character))
      found.append(character);
    i += length - 1;
  }
  return found;
}

}  // namespace notesfile::codepage
