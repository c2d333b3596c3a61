/*
 * Searches raw text for one folded word in two stages. The constructor picks up to two letters by
 * estimated rarity and builds a sieve for each; foundIn() first lets scanVectors() sift whole
 * blocks of starting positions, then goes on byte by byte from where that stopped. Both stages
 * leave the final decision to matchesAt(). scanVectors() turns the two sieve shapes into template
 * arguments, so the inner loop does not branch on them. textEnd() stands apart and trims trailing
 * spaces.
 */
#include "wordscan.h"

#include "fold.h"

// FINDER_PORTABLE_SCAN leaves the vectors out, so that the tests can check
// the scan that machines without SSE2 take.
#if defined(__SSE2__) && !defined(FINDER_PORTABLE_SCAN)
#define FINDER_SSE2 1
#include <emmintrin.h>
#endif

#include <algorithm>
#include <vector>

namespace finder {
namespace {

using Shape = WordScanner::Shape;
using Sieve = WordScanner::Sieve;

// Rough share of each folded byte in note texts (English and French), used
// only to choose which letters the sieve looks for.
double rateOf(std::uint8_t folded) {
  switch (folded) {
    case 'e': return 0.12;
    case 'a': case 't': case 'i': case 'n': case 's': case 'o': case 'r': return 0.07;
    case 'l': case 'u': case 'd': case 'h': return 0.04;
    case 'c': case 'm': case 'p': return 0.03;
    case 'g': case 'f': case 'b': case 'v': case 'y': case 'w': return 0.015;
    case 'k': case 'q': case 'j': case 'x': case 'z': return 0.004;
    case '.': case ',': return 0.01;
    // Zero bytes fill out a shorter last record; 0x00 and the space share a
    // sieve value.
    case 0x00: return 0.5;
    default: break;
  }
  if (folded >= '0' && folded <= '9')
    return 0.005;
  if (folded < 0x80)
    return 0.002;
  return 0.0005;
}

// The share of bytes from 0x80 up in ordinary text.
constexpr double kHighRate = 0.01;

// Reads the fold table backwards: collects the raw bytes that fold to letter, sets their 0x20 bit
// and drops duplicates. 'K' (0x4B) and 'k' (0x6B) both become 0x6B, so they leave one value in
// low.
Sieve sieveFor(std::uint8_t letter, std::size_t offset) {
  std::vector<std::uint8_t> low;
  std::vector<std::uint8_t> high;
  for (int raw = 0; raw < 256; ++raw) {
    if (fold::kTable[raw] != letter)
      continue;
    auto& values = raw < 0x80 ? low : high;
    const auto value = static_cast<std::uint8_t>(raw | 0x20);
    if (std::find(values.begin(), values.end(), value) == values.end())
      values.push_back(value);
  }
  Sieve sieve;
  sieve.offset = offset;
  // An ASCII letter and its capital share one value; other ASCII bytes have
  // one member.
  if (!low.empty()) {
    // Only one low value is kept. A fold table that gave a letter two ASCII bytes differing in
    // more than the 0x20 bit would make the vector scan miss matches.
    sieve.values[0] = low.front();
    sieve.shape = high.empty() ? Shape::One : Shape::OneHigh;
  } else if (high.size() == 1) {
    sieve.values[0] = high.front();
    sieve.shape = Shape::One;
  } else if (high.size() == 2) {
    sieve.values[0] = high[0];
    sieve.values[1] = high[1];
    sieve.shape = Shape::Two;
  } else {
    // Three or more high values, or no byte at all that folds to this letter. Letting every high
    // byte through is then wider than needed but loses no match.
    sieve.shape = Shape::High;
  }
  return sieve;
}

// Rates what the sieve lets through, not the letter alone: an 'e' with accented forms costs 0.12 +
// 0.01 = 0.13.
double passRate(const Sieve& sieve, std::uint8_t letter) {
  switch (sieve.shape) {
    case Shape::OneHigh: return rateOf(letter) + kHighRate;
    case Shape::High: return kHighRate;
    default: return rateOf(letter);
  }
}

}  // namespace

WordScanner::WordScanner(const QByteArray& folded) : m_word(folded) {
  const auto letter = [this](std::size_t i) { return static_cast<std::uint8_t>(m_word[static_cast<qsizetype>(i)]); };
  const std::size_t size = static_cast<std::size_t>(m_word.size());
  std::vector<double> cost(size);
  for (std::size_t i = 0; i < size; ++i) {
    // The letters are taken as independent: "the" gives 0.07 * 0.04 * 0.12 = 0.000336. An empty
    // word keeps the rate of 1.
    m_rate *= rateOf(letter(i));
    cost[i] = passRate(sieveFor(letter(i), i), letter(i));
  }
  if (size == 0)
    return;
  const std::size_t best = static_cast<std::size_t>(std::min_element(cost.begin(), cost.end()) - cost.begin());
  m_first = sieveFor(letter(best), best);
  // Every cost is below 1, so 2 takes this letter out of the second search. In a one-letter word
  // the search finds it again, and m_second keeps the shape None.
  cost[best] = 2;
  const std::size_t next = static_cast<std::size_t>(std::min_element(cost.begin(), cost.end()) - cost.begin());
  if (next != best)
    m_second = sieveFor(letter(next), next);
}

// Reads as many bytes as the word has without a bounds check, so the caller must know that they
// are there. Only the text is folded here; the word must have come in folded.
bool WordScanner::matchesAt(const std::uint8_t* at) const {
  const auto* word = reinterpret_cast<const std::uint8_t*>(m_word.constData());
  for (qsizetype i = 0; i < m_word.size(); ++i) {
    if (fold::kTable[at[i]] != word[i])
      return false;
  }
  return true;
}

bool WordScanner::foundIn(const std::uint8_t* text, std::size_t size) const {
  const auto length = static_cast<std::size_t>(m_word.size());
  if (length == 0)
    return true;
  if (size < length)
    return false;
  bool found = false;
  const std::size_t start = scanVectors(text, size, found);
  if (found)
    return true;
  // Cannot wrap, because a text shorter than the word has already returned.
  const std::size_t last = size - length;
  const std::size_t offset = m_first.offset;
  const auto letter = static_cast<std::uint8_t>(m_word[static_cast<qsizetype>(offset)]);
  // Takes the positions the vectors left. For 100 bytes and a word of 5, the vectors cover 0 to 63
  // and this loop covers 64 to 95.
  for (std::size_t k = start; k <= last; ++k) {
    if (fold::kTable[text[k + offset]] == letter && matchesAt(text + k))
      return true;
  }
  return false;
}

#if defined(FINDER_SSE2)

namespace {

inline __m128i load(const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// The lanes a sieve lets through have their top bit set; that is all the
// sifting below looks at.
template <Shape S>
inline __m128i sift(const std::uint8_t* at, __m128i first, __m128i second) {
  const __m128i raw = load(at);
  // The 0x20 bit leaves the top bit alone, so raw can serve below as the mask of bytes from 0x80
  // up without another compare.
  const __m128i bytes = _mm_or_si128(raw, _mm_set1_epi8(0x20));
  if constexpr (S == Shape::One)
    return _mm_cmpeq_epi8(bytes, first);
  else if constexpr (S == Shape::OneHigh)
    return _mm_or_si128(_mm_cmpeq_epi8(bytes, first), raw);
  else if constexpr (S == Shape::Two)
    return _mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, second));
  else if constexpr (S == Shape::High)
    return raw;
  else
    return _mm_set1_epi8(-1);
}

__m128i valueOf(const Sieve& sieve, int i) { return _mm_set1_epi8(static_cast<char>(sieve.values[i])); }

// Sifts 64 positions at a time from 0 while they all start a whole word, and
// gives the first position it did not look at.
template <Shape A, Shape B, typename Matches>
std::size_t scan(const std::uint8_t* text, std::size_t size, std::size_t length, const Sieve& first,
                 const Sieve& second, const Matches& matches, bool& found) {
  constexpr std::size_t kStep = 64;
  // Too short for one full block. Returning here also keeps the subtraction below from wrapping.
  if (size < length + kStep - 1)
    return 0;
  const std::size_t last = size - length - (kStep - 1);  // the last k with k..k+63 all whole words
  const __m128i a0 = valueOf(first, 0);
  const __m128i a1 = valueOf(first, 1);
  const __m128i b0 = valueOf(second, 0);
  const __m128i b1 = valueOf(second, 1);
  // The offset is less than length, so the furthest byte read, at offset + k + 63, is still inside
  // the text for every k up to last.
  const std::uint8_t* firstAt = text + first.offset;
  const std::uint8_t* secondAt = text + second.offset;
  const auto both = [&](std::size_t k) {
    if constexpr (B == Shape::None)
      return sift<A>(firstAt + k, a0, a1);
    else
      return _mm_and_si128(sift<A>(firstAt + k, a0, a1), sift<B>(secondAt + k, b0, b1));
  };
  std::size_t k = 0;
  for (; k <= last; k += kStep) {
    const __m128i p = both(k);
    const __m128i q = both(k + 16);
    const __m128i r = both(k + 32);
    const __m128i s = both(k + 48);
    // One test over all four vectors dismisses a block without candidates, before any bit mask is
    // put together.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(p, q), _mm_or_si128(r, s))) == 0)
      continue;
    // Widened to 64 bits before the shifts by 32 and 48, which an int could not hold.
    const auto bits = [](__m128i v) { return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))); };
    // Bit n stands for position k + n, and m &= m - 1 clears the lowest set bit: a mask of 10100
    // tries k + 2, then k + 4.
    for (std::uint64_t m = bits(p) | bits(q) << 16 | bits(r) << 32 | bits(s) << 48; m != 0; m &= m - 1) {
      if (matches(text + k + static_cast<std::size_t>(__builtin_ctzll(m)))) {
        found = true;
        return k;
      }
    }
  }
  return k;
}

}  // namespace

