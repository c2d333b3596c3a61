#include "conflictmerge.h"

#include "basestore.h"
#include "recordfile.h"
#include "replacementfile.h"
#include "sysio.h"
#include "userfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace merge {

namespace sysio = durable::sysio;

using namespace notesfile::layout;
using durable::Error;
using durable::Result;
using durable::Status;
using notesfile::RecordFile;

namespace {

const QString kPlanOperation = QStringLiteral("compare the notes file with its conflicting copy");
const QString kMergeOperation = QStringLiteral("merge the conflicting copy into");
const QString kKeepOperation = QStringLiteral("put away the merged conflicting copy");

// The merged file is written in blocks of this many records.
constexpr int kOutRecords = 128;

Error changed(const QString& path) {
  return Error{kMergeOperation, path,
               QStringLiteral("the notes file or its conflicting copy was changed since the merge was planned, so "
                              "nothing was changed. Plan the merge again"),
               Error::Kind::Changed};
}

// One record of a file as the plan knows it: read at its position, it must
// still be the note the plan read there.
Result<bool> readPlanned(const RecordFile& file, const FileNotes& notes, int index, char* record) {
  auto got = file.readAt(notesfile::recordOffset(notes.positions[static_cast<std::size_t>(index)]), record, kRecordSize);
  if (!got)
    return got.error();
  if (got.value() != static_cast<qint64>(kRecordSize))
    std::memset(record + got.value(), 0, kRecordSize - static_cast<std::size_t>(got.value()));
  return notesfile::recordNum(record) > 0 && recordIdentity(record) == notes.ids[static_cast<std::size_t>(index)];
}

// The merged file's notes in blocks, numbered from 1 as they are added.
class MergedWriter {
 public:
  explicit MergedWriter(durable::ReplacementFile& out) : m_out(out), m_block(kOutRecords * kRecordSize, '\0') {}

  Status add(const char* record) {
    char* at = m_block.data() + static_cast<qsizetype>(m_filled) * static_cast<qsizetype>(kRecordSize);
    std::memcpy(at, record, kRecordSize);
    notesfile::setRecordNum(at, static_cast<qint16>(++m_count));
    m_notes.ids.push_back(recordIdentity(at));
    m_notes.marks.push_back(noteMark(at));
    m_notes.positions.push_back(m_count);
    if (++m_filled == kOutRecords)
      return flush();
    return {};
  }

  Status flush() {
    const Status appended = m_out.append(m_block.constData(), static_cast<qint64>(m_filled) * static_cast<qint64>(kRecordSize));
    m_filled = 0;
    return appended;
  }

  FileNotes& notes() { return m_notes; }

 private:
  durable::ReplacementFile& m_out;
  QByteArray m_block;
  int m_filled = 0;
  int m_count = 0;
  FileNotes m_notes;
};

// A free name in folder for a file named name: the name itself, else with
// " (2)", " (3)" ... before its extension.
QString freeName(const QString& folder, const QString& name) {
  const QFileInfo info(name);
  const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
  const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size());
  QString candidate = name;
  for (int n = 2; QFileInfo::exists(folder + QLatin1Char('/') + candidate); ++n)
    candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
  return folder + QLatin1Char('/') + candidate;
}

// Moves the copy into the folder of kept copies: a rename where both lie on
// one file system, else a copy flushed to disk before the copy is removed,
// so that it is never only in memory.
Status keepCopy(const MergePlan& plan) {
  const std::optional<QString> folder = keptCopiesFolder(plan.notesFile);
  if (!folder)
    return Error{kKeepOperation, plan.copyFile, QStringLiteral("there is no home folder to keep it in")};
  if (!QDir().mkpath(*folder))
    return Error{kKeepOperation, plan.copyFile, QStringLiteral("the folder %1 could not be made").arg(*folder)};
  const QByteArray from = QFile::encodeName(plan.copyFile);
  struct ::stat now {};
  if (sysio::stat(from.constData(), &now) != 0)
    return Error{kKeepOperation, plan.copyFile, durable::systemReason(errno)};
  if (!(notesfile::FileStamp::of(now) == plan.copy.stamp))
    return Error{kKeepOperation, plan.copyFile, QStringLiteral("it was changed while it was merged, so it stays")};
  const QString target = freeName(*folder, QFileInfo(plan.copyFile).fileName());
  if (sysio::rename(from.constData(), QFile::encodeName(target).constData()) == 0)
    return {};
  if (errno != EXDEV)
    return Error{kKeepOperation, plan.copyFile, durable::systemReason(errno)};
  if (Status copied = notesfile::copynotesfile(plan.copyFile, target); !copied.ok())
    return copied;
  if (sysio::unlink(from.constData()) != 0)
    return Error{kKeepOperation, plan.copyFile, durable::systemReason(errno)};
  return {};
}

}  // namespace

int MergePlan::resultCount() const {
  int n = 0;
  for (const Take& take : result)
    n += kept(take, changes) ? 1 : 0;
  return n;
}

int MergePlan::count(Change::Kind kind) const {
  return static_cast<int>(std::count_if(changes.begin(), changes.end(), [&](const Change& c) { return c.kind == kind; }));
}

std::optional<QString> keptCopiesFolder(const QString& notesFile) {
  return durable::notesFileStateFolder(QStringLiteral("conflicts"), notesFile);
}

