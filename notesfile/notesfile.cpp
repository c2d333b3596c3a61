#include "notesfile.h"

#include "recordfile.h"
#include "replacementfile.h"
#include "sysio.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace notesfile {

using namespace layout;

namespace {

const QString kReadOperation = QStringLiteral("read the note from");
const QString kAddOperation = QStringLiteral("save the note to");
const QString kReplaceOperation = QStringLiteral("update the note in");
const QString kDeleteOperation = QStringLiteral("delete the note from");
const QString kCopyOperation = QStringLiteral("copy the notes file to");

// Rewrites and copies stream the file through a page-aligned buffer of this
// many whole records (about 1.2 MiB): large enough to keep the system calls
// few, small enough to stay in the processor's cache while it is copied
// through (a buffer of 10 MiB made a rewrite a third slower), and aligned,
// since the kernel copies to and from an unaligned buffer much more slowly.
constexpr qint64 kBlockRecords = 128;

class Block {
 public:
  Block() : m_data(static_cast<char*>(std::aligned_alloc(kPage, (kSize + kPage - 1) / kPage * kPage))) {}
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { std::free(m_data); }
  char* data() const { return m_data; }
  std::size_t size() const { return kSize; }

 private:
  static constexpr std::size_t kPage = 4096;
  static constexpr std::size_t kSize = kBlockRecords * kRecordSize;
  char* m_data;
};

using durable::ReplacementFile;

Error noNoteAt(const QString& operation, const QString& path, int position) {
  return Error{operation, path, QStringLiteral("there is no note at position %1").arg(position)};
}

// Whether a record still holds what the change expects of it: all its bytes,
// or the listed fields only. Nothing expected, nothing to check.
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

Error changedByOthers(const QString& operation, const QString& path) {
  return Error{operation, path,
               QStringLiteral("the notes file was changed by another program, so nothing was changed. "
                              "The list now shows the notes as they are; choose the note again"),
               Error::Kind::Changed};
}

namespace {

enum class Keep { Record, Drop };

// Copies every record of the file at path into a replacement file, letting
// edit change or drop each one on the way, then puts the replacement in the
// file's place. The file is not touched until the replacement is complete on
// disk; every failure leaves it exactly as it was and removes the scratch file.
// target is the position of the note the change is about; it must exist.
Status rewrite(const QString& path, const QString& operation, int target,
               const std::function<Result<Keep>(char* record, int position)>& edit) {
  auto opened = RecordFile::open(path, RecordFile::Access::Read, operation);
  if (!opened)
    return opened.error();
  RecordFile& source = opened.value();
  if (target < 1 || target > recordCount(source.sizeAtOpen()))
    return noNoteAt(operation, path, target);
  auto replacement = ReplacementFile::create(path, operation, ReplacementFile::identityOf(source.info()));
  if (!replacement)
    return replacement.error();

  const Block block;
  if (!block.data())
    return Error{operation, path, systemReason(ENOMEM)};
  int position = 1;
  for (qint64 offset = 0;; offset += static_cast<qint64>(block.size())) {
    auto got = source.readAt(offset, block.data(), static_cast<qint64>(block.size()));
    if (!got)
      return got.error();
    if (got.value() == 0)
      break;
    const int records = recordCount(got.value());
    // A shorter last piece reads as a record completed with zero bytes.
    std::memset(block.data() + got.value(), 0, static_cast<size_t>(records) * kRecordSize - got.value());
    char* kept = block.data();
    for (int i = 0; i < records; ++i, ++position) {
      char* record = block.data() + static_cast<size_t>(i) * kRecordSize;
      auto verdict = edit(record, position);
      if (!verdict)
        return verdict.error();
      if (verdict.value() == Keep::Record) {
        if (kept != record)
          std::memmove(kept, record, kRecordSize);
        kept += kRecordSize;
      }
    }
    if (Status appended = replacement.value().append(block.data(), kept - block.data()); !appended.ok())
      return appended;
    if (got.value() < static_cast<qint64>(block.size()))
      break;
  }
  if (Status closed = source.close(); !closed.ok())
    return closed;
  return replacement.value().commit();
}

}  // namespace

Result<QByteArray> readrecord(const QString& path, int position) {
  auto opened = RecordFile::open(path, RecordFile::Access::Read, kReadOperation);
  if (!opened)
    return opened.error();
  RecordFile& file = opened.value();
  if (position < 1)
    return noNoteAt(kReadOperation, path, position);
  QByteArray record(kRecordSize, '\0');
  auto got = file.readAt(recordOffset(position), record.data(), kRecordSize);
  if (!got)
    return got.error();
  if (got.value() == 0)
    return noNoteAt(kReadOperation, path, position);
  if (Status closed = file.close(); !closed.ok())
    return closed.error();
  return record;
}

Result<noterec> readnote(const QString& path, int position) {
  auto read = readrecord(path, position);
  if (!read)
    return read.error();
  return decodeRecord(read.value().constData());
}

Status appendpieces(const QString& path, const QString& title, const QString& text) {
  const QList<QStringView> pieces = splitPieces(text);
  if (pieces.isEmpty())
    return {};
  auto opened = RecordFile::open(path, RecordFile::Access::ReadWriteCreate, kAddOperation);
  if (!opened)
    return opened.error();
  RecordFile& file = opened.value();
  const int first = recordCount(file.sizeAtOpen()) + 1;
  const int last = first + static_cast<int>(pieces.size()) - 1;
  if (last > kMaxNotes) {
    return file.error(QStringLiteral("a notes file holds at most %1 notes, and this one has room for %2 more")
                          .arg(kMaxNotes)
                          .arg(std::max(0, kMaxNotes - first + 1)));
  }

  for (int k = 1; k <= pieces.size(); ++k) {
    const int position = first + k - 1;
    noterec rec;
    rec.num = static_cast<qint16>(position);
    rec.created = todaytext();
    rec.content = pieces[k - 1].toString();
    rec.title = pieceTitle(k, title);
    if (Status written = writenote(file, position, rec); !written.ok()) {
      // Cut off what this piece began, so the file ends on a whole record.
      (void)file.truncate(recordOffset(position));
      (void)file.syncData();
      return written;
    }
  }
  if (Status synced = file.syncData(); !synced.ok())
    return synced;
  return file.close();
}

Status replacenote(const QString& path, int position, const QString& title, const QString& text) {
  return replacenote(path, RecordCheck{position, {}}, title, text);
}

Status replacenote(const QString& path, const RecordCheck& check, const QString& title, const QString& text) {
  const int position = check.position;
  return rewrite(path, kReplaceOperation, position, [&](char* record, int at) -> Result<Keep> {
    if (at == position) {
      if (recordNum(record) <= 0)
        return noNoteAt(kReplaceOperation, path, position);
      if (!holdsExpected(record, check.expected))
        return changedByOthers(kReplaceOperation, path);
      encodeField(text, record + kContentOffset, kContentSize);
      encodeField(title, record + kTitleOffset, kTitleSize);
    }
    return Keep::Record;
  });
}

Status deletenote(const QString& path, int position) { return deletenote(path, RecordCheck{position, {}}); }

Status deletenote(const QString& path, const RecordCheck& check) {
  const int position = check.position;
  int next = 1;
  return rewrite(path, kDeleteOperation, position, [&](char* record, int at) -> Result<Keep> {
    if (at == position) {
      if (recordNum(record) <= 0)
        return noNoteAt(kDeleteOperation, path, position);
      if (!holdsExpected(record, check.expected))
        return changedByOthers(kDeleteOperation, path);
      return Keep::Drop;
    }
    if (recordNum(record) <= 0)
      return Keep::Drop;
    setRecordNum(record, static_cast<qint16>(next++));
    return Keep::Record;
  });
}

Status copynotesfile(const QString& source, const QString& target) {
  auto opened = RecordFile::open(source, RecordFile::Access::Read, kCopyOperation);
  if (!opened)
    return Error{kCopyOperation, target, opened.error().reason};
  RecordFile& from = opened.value();
  // A new file gets the notes file's permissions and is ours; a file that is
  // replaced keeps its own.
  ReplacementFile::Identity wanted{from.info().st_mode, ::geteuid(), ::getegid()};
  struct ::stat existing {};
  if (sysio::stat(QFile::encodeName(target).constData(), &existing) == 0) {
    if (from.info().st_dev == existing.st_dev && from.info().st_ino == existing.st_ino)
      return from.close();  // the file in use itself: nothing to copy
    wanted = ReplacementFile::identityOf(existing);
  } else if (errno != ENOENT) {
    return Error{kCopyOperation, target, systemReason(errno)};
  }

  auto replacement = ReplacementFile::create(target, kCopyOperation, wanted);
  if (!replacement)
    return replacement.error();
  const Block block;
  if (!block.data())
    return Error{kCopyOperation, target, systemReason(ENOMEM)};
  for (qint64 offset = 0;; offset += static_cast<qint64>(block.size())) {
    auto got = from.readAt(offset, block.data(), static_cast<qint64>(block.size()));
    if (!got)
      return Error{kCopyOperation, target, got.error().reason};
    if (got.value() == 0)
      break;
    if (Status appended = replacement.value().append(block.data(), got.value()); !appended.ok())
      return appended;
  }
  if (Status closed = from.close(); !closed.ok())
    return Error{kCopyOperation, target, closed.error().reason};
  return replacement.value().commit();
}

}  // namespace notesfile
