#pragma once

// Searching ignores case and accents: every byte of a note and every
// character of a query is brought to one folded byte before they are
// compared. Folding keeps one byte for one byte, so a folded word is found
// at the same place in the raw text, and the scanner can look for it without
// first making a folded copy of the record.
//
// The folded form of each Windows-1252 byte:
//
//   a  <-  A  À Á Â Ã Ä Å  à á â ã ä å
//   c  <-  C  Ç ç
//   e  <-  E  È É Ê Ë  è é ê ë
//   i  <-  I  Ì Í Î Ï  ì í î ï
//   n  <-  N  Ñ ñ
//   o  <-  O  Ò Ó Ô Õ Ö Ø  ò ó ô õ ö ø
//   s  <-  S  Š š
//   u  <-  U  Ù Ú Û Ü  ù ú û ü
//   y  <-  Y  Ý Ÿ  ý ÿ
//   z  <-  Z  Ž ž
//   other ASCII capitals fold to their small letter
//   æ  <-  Æ      œ  <-  Œ      ð  <-  Ð      þ  <-  Þ
//
// A letter made of a base letter and a mark (accent, cedilla, tilde, caron,
// diaeresis, ring, the stroke of Ø) folds to the base letter. Letters of
// their own (æ œ ð þ ß) only lose their case: folding is one byte to one, so
// æ cannot become "ae", and "oe" does not find "œ". ß, ƒ, µ, ª and º have no
// capital in the code page and stay as they are, as does every other byte:
// digits, punctuation, € (0x80), ’ (0x92) and the other quotes and dashes
// are found only as themselves.

#include <QByteArray>
#include <QStringView>

#include <array>
#include <cstdint>

namespace finder::fold {

namespace detail {

constexpr std::array<std::uint8_t, 256> makeTable() {
  std::array<std::uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b)
    table[b] = static_cast<std::uint8_t>(b);
  for (int b = 'A'; b <= 'Z'; ++b)
    table[b] = static_cast<std::uint8_t>(b + ('a' - 'A'));
  // Latin-1's capitals 0xC0..0xDE sit 0x20 below their small letters
  // (0xD7, the multiplication sign, has no small letter).
  for (int b = 0xC0; b <= 0xDE; ++b) {
    if (b != 0xD7)
      table[b] = static_cast<std::uint8_t>(b + 0x20);
  }
  table[0x8A] = 0x9A;  // Š
  table[0x8C] = 0x9C;  // Œ
  table[0x8E] = 0x9E;  // Ž
  table[0x9F] = 0xFF;  // Ÿ
  // Then the small letters with a mark lose it.
  const auto base = [&table](int from, int to, char letter) {
    for (int b = from; b <= to; ++b)
      table[b] = static_cast<std::uint8_t>(letter);
  };
  base(0x9A, 0x9A, 's');  // š
  base(0x9E, 0x9E, 'z');  // ž
  base(0xE0, 0xE5, 'a');  // à á â ã ä å
  base(0xE7, 0xE7, 'c');  // ç
  base(0xE8, 0xEB, 'e');  // è é ê ë
  base(0xEC, 0xEF, 'i');  // ì í î ï
  base(0xF1, 0xF1, 'n');  // ñ
  base(0xF2, 0xF6, 'o');  // ò ó ô õ ö
  base(0xF8, 0xF8, 'o');  // ø
  base(0xF9, 0xFC, 'u');  // ù ú û ü
  base(0xFD, 0xFD, 'y');  // ý
  base(0xFF, 0xFF, 'y');  // ÿ
  // The capitals still point at the small letters with marks; make them
  // point where those now point.
  std::array<std::uint8_t, 256> folded = table;
  for (int b = 0; b < 256; ++b)
    folded[b] = table[table[b]];
  return folded;
}

}  // namespace detail

inline constexpr std::array<std::uint8_t, 256> kTable = detail::makeTable();

inline std::uint8_t byte(std::uint8_t raw) { return kTable[raw]; }

// Appends the folded bytes a query word stands for. A character outside the
// code page is first brought into it where it is a case or accent variant of
// one in it (ő is o, ẞ is ß, the ligature ﬁ is "fi"); a combining mark on its
// own disappears, as accents do, and so does a spacing accent outside the
// code page (˘ ˚ ˛ ˝; ´ ¨ ¸ ¯ are in it and stay themselves). Returns false
// when a character has no place in the code page even so (ł, Greek, CJK,
// emoji): no note can hold it.
[[nodiscard]] bool appendWord(QStringView word, QByteArray& out);

}  // namespace finder::fold
