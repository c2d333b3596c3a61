#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

// The notes file stores text in Windows-1252 on every system, so a file reads
// the same wherever it is opened. One byte stands for one character: a
// character beyond the basic plane, two UTF-16 code units (a surrogate
// pair), has no byte and is stored as one '?'. Field widths count characters
// so, which keeps them equal to their widths in bytes; for text of the basic
// plane a character is one code unit.
namespace notesfile::codepage {

// Decodes n bytes. The five bytes Windows-1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) read as the C1 controls of the same value.
QString decode(const char* bytes, qsizetype n);

// The number of bytes encode() writes for text: its code units, less one for
// each surrogate pair. A surrogate without its other half is one character.
qsizetype encodedSize(QStringView text);

// The longest start of text that encodes into at most bytes bytes. It never
// ends between the two halves of a surrogate pair.
QStringView fittingStart(QStringView text, qsizetype bytes);

// Writes encodedSize(text) bytes to out and returns that number. A character
// the code page has no byte for is written as one '?'.
qsizetype encode(QStringView text, char* out);
// The same bytes in an array of their own.
QByteArray encode(QStringView text);

// Whether every character of text has a byte of its own, so that it is
// stored as it is.
bool holds(QStringView text);

// The characters of text that encode() would write as '?', each once, in the
// order they first come.
QStringList unencodable(QStringView text);

}  // namespace notesfile::codepage
