#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The notes file stores text in Windows-1252 on every system, so a file reads
// the same wherever it is opened. One byte stands for one UTF-16 code unit,
// which keeps the field widths, counted in characters, equal to their widths
// in bytes.
namespace notesfile::codepage {

// Decodes n bytes. The five bytes Windows-1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) read as the C1 controls of the same value.
QString decode(const char* bytes, qsizetype n);

// Writes text.size() bytes to out. A code unit the code page has no byte for
// (each half of a surrogate pair included) is written as '?'.
void encode(QStringView text, char* out);

// Whether every code unit of text has a byte of its own, so that it is
// stored as it is.
bool holds(QStringView text);

// The characters of text that encode() would write as '?', each once, in the
// order they first come.
QStringList unencodable(QStringView text);

}  // namespace notesfile::codepage
