// Deleting a note: the note and every record that holds no note are left
// out, and the notes after the first record left out are renumbered 1, 2,
// 3 ... by their new positions. Two ways do it, and each delete takes the
// cheaper for where the note is:
//
// - In place, under the rollback journal: the records from the first one
//   that changes to the end (the tail) go to the journal, then are moved
//   down over the note and renumbered, and the file is cut short. It writes
//   the tail twice, once to the journal and once into the file.
// - Through a replacement file, as before: the whole file is written anew
//   and renamed over the old one, which the file system then frees.
//
// Measured on 32767 notes (329 MB, jotterly-bench delete), the file cached as
// read from disk, against the rewrite at the same place: in place cost 0.04
// of the rewrite for the last note, 0.22 for a tail of 10% of the file, 0.56
// for 30%, 0.72 for 40%, 0.87 for 50% and 1.17 for 60%. The rewrite's cost
// hardly depends on where the note is (430-480 ms, of which the file system
// freeing the old file inside the rename is a good part); the move's grows
// with the tail, written twice. So a tail of more than kDeleteMovesAtMost of
// the file is rewritten, which leaves a margin below where they meet.

#include "deletion.h"

#include "changecommon.h"
#include "datarun.h"
#include "inplacechange.h"
#include "listinto.h"
#include "recordfile.h"
#include "replacementfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace notesfile {

using namespace layout;

namespace {

using durable::ReplacementFile;

bool tailIsSmall(qint64 first, qint64 count) { return double(count - first + 1) <= kDeleteMovesAtMost * double(count); }

// Leaves out of the records of a block the note at target and every record
// that holds no note, renumbering the rest from next on; gives the bytes kept
// and moves next on. The block's records begin at position.
qint64 compact(char* block, qint64 records, qint64 position, qint64 target, qint64& next) {
  char* kept = block;
  for (qint64 i = 0; i < records; ++i) {
    char* record = block + i * qint64(kRecordSize);
    if (position + i == target || !holdsNote(record, position + i))
      continue;
    setRecordNum(record, numberFor(next++));
    if (kept != record)
      std::memmove(kept, record, kRecordSize);
    kept += kRecordSize;
  }
  return kept - block;
}

// Reads whole records from offset into the block, a shorter last piece
// completed with zero bytes: how many records, or an error.
Result<qint64> readRecords(RecordFile& file, qint64 offset, qint64 upTo, const Block& block) {
  const qint64 wanted = std::min<qint64>(static_cast<qint64>(block.size()), upTo - offset);
  auto got = file.readAt(offset, block.data(), wanted);
  if (!got)
    return got.error();
  const qint64 records = recordCount(got.value());
  std::memset(block.data() + got.value(), 0, static_cast<std::size_t>(records * qint64(kRecordSize) - got.value()));
  return records;
}

// The delete in place: the records from first on are kept in the journal,
// then moved down and renumbered, and the file cut after the last.
Status deleteInPlace(RecordFile& file, qint64 target, qint64 first) {
  const qint64 size = file.sizeAtOpen();
  const qint64 from = recordOffset(first);
  auto change = InPlaceChange::begin(file, size);
  if (!change)
    return change.error();
  if (Status kept = change.value().keep(from, size - from); !kept.ok())
    return kept;
  if (Status sealed = change.value().seal(); !sealed.ok())
    return sealed;
  const Block block;
  if (!block.data())
    return file.error(systemReason(ENOMEM));
  // Each block is read before anything is written at or after it: the
  // records only ever move down.
  qint64 next = first;
  for (qint64 offset = from; offset < size;) {
    auto records = readRecords(file, offset, size, block);
    if (!records)
      return records.error();
    const qint64 writeAt = recordOffset(next);
    const qint64 kept = compact(block.data(), records.value(), offset / qint64(kRecordSize) + 1, target, next);
    if (Status written = change.value().write(writeAt, block.data(), kept); !written.ok())
      return written;
    offset += records.value() * qint64(kRecordSize);
  }
  if (Status cut = change.value().truncate(recordOffset(next)); !cut.ok())
    return cut;
  return change.value().commit();
}

// The delete through a replacement file: the file is copied without the note
// and the records that hold none, and the copy is put in its place. Holes
// hold no notes and are passed over. The file is not touched until the copy
// is complete on disk; every failure leaves it as it was. The note must
// still hold what check expects as it is copied.
Status deleteByRewrite(RecordFile& file, const RecordCheck& check) {
  const qint64 size = file.sizeAtOpen();
  auto replacement = ReplacementFile::create(file.path(), file.operation(), ReplacementFile::identityOf(file.info()));
  if (!replacement)
    return replacement.error();
  const Block block;
  if (!block.data())
    return file.error(systemReason(ENOMEM));
  qint64 next = 1;
  std::optional<DataRun> data;
  for (qint64 offset = 0; offset < size;) {
    if (!data || offset >= data->end) {
      data = dataFrom(file.descriptor(), offset, size);
      if (!data)
        return file.systemError();
      if (data->start >= size)
        break;
      offset = std::max(offset, data->start / qint64(kRecordSize) * qint64(kRecordSize));
    }
    // Up to the end of the record the run of data ends in, whose rest may
    // lie in a hole or in the next run.
    const qint64 runEnd = ((data->end - 1) / qint64(kRecordSize) + 1) * qint64(kRecordSize);
    auto records = readRecords(file, offset, std::min(size, runEnd), block);
    if (!records)
      return records.error();
    const qint64 position = offset / qint64(kRecordSize) + 1;
    if (check.position >= position && check.position < position + records.value()) {
      const char* record = block.data() + (check.position - position) * qint64(kRecordSize);
      if (Status checked = checkTarget(record, file.operation(), file.path(), check); !checked.ok())
        return checked;
    }
    const qint64 kept = compact(block.data(), records.value(), position, check.position, next);
    if (Status appended = replacement.value().append(block.data(), kept); !appended.ok())
      return appended;
    offset += records.value() * qint64(kRecordSize);
  }
  // The lock on the old file is held until the new one is in its place: let
  // go sooner, and another change could copy the old contents and put them
  // back over this one. Scratch files that killed rewrites left are cleared
  // before the rename: after it, the lock held is on the old file, and a
  // change that locked the new one may be making its scratch file.
  replacement.value().removeAbandonedBeside();
  const Status committed = replacement.value().commit();
  // Closing a file that was only read can lose nothing; the change stands.
  (void)file.close();
  return committed;
}

}  // namespace

