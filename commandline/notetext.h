#pragma once

// Texts between the notes file and the terminal's files: UTF-8 outside,
// line breaks as CR LF inside (as the window's text box keeps them), and the
// characters the file's code page has no byte for.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace commandline {

// Bytes read as UTF-8, a leading byte order mark left out; nothing where
// they are not UTF-8.
std::optional<QString> decodeUtf8(const QByteArray& bytes);

// A text from outside as a note holds it: a line feed that is not already
// after a carriage return becomes CR LF.
QString withNoteLineBreaks(QStringView text);

// A note's text as this system's text files have it: CR LF becomes LF.
QString withSystemLineBreaks(QStringView text);

// The characters of text the notes file cannot hold, each once, as a message
// lists them: "→ (U+2192), 😀 (U+1F600)". Empty when it can hold them all.
QString unencodableList(QStringView text);

// The advice that follows a list of them.
QString unencodableAdvice();

}  // namespace commandline