std::size_t WordScanner::scanVectors(const std::uint8_t* text, std::size_t size, bool& found) const {
  const auto matches = [this](const std::uint8_t* at) { return matchesAt(at); };
  const auto length = static_cast<std::size_t>(m_word.size());
  const auto second = [&]<Shape A>() {
    switch (m_second.shape) {
      case Shape::One: return scan<A, Shape::One>(text, size, length, m_first, m_second, matches, found);
      case Shape::OneHigh: return scan<A, Shape::OneHigh>(text, size, length, m_first, m_second, matches, found);
      case Shape::Two: return scan<A, Shape::Two>(text, size, length, m_first, m_second, matches, found);
      case Shape::High: return scan<A, Shape::High>(text, size, length, m_first, m_second, matches, found);
      case Shape::None: break;
    }
    // Reached when there is no second letter; the first sieve then works alone.
    return scan<A, Shape::None>(text, size, length, m_first, m_second, matches, found);
  };
  switch (m_first.shape) {
    case Shape::One: return second.operator()<Shape::One>();
    case Shape::OneHigh: return second.operator()<Shape::OneHigh>();
    case Shape::Two: return second.operator()<Shape::Two>();
    case Shape::High: return second.operator()<Shape::High>();
    case Shape::None: break;
  }
  // Only an empty word has no first sieve, and foundIn() answers that before it comes here.
  return 0;
}

