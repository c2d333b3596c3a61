#pragma once

#include "measurement.h"

namespace bench {

// The notes file's measurements, on a file of 32767 notes (about 329 MB) made
// in a temporary folder ($TMPDIR) the first time one of them runs:
//   listing         listnotes against reading every record into memory, the
//                   file cached as it is after being read from disk
//   listing-after-rewrite  the same, the file cached as a rewrite leaves it
//   listing-memory  anonymous memory a listing takes beyond its entries
//   listing-peak-memory  peak resident memory of a process listing the file,
//                   against one listing an empty file
//   listing-mapping-written, -read, -uncached  listnotes against reading the
//                   listed fields through one mapping of the whole file, the
//                   file just written note by note, read from disk, or not
//                   in the cache at all
//   update          replacenote of one note, checked as the window makes it,
//                   against writing one record in place with a flush and
//                   making, flushing and removing a small file
//   update-size     the same update at 32767 notes against one at 10 notes
//   delete          deletenote at places from the last note to 60% from the
//                   end, against the rewrite through a replacement file at
//                   the same place; the delete in place beside it
//   deletenote      the first note deleted (a rewrite), checked, against
//                   copying the file with a flush; the unchecked time beside it
//   change-guard    the lock, its identity check, the record check and the
//                   clearing of scratch files, timed alone, against deletenote
//   appendpieces    a 50000-character text against writing 50260 bytes with one flush
QList<Measurement> notesfileMeasurements();

}  // namespace bench
