/*
 * Confirms that a record still holds the note a change is about before anything is written.
 * openForChangeOf opens the file and passes it to readChecked, which tests the position, reads
 * that one record and leaves the verdict to checkTarget. A caller that gave expected bytes is told
 * the file changed; one that gave none is told there is no note at the position.
 */
#include "changecommon.h"

#include <cstring>

namespace notesfile {

using namespace layout;

const QString kReplaceOperation = QStringLiteral("update the note in");
const QString kDeleteOperation = QStringLiteral("delete the note from");

namespace {

// The length of expected picks the comparison: empty accepts the record, kRecordSize bytes compare
// it whole, and any other length must equal the listed key's or the record is refused.
bool holdsExpected(const char* record, const QByteArray& expected) {
  if (expected.isEmpty())
    return true;
  if (expected.size() == static_cast<qsizetype>(kRecordSize))
    return std::memcmp(record, expected.constData(), kRecordSize) == 0;
  const auto key = listedKey(record);
  return expected.size() == static_cast<qsizetype>(key.size()) &&
         std::memcmp(key.data(), expected.constData(), key.size()) == 0;
}

}  // namespace

Error noNoteAt(const QString& operation, const QString& path, qint64 position) {
  return Error{operation, path, QStringLiteral("there is no note at position %1").arg(position)};
}

Error changedByOthers(const QString& operation, const QString& path) {
  return Error{operation, path,
               QStringLiteral("the notes file was changed by another program, so nothing was changed. "
                              "The list now shows the notes as they are; choose the note again"),
               Error::Kind::Changed};
}

Error missingNote(const QString& operation, const QString& path, const RecordCheck& check) {
  if (!check.expected.isEmpty())
    return changedByOthers(operation, path);
  return noNoteAt(operation, path, check.position);
}

Status checkTarget(const char* record, const QString& operation, const QString& path, const RecordCheck& check) {
  // Tested first, since an empty expected would let holdsExpected accept a record without a note.
  if (!holdsNote(record, check.position))
    return missingNote(operation, path, check);
  if (!holdsExpected(record, check.expected))
    return changedByOthers(operation, path);
  return {};
}

Status readChecked(RecordFile& file, const RecordCheck& check, char* record) {
  // Positions count from 1: with 3 records, 0 and 4 are refused here, before record is touched.
  if (check.position < 1 || check.position > recordCount(file.sizeAtOpen()))
    return missingNote(file.operation(), file.path(), check);
  std::memset(record, 0, kRecordSize);
  auto got = file.readAt(recordOffset(check.position), record, kRecordSize);
  if (!got)
    return got.error();
  return checkTarget(record, file.operation(), file.path(), check);
}

Result<RecordFile> openForChangeOf(const QString& path, const QString& operation, const RecordCheck& check) {
  auto opened = RecordFile::openForChange(path, RecordFile::Access::ReadWriteCreate, operation);
  if (!opened)
    return opened.error();
  char record[layout::kRecordSize];
  if (Status checked = readChecked(opened.value(), check, record); !checked.ok())
    return checked.error();
  // Handed back still open, so the lock taken before the check also covers the change.
  return opened;
}

}  // namespace notesfile