Result<MergePlan> planMerge(const QString& notesFile, const QString& copyFile) {
  auto here = readNotes(notesFile, kPlanOperation);
  if (!here)
    return here.error();
  auto copy = readNotes(copyFile, kPlanOperation);
  if (!copy)
    return copy.error();
  MergePlan plan;
  plan.notesFile = notesFile;
  plan.copyFile = copyFile;
  plan.here = std::move(here.value());
  plan.copy = std::move(copy.value());
  const std::optional<BaseNotes> base = base::baseFor(notesFile, plan.here, plan.copy);
  MergeOutline outline = outlineMerge(plan.here, plan.copy, base);
  plan.threeWay = outline.threeWay;
  plan.changes = std::move(outline.changes);
  plan.result = std::move(outline.result);
  return plan;
}

Result<ChangeNotes> notesOf(const MergePlan& plan, int change) {
  const Change& c = plan.changes[static_cast<std::size_t>(change)];
  ChangeNotes notes;
  const auto read = [&](const QString& path, const FileNotes& file, int index) -> Result<notesfile::noterec> {
    auto opened = RecordFile::open(path, RecordFile::Access::ReadExisting, kPlanOperation);
    if (!opened)
      return opened.error();
    char record[kRecordSize];
    auto same = readPlanned(opened.value(), file, index, record);
    if (!same)
      return same.error();
    if (!same.value())
      return changed(path);
    return notesfile::decodeRecord(record);
  };
  if (c.here >= 0) {
    auto note = read(plan.notesFile, plan.here, c.here);
    if (!note)
      return note.error();
    notes.here = std::move(note.value());
  }
  if (c.copy >= 0) {
    auto note = read(plan.copyFile, plan.copy, c.copy);
    if (!note)
      return note.error();
    notes.copy = std::move(note.value());
  }
  return notes;
}

Status applyMerge(const MergePlan& plan) {
  const int total = plan.resultCount();
  if (total > kMaxNotes) {
    return Error{kMergeOperation, plan.notesFile,
                 QStringLiteral("a notes file holds at most %1 notes, and the merge would make %2").arg(kMaxNotes).arg(total)};
  }
  auto locked = RecordFile::openForChange(plan.notesFile, RecordFile::Access::ReadExisting, kMergeOperation);
  if (!locked)
    return locked.error();
  RecordFile& hereFile = locked.value();
  if (notesfile::recordCount(hereFile.sizeAtOpen()) < static_cast<int>(plan.here.size()))
    return changed(plan.notesFile);
  auto copyOpened = RecordFile::open(plan.copyFile, RecordFile::Access::ReadExisting, kMergeOperation);
  if (!copyOpened)
    return copyOpened.error();
  const RecordFile& copyFile = copyOpened.value();
  if (!(notesfile::FileStamp::of(copyFile.info()) == plan.copy.stamp))
    return changed(plan.notesFile);

  auto replacement =
      durable::ReplacementFile::create(plan.notesFile, kMergeOperation, durable::ReplacementFile::identityOf(hereFile.info()));
  if (!replacement)
    return replacement.error();
  MergedWriter out(replacement.value());

  // This file is read in order, each of its notes checked against the plan
  // as it passes, whether the merge keeps it or not.
  RecordReader reader(hereFile);
  int inBlock = 0;
  int blockSize = 0;
  int nextNote = 0;  // the index of the next note of this file to pass
  const auto passNote = [&]() -> Result<const char*> {
    for (;;) {
      if (inBlock == blockSize) {
        auto got = reader.next();
        if (!got)
          return got.error();
        if (got.value() == 0)
          return static_cast<const char*>(nullptr);
        blockSize = got.value();
        inBlock = 0;
      }
      const char* record = reader.record(inBlock++);
      if (notesfile::recordNum(record) <= 0)
        continue;
      const auto index = static_cast<std::size_t>(nextNote);
      if (index >= plan.here.size() || recordIdentity(record) != plan.here.ids[index])
        return changed(plan.notesFile);
      ++nextNote;
      return record;
    }
  };

  char copyRecord[kRecordSize];
  for (const Take& take : plan.result) {
    if (take.side == Take::Side::Here) {
      const char* record = nullptr;
      while (nextNote <= take.index) {
        auto passed = passNote();
        if (!passed)
          return passed.error();
        if (!passed.value())
          return changed(plan.notesFile);
        record = passed.value();
      }
      if (!record)
        return changed(plan.notesFile);  // the plan took a note twice or out of order
      if (!kept(take, plan.changes))
        continue;
      if (Status added = out.add(record); !added.ok())
        return added;
    } else {
      if (!kept(take, plan.changes))
        continue;
      auto same = readPlanned(copyFile, plan.copy, take.index, copyRecord);
      if (!same)
        return same.error();
      if (!same.value())
        return changed(plan.notesFile);
      if (Status added = out.add(copyRecord); !added.ok())
        return added;
    }
  }
  // The rest of this file must hold the plan's notes too, and no more.
  for (;;) {
    auto passed = passNote();
    if (!passed)
      return passed.error();
    if (!passed.value())
      break;
  }
  if (nextNote != static_cast<int>(plan.here.size()))
    return changed(plan.notesFile);
  if (Status flushed = out.flush(); !flushed.ok())
    return flushed;

  replacement.value().removeAbandonedBeside();
  const Status committed = replacement.value().commit();
  (void)hereFile.close();  // only read, and now replaced: nothing to lose
  if (!committed.ok())
    return committed;

  // From here on the merge has happened: what follows only tidies up.
  struct ::stat now {};
  if (sysio::stat(QFile::encodeName(plan.notesFile).constData(), &now) == 0) {
    out.notes().stamp = notesfile::FileStamp::of(now);
    // A base not kept only makes a later merge ask more.
    (void)base::recordMerge(plan.notesFile, out.notes(), plan.copy.ids);
  }
  const Status kept = keepCopy(plan);
  if (committed.warning())
    return committed;
  if (!kept.ok())
    return Status::doneWithWarning(kept.error());
  return committed;
}

}  // namespace merge
