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
// A file of n records is n * kRecordSize bytes long, and holds at most
// kMaxNotes records because num is a 16-bit signed value.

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
