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
#include <optional>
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

// A note that is not there: with an expectation, the listing the change came
// from is out of date.
Error missingNote(const QString& operation, const QString& path, const RecordCheck& check) {
  if (!check.expected.isEmpty())
    return changedByOthers(operation, path);
  return noNoteAt(operation, path, check.position);
}

Status checkTarget(const char* record, const QString& operation, const QString& path, const RecordCheck& check) {
  if (recordNum(record) <= 0)
    return missingNote(operation, path, check);
  if (!holdsExpected(record, check.expected))
    return changedByOthers(operation, path);
  return {};
}

// Every change, once its new contents are on disk and still under the lock,
// also clears the scratch files that killed rewrites left beside the file
// (ReplacementFile::removeAbandoned). A rewrite does it before its rename:
// after it, the lock it holds is on the old file, and a change that locked
// the new one may be making its scratch file.

// Copies every record of the file at path into a replacement file, letting
// edit change or drop each one on the way, then puts the replacement in the
// file's place. The file is not touched until the replacement is complete on
// disk; every failure leaves it exactly as it was and removes the scratch file.
// The whole change runs under the file's lock, and the note it is about must
// be at check.position and hold what check expects, when it is checked under
// the lock and again as it is copied.
Status rewrite(const QString& path, const QString& operation, const RecordCheck& check,
               const std::function<Keep(char* record, int position)>& edit) {
  auto opened = RecordFile::openForChange(path, RecordFile::Access::Read, operation);
  if (!opened)
    return opened.error();
  RecordFile& source = opened.value();
  const int target = check.position;
  if (target < 1 || target > recordCount(source.sizeAtOpen()))
    return missingNote(operation, path, check);
  {
    // A change refused costs one read, and no scratch file is made for it.
    char record[kRecordSize] = {};
    auto got = source.readAt(recordOffset(target), record, kRecordSize);
    if (!got)
      return got.error();
    if (Status checked = checkTarget(record, operation, path, check); !checked.ok())
      return checked;
  }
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
      if (position == target) {
        if (Status checked = checkTarget(record, operation, path, check); !checked.ok())
          return checked;
      }
      if (edit(record, position) == Keep::Record) {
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
  // The lock on the old file is held until the new one is in its place: let
  // go sooner, and another change could copy the old contents and put them
  // back over this one.
  replacement.value().removeAbandonedBeside();
  const Status committed = replacement.value().commit();
  // Closing a file that was only read can lose nothing; the change stands.
  (void)source.close();
  return committed;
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

namespace {

// The records of one note to add: its pieces, each with its title and date.
void addRecords(const NewNote& note, std::vector<noterec>& records) {
  QList<QStringView> pieces = splitPieces(note.text);
  if (pieces.isEmpty() && note.titles == NewNote::Titles::Stored)
    pieces.append(QStringView());
  const QString prefix = piecePrefix(1);
  const bool stored = note.titles == NewNote::Titles::Stored;
  const QStringView later = stored && note.title.startsWith(prefix) ? QStringView(note.title).mid(prefix.size())
                                                                    : QStringView(note.title);
  for (int k = 1; k <= pieces.size(); ++k) {
    noterec rec;
    rec.created = note.created ? *note.created : todaytext();
    rec.content = pieces[k - 1].toString();
    rec.title = stored && k == 1 ? note.title : pieceTitle(k, later);
    records.push_back(std::move(rec));
  }
}

}  // namespace

Result<int> appendnotes(const QString& path, const QList<NewNote>& notes) {
  std::vector<noterec> records;
  for (const NewNote& note : notes)
    addRecords(note, records);
  if (records.empty())
    return 0;
  // Under the lock the file's size is its size now, so the add goes after
  // the last record whoever wrote it.
  auto opened = RecordFile::openForChange(path, RecordFile::Access::ReadWriteCreate, kAddOperation);
  if (!opened)
    return opened.error();
  RecordFile& file = opened.value();
  const int first = recordCount(file.sizeAtOpen()) + 1;
  const qint64 last = first + static_cast<qint64>(records.size()) - 1;
  if (last > kMaxNotes) {
    return file.error(QStringLiteral("a notes file holds at most %1 notes, and this one has room for %2 more")
                          .arg(kMaxNotes)
                          .arg(std::max(0, kMaxNotes - first + 1)));
  }

  // An add is whole or not at all: whatever fails, the final flush included,
  // the file is cut back to its length before the add, every piece of every
  // note together, so a message that nothing was saved is true.
  const qint64 before = file.sizeAtOpen();
  const auto undone = [&](const Status& failure) -> Error {
    // Should the cut fail too, there is nothing more to try; the failure
    // reported is the first one.
    if (file.truncate(before).ok())
      (void)file.syncData();
    return failure.error();
  };
  int position = first;
  for (noterec& rec : records) {
    rec.num = static_cast<qint16>(position);
    if (Status written = writenote(file, position, rec); !written.ok())
      return undone(written);
    ++position;
  }
  if (Status synced = file.syncData(); !synced.ok())
    return undone(synced);
  ReplacementFile::removeAbandoned(path);
  // The notes are on disk once the flush succeeded; a failing close, which
  // also lets go of the lock, can lose nothing of them.
  (void)file.close();
  return first;
}

Status appendpieces(const QString& path, const QString& title, const QString& text) {
  const Result<int> added = appendnotes(path, {NewNote{title, text, std::nullopt, NewNote::Titles::Pieces}});
  if (!added)
    return added.error();
  return {};
}

Status replacenote(const QString& path, int position, const QString& title, const QString& text) {
  return replacenote(path, RecordCheck{position, {}}, title, text);
}

Status replacenote(const QString& path, const RecordCheck& check, const QString& title, const QString& text) {
  return rewrite(path, kReplaceOperation, check, [&](char* record, int at) {
    if (at == check.position) {
      encodeField(text, record + kContentOffset, kContentSize);
      encodeField(title, record + kTitleOffset, kTitleSize);
    }
    return Keep::Record;
  });
}

Status deletenote(const QString& path, int position) { return deletenote(path, RecordCheck{position, {}}); }

Status deletenote(const QString& path, const RecordCheck& check) {
  int next = 1;
  return rewrite(path, kDeleteOperation, check, [&](char* record, int at) {
    if (at == check.position || recordNum(record) <= 0)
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
  // A file already at target may be the notes file another window has in
  // use: it is replaced under its lock, as any change of it is.
  std::optional<RecordFile> replaced;
  if (sysio::stat(QFile::encodeName(target).constData(), &existing) == 0) {
    if (from.info().st_dev == existing.st_dev && from.info().st_ino == existing.st_ino)
      return from.close();  // the file in use itself: nothing to copy
    auto locked = RecordFile::openForChange(target, RecordFile::Access::ReadExisting, kCopyOperation);
    if (locked) {
      wanted = ReplacementFile::identityOf(locked.value().info());
      replaced.emplace(std::move(locked.value()));
    } else if (locked.error().reason != systemReason(ENOENT)) {  // gone since: the copy makes it anew
      return locked.error();
    }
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
  if (replaced)
    replacement.value().removeAbandonedBeside();
  const Status committed = replacement.value().commit();
  if (replaced)
    (void)replaced->close();  // only read, and now replaced: nothing to lose
  return committed;
}

}  // namespace notesfile
