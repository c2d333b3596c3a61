#include "notesfile.h"

#include "changecommon.h"
#include "datarun.h"
#include "inplacechange.h"
#include "recordfile.h"
#include "replacementfile.h"
#include "rollbackjournal.h"
#include "sysio.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace notesfile {

using namespace layout;

namespace {

const QString kReadOperation = QStringLiteral("read the note from");
const QString kAddOperation = QStringLiteral("save the note to");
const QString kCopyOperation = QStringLiteral("copy the notes file to");

using durable::ReplacementFile;

// Writes new bytes into the records at the positions checks name, each made
// by edit from the record as it is (its index among the checks given), as
// one change under the journal. Each record must hold what its check
// expects. Only those records are written; a record left the same is not.
Status replaceRecords(const QString& path, const QList<RecordCheck>& checks,
                      const std::function<void(char* record, qsizetype index)>& edit) {
  auto opened = RecordFile::openForChange(path, RecordFile::Access::ReadWriteCreate, kReplaceOperation);
  if (!opened)
    return opened.error();
  RecordFile& file = opened.value();
  const qint64 size = file.sizeAtOpen();
  struct Written {
    qint64 offset;
    QByteArray bytes;
  };
  std::vector<Written> records;
  qint64 reach = size;
  for (qsizetype i = 0; i < checks.size(); ++i) {
    QByteArray record(kRecordSize, Qt::Uninitialized);
    if (Status checked = readChecked(file, checks[i], record.data()); !checked.ok())
      return checked;
    const qint64 offset = recordOffset(checks[i].position);
    const QByteArray before = record;
    edit(record.data(), i);
    // A shorter last piece is written whole, even unchanged, as it reads.
    if (record == before && offset + qint64(kRecordSize) <= size)
      continue;
    reach = std::max(reach, offset + qint64(kRecordSize));
    records.push_back({offset, std::move(record)});
  }
  if (!records.empty()) {
    auto change = InPlaceChange::begin(file, reach);
    if (!change)
      return change.error();
    for (const Written& record : records) {
      if (Status kept = change.value().keep(record.offset, std::min(qint64(kRecordSize), size - record.offset));
          !kept.ok())
        return kept;
    }
    if (Status sealed = change.value().seal(); !sealed.ok())
      return sealed;
    for (const Written& record : records) {
      if (Status written = change.value().write(record.offset, record.bytes.constData(), kRecordSize); !written.ok())
        return written;
    }
    return change.value().commit();
  }
  (void)file.close();
  return {};
}

}  // namespace

Result<QByteArray> readrecord(const QString& path, int position, Wait wait) {
  auto opened = RecordFile::openForReading(path, kReadOperation, wait);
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

Result<noterec> readnote(const QString& path, int position, Wait wait) {
  auto read = readrecord(path, position, wait);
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
  const qint64 first = recordCount(file.sizeAtOpen()) + 1;
  const qint64 last = first + static_cast<qint64>(records.size()) - 1;
  if (last > kMaxNotes) {
    return file.error(QStringLiteral("a notes file holds at most %1 notes, and this one has room for %2 more")
                          .arg(kMaxNotes)
                          .arg(std::max<qint64>(0, kMaxNotes - first + 1)));
  }

  // An add is whole or not at all: the journal keeps the file's length, and
  // whatever fails, the final flush included, or a crash, the file is cut
  // back to it, every piece of every note together.
  auto change = InPlaceChange::begin(file, recordOffset(last + 1));
  if (!change)
    return change.error();
  if (Status sealed = change.value().seal(); !sealed.ok())
    return sealed.error();
  qint64 position = first;
  for (noterec& rec : records) {
    rec.num = numberFor(position);
    char bytes[kRecordSize];
    encodeRecord(rec, bytes);
    if (Status written = change.value().write(recordOffset(position), bytes, sizeof bytes); !written.ok())
      return written.error();
    ++position;
  }
  const Status committed = change.value().commit();
  if (!committed.ok())
    return committed.error();
  return Result<int>(static_cast<int>(first), committed.warning());
}

Status appendpieces(const QString& path, const QString& title, const QString& text) {
  return appendnotes(path, {NewNote{title, text, std::nullopt, NewNote::Titles::Pieces}}).status();
}

Status replacenote(const QString& path, int position, const QString& title, const QString& text) {
  return replacenote(path, RecordCheck{position, {}}, title, text);
}

Status replacenote(const QString& path, const RecordCheck& check, const QString& title, const QString& text) {
  return replaceRecords(path, {check}, [&](char* record, qsizetype) {
    encodeField(text, record + kContentOffset, kContentSize);
    encodeField(title, record + kTitleOffset, kTitleSize);
  });
}

Status replacepieces(const QString& path, const QList<RecordCheck>& pieces, const QString& title, const QString& text) {
  const QList<QStringView> parts = splitPieces(text);
  if (parts.size() != pieces.size() || pieces.isEmpty()) {
    return Error{kReplaceOperation, path,
                 QStringLiteral("the text takes %1 pieces, and the note has %2").arg(parts.size()).arg(pieces.size())};
  }
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    for (qsizetype j = 0; j < i; ++j) {
      if (pieces[i].position == pieces[j].position)
        return noNoteAt(kReplaceOperation, path, pieces[i].position);
    }
  }
  return replaceRecords(path, pieces, [&](char* record, qsizetype index) {
    encodeField(parts[index], record + kContentOffset, kContentSize);
    encodeField(pieceTitle(static_cast<int>(index) + 1, title), record + kTitleOffset, kTitleSize);
  });
}

Status copynotesfile(const QString& source, const QString& target) {
  auto opened = RecordFile::openForReading(source, kCopyOperation, Wait::ForWriters);
  if (!opened)
    return Error{kCopyOperation, target, opened.error().reason, opened.error().kind};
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
  if (!replaced) {
    // A journal whose file is gone would be applied to the copy.
    if (Status cleared = durable::RollbackJournal::removeOrphan(durable::resolvedTarget(target), target, kCopyOperation);
        !cleared.ok())
      return cleared;
  }

  auto replacement = ReplacementFile::create(target, kCopyOperation, wanted);
  if (!replacement)
    return replacement.error();
  const Block block;
  if (!block.data())
    return Error{kCopyOperation, target, systemReason(ENOMEM)};
  const qint64 size = from.sizeAtOpen();
  std::optional<DataRun> data;
  for (qint64 offset = 0; offset < size;) {
    if (!data || offset >= data->end) {
      data = dataFrom(from.descriptor(), offset, size);
      if (!data)
        return Error{kCopyOperation, target, systemReason(errno)};
      // A hole stays a hole.
      replacement.value().skip(data->start - offset);
      offset = data->start;
      if (offset >= size)
        break;
    }
    const qint64 wanted = std::min<qint64>(static_cast<qint64>(block.size()), data->end - offset);
    auto got = from.readAt(offset, block.data(), wanted);
    if (!got)
      return Error{kCopyOperation, target, got.error().reason};
    if (got.value() == 0)
      break;
    if (Status appended = replacement.value().append(block.data(), got.value()); !appended.ok())
      return appended;
    offset += got.value();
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
