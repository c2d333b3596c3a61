#pragma once

// The notes file is a plain run of fixed-size records, one note each, with no
// header, index or separator. Record p (counted from 1) starts at byte
// (p - 1) * kRecordSize.
//
//   offset 0       2            12                          10012        10052
//          +-------+------------+---- ... ------------------+------------+
//          | num   | created    | content                   | title      |
//          | int16 | 10 bytes   | 10000 bytes               | 40 bytes   |
//          +-------+------------+---- ... ------------------+------------+
//
// num      two's complement, little-endian. In a file this program wrote it
//          equals the record's position; 0 or below marks a record without a
//          note (for example the zero bytes left by a write past the end).
// texts    one byte per character in Windows-1252, filled out on the right
//          with spaces to the field's width; nothing marks where a text ends.
//
// A file of n records is n * kRecordSize bytes long. This program adds notes
// only up to position kMaxNotes, the most that num can number.
//
// Records past kMaxNotes come from other programs and from joined files, and
// none is ever lost. num cannot hold their positions, so:
// - A record past kMaxNotes holds a note when its num is above 0, as any
//   record does, or when its num is its position wrapped to 16 bits, as
//   earlier versions wrote it when a delete renumbered such records: at
//   position 32768 a num of -32768, at 40000 one of -25536. (A num of 0 is
//   never a note, so the positions that wrap to 0, 65536 and its multiples,
//   hold a note only with a num above 0.)
// - Where a delete renumbers such a record, it writes kMaxNotes, the nearest
//   number num holds, never a number wrapped into a negative one.
// Positions are counted in 64 bits; a listing holds them as int, so a file of
// more than INT_MAX records (about 21.6 TB) is refused whole.

#include <cstddef>

namespace notesfile::layout {

inline constexpr std::size_t kNumOffset = 0;
inline constexpr std::size_t kNumSize = 2;
inline constexpr std::size_t kCreatedOffset = 2;
inline constexpr std::size_t kCreatedSize = 10;
inline constexpr std::size_t kContentOffset = 12;
inline constexpr std::size_t kContentSize = 10000;
inline constexpr std::size_t kTitleOffset = 10012;
inline constexpr std::size_t kTitleSize = 40;
inline constexpr std::size_t kRecordSize = 10052;

inline constexpr int kMaxNotes = 32767;

static_assert(kCreatedOffset == kNumOffset + kNumSize);
static_assert(kContentOffset == kCreatedOffset + kCreatedSize);
static_assert(kTitleOffset == kContentOffset + kContentSize);
static_assert(kRecordSize == kTitleOffset + kTitleSize);

}  // namespace notesfile::layout
