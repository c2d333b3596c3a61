// Putting a whole record back into a notes file, as a note that was deleted
// or replaced is brought back. Both are changes in place under the rollback
// journal: an append keeps only the file's length, an insert the records it
// moves up. Restores are rare and usually near the end of the file, so an
// insert moves the tail in place rather than rewriting the whole file.

#include "notesfile.h"

#include "changecommon.h"
#include "inplacechange.h"
#include "recordfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace notesfile {

using namespace layout;

namespace {

const QString kRestoreOperation = QStringLiteral("restore the note to");

Status notAWholeRecord(const QString& path) {
  return Error{kRestoreOperation, path, QStringLiteral("the note is not a whole record")};
}

Status beyondTheLimit(RecordFile& file) {
  return file.error(QStringLiteral("a notes file holds at most %1 notes").arg(kMaxNotes));
}

}  // namespace

Result<int> appendrecord(const QString& path, const QByteArray& record) {
  if (record.size() != static_cast<qsizetype>(kRecordSize))
    return notAWholeRecord(path).error();
  auto opened = RecordFile::openForChange(path, RecordFile::Access::ReadWriteCreate, kRestoreOperation);
  if (!opened)
    return opened.error();
  RecordFile& file = opened.value();
  const qint64 position = recordCount(file.sizeAtOpen()) + 1;
  if (position > kMaxNotes)
    return beyondTheLimit(file).error();
  auto change = InPlaceChange::begin(file, recordOffset(position + 1));
  if (!change)
    return change.error();
  if (Status sealed = change.value().seal(); !sealed.ok())
    return sealed.error();
  QByteArray numbered = record;
  setRecordNum(numbered.data(), numberFor(position));
  if (Status written = change.value().write(recordOffset(position), numbered.constData(), kRecordSize); !written.ok())
    return written.error();
  if (Status committed = change.value().commit(); !committed.ok())
    return committed.error();
  return static_cast<int>(position);
}

Status insertrecord(const QString& path, const RecordCheck& at, const QByteArray& record) {
  if (record.size() != static_cast<qsizetype>(kRecordSize))
    return notAWholeRecord(path);
  auto opened = openForChangeOf(path, kRestoreOperation, at);
  if (!opened)
    return opened.error();
  RecordFile& file = opened.value();
  const qint64 count = recordCount(file.sizeAtOpen());
  if (count >= kMaxNotes)
    return beyondTheLimit(file);
  const qint64 size = file.sizeAtOpen();
  const qint64 from = recordOffset(at.position);
  auto change = InPlaceChange::begin(file, recordOffset(count + 2));
  if (!change)
    return change.error();
  if (Status kept = change.value().keep(from, size - from); !kept.ok())
    return kept;
  if (Status sealed = change.value().seal(); !sealed.ok())
    return sealed;
  const Block block;
  if (!block.data())
    return file.error(systemReason(ENOMEM));
  // The records move up by one, so they are moved from the end down: each
  // block is read before anything is written over it. A shorter last piece
  // moves as a whole record, completed with zero bytes, as it reads.
  const qint64 blockRecords = static_cast<qint64>(block.size()) / qint64(kRecordSize);
  for (qint64 last = count; last >= at.position;) {
    const qint64 first = std::max<qint64>(at.position, last - blockRecords + 1);
    const qint64 records = last - first + 1;
    auto got = file.readAt(recordOffset(first), block.data(), records * qint64(kRecordSize));
    if (!got)
      return got.error();
    std::memset(block.data() + got.value(), 0, static_cast<std::size_t>(records * qint64(kRecordSize) - got.value()));
    for (qint64 i = 0; i < records; ++i) {
      char* moved = block.data() + i * qint64(kRecordSize);
      if (holdsNote(moved, first + i))
        setRecordNum(moved, numberFor(first + i + 1));
    }
    if (Status written = change.value().write(recordOffset(first + 1), block.data(), records * qint64(kRecordSize));
        !written.ok())
      return written;
    last = first - 1;
  }
  QByteArray numbered = record;
  setRecordNum(numbered.data(), numberFor(at.position));
  if (Status written = change.value().write(from, numbered.constData(), kRecordSize); !written.ok())
    return written;
  return change.value().commit();
}

}  // namespace notesfile
