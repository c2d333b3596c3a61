#pragma once

#include "notesfile.h"

namespace notesfile {

// The two ways a delete is made (see deletion.cpp): deletenote takes the
// cheaper for where the note is. The benchmarks time one against the other.
enum class DeleteWay { Cheaper, InPlace, Rewrite };

// The cheaper way moves the records from the first one that changes to the
// end in place when they are at most this share of the file.
inline constexpr double kDeleteMovesAtMost = 0.45;

Status deletenote(const QString& path, const RecordCheck& at, DeleteWay way);

}  // namespace notesfile
