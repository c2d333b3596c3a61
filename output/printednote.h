#pragma once

#include "pagecredits.h"

#include <QString>

#include <optional>

class QPrinter;

namespace output {

// Prints the note as one document on printer, A4, with no dialog: two free
// 14 pt lines, the title underlined in 14 pt bold followed by 30 underlined
// blanks, the content in 12 pt, a free 12 pt line, a rule of 40 underscores
// and the credit line in 10 pt, all in Courier New (or the system's
// typewriter font where it is missing), each line at the left edge of the
// printable area and as high as its font. Each line break of the content
// (CR LF or LF) starts a new line; a line wider than the printable width
// wraps onto the next; a note longer than a page goes on onto further pages.
//
// Gives nothing when the printer took the document, else a message for the
// user.
std::optional<QString> printnotepage(QPrinter& printer, const QString& title, const QString& content,
                                     const PageCredits& credits);

}  // namespace output
