#pragma once

// The lines `list` and `find` print for listed notes: the record position,
// the date and the title, each field without its fill of spaces.
//
//   tab-separated  "4<TAB>12/22/26<TAB>[1] Groceries", one note a line. A tab,
//                  line break, carriage return, zero byte or backslash within
//                  a field is written \t, \n, \r, \0 or \\, so every line is
//                  one note of three fields.
//   JSON           [{"position": 4, "created": "12/22/26", "title": "[1] Groceries"}, ...]

#include "console.h"
#include "notesfile.h"

#include <vector>

namespace commandline {

enum class ListFormat { Tabs, Json };

// Writes the lines of the notes, in the order given. An empty JSON list is
// "[]".
void writeListed(Output& output, const std::vector<notesfile::ListedNote>& notes, ListFormat format);
void writeListed(Output& output, const std::vector<const notesfile::ListedNote*>& notes, ListFormat format);

}  // namespace commandline