Status deletenote(const QString& path, int position) { return deletenote(path, RecordCheck{position, {}}); }

Status deletenote(const QString& path, const RecordCheck& check) { return deletenote(path, check, DeleteWay::Cheaper); }

Status deletenote(const QString& path, const RecordCheck& check, DeleteWay way) {
  auto opened = openForChangeOf(path, kDeleteOperation, check);
  if (!opened)
    return opened.error();
  RecordFile& file = opened.value();
  const qint64 count = recordCount(file.sizeAtOpen());
  if (way == DeleteWay::Rewrite || (way == DeleteWay::Cheaper && !tailIsSmall(check.position, count)))
    return deleteByRewrite(file, check);
  // The records before the note stay as they are, up to the first that holds
  // no note or whose num is not its position: from there on all is moved.
  std::vector<ListedNote> notes;
  if (Status listed = listInto(file, notes); !listed.ok())
    return listed;
  qint64 first = check.position;
  for (std::size_t i = 0; i < notes.size() && qint64(i) + 1 < first; ++i) {
    const qint64 position = qint64(i) + 1;
    if (notes[i].position != position || notes[i].num() != numberFor(position)) {
      first = position;
      break;
    }
  }
  if (notes.size() < std::size_t(first - 1))
    first = qint64(notes.size()) + 1;
  if (way == DeleteWay::Cheaper && !tailIsSmall(first, count))
    return deleteByRewrite(file, check);
  return deleteInPlace(file, check.position, first);
}

}  // namespace notesfile
