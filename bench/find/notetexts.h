#pragma once

#include <QByteArray>

#include <cstdint>

namespace findbench {

// Writes a notes file of `notes` records of made-up notes in Windows-1252:
// short and long texts of English and French words, some accented, lines
// ended with CR LF, the rest of each field filled with spaces. Returns false
// when the file could not be written.
[[nodiscard]] bool makeNotesFile(const QByteArray& path, int notes, std::uint32_t seed);

}  // namespace findbench
