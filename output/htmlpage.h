#pragma once

#include "error.h"
#include "pagecredits.h"

#include <QByteArray>
#include <QString>

namespace output {

// The HTML page of a note, byte for byte: ten lines, each ended by CR LF, in
// Windows-1252 like the notes file ('?' for a character it has no byte for).
// Title and content go in exactly as given, markup characters included, and
// the content's own line breaks stay inside its line.
QByteArray htmlpage(const QString& title, const QString& content, const PageCredits& credits);

// Puts page in the file at path, whole or not at all: an existing file there
// is replaced without a question and keeps its permissions, a new one gets
// 0666 less the umask, and a failure leaves whatever was there untouched.
// Once the page is in place a failing flush of its folder is only a warning.
// The path is used as given; no extension is added.
durable::Status writehtmlpage(const QString& path, const QByteArray& page);

}  // namespace output