// Drops 64 spaces at a time from the end, then single ones. With 50 bytes of text in 200, end goes
// to 136 and 72, the next block holds text, and the last loop goes down to 50. Only the space
// counts as blank; zero bytes stay.
std::size_t textEnd(const std::uint8_t* text, std::size_t size) {
  const __m128i space = _mm_set1_epi8(' ');
  const auto blank = [space](const std::uint8_t* at) { return _mm_cmpeq_epi8(load(at), space); };
  std::size_t end = size;
  for (; end >= 64; end -= 64) {
    const std::uint8_t* at = text + end - 64;
    const __m128i all = _mm_and_si128(_mm_and_si128(blank(at), blank(at + 16)), _mm_and_si128(blank(at + 32), blank(at + 48)));
    if (_mm_movemask_epi8(all) != 0xFFFF)
      break;
  }
  while (end > 0 && text[end - 1] == ' ')
    --end;
  return end;
}

#else

// Says that no position was looked at, so foundIn() goes through the whole text itself.
std::size_t WordScanner::scanVectors(const std::uint8_t*, std::size_t, bool&) const { return 0; }

std::size_t textEnd(const std::uint8_t* text, std::size_t size) {
  std::size_t end = size;
  while (end > 0 && text[end - 1] == ' ')
    --end;
  return end;
}

#endif

}  // namespace finder
