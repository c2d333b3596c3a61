#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace finder {

// Looks for one folded word in raw Windows-1252 text.
//
// Most of a notes file is text that cannot hold the word, so the scan first
// sifts sixty-four positions at a time for two of the word's letters at their
// distance apart, the two that are rarest in ordinary text, and only where
// both are there compares the whole word through the fold table. The sieve
// lets through somewhat more than the letters, which keeps it to one or two
// compares a byte: it sets each byte's 0x20 bit first, which puts every
// capital on its small letter, and for a letter that has accented forms it
// lets every byte from 0x80 up through, accented letters being rare. The
// comparison after it is exact.
class WordScanner {
 public:
  explicit WordScanner(const QByteArray& folded);

  bool foundIn(const std::uint8_t* text, std::size_t size) const;

  // How often the word is expected at a position of ordinary text, to look
  // for the rarest word of a query first.
  double expectedRate() const { return m_rate; }

  // Which bytes a sieve lets through, with their 0x20 bit set.
  enum class Shape {
    None,     // no second letter: every byte
    One,      // one value
    OneHigh,  // one value, and every byte from 0x80
    Two,      // either of two values
    High,     // every byte from 0x80
  };
  struct Sieve {
    std::size_t offset = 0;  // of the letter in the word
    Shape shape = Shape::None;
    std::uint8_t values[2] = {0, 0};
  };

 private:
  bool matchesAt(const std::uint8_t* at) const;
  std::size_t scanVectors(const std::uint8_t* text, std::size_t size, bool& found) const;

  QByteArray m_word;
  Sieve m_first;
  Sieve m_second;
  double m_rate = 1;
};

// The length of text without the spaces that fill out the field: no word
// holds a space, so none can be found in them.
std::size_t textEnd(const std::uint8_t* text, std::size_t size);

}  // namespace finder
