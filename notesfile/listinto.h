#pragma once

#include "notesfile.h"
#include "recordfile.h"

#include <vector>

namespace notesfile {

// The scan of listnotes on a file already open: appends a ListedNote for
// each record that holds a note, in file order, reading num, created and
// title only, and only from the file's data.
Status listInto(RecordFile& file, std::vector<ListedNote>& notes);

}  // namespace notesfile
