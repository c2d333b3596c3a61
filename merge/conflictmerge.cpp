#include "conflictmerge.h"

#include "basestore.h"
#include "changeobserver.h"
#include "clock.h"
#include "keptnotes.h"
#include "leftout.h"
#include "recordfile.h"
#include "replacementfile.h"
#include "sysio.h"
#include "retention.h"
#include "userfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <unordered_map>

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
const QString kRemoveOperation = QStringLiteral("remove the merged conflicting copy");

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
// The merged notes at the places given in `wanted` are kept aside as they
// are written (what a left-out note's place holds now).
class MergedWriter {
 public:
  MergedWriter(durable::ReplacementFile& out, std::map<int, QByteArray>& wanted)
      : m_out(out), m_block(kOutRecords * kRecordSize, '\0'), m_wanted(wanted) {}

  Status add(const char* record) {
    char* at = m_block.data() + static_cast<qsizetype>(m_filled) * static_cast<qsizetype>(kRecordSize);
    std::memcpy(at, record, kRecordSize);
    notesfile::setRecordNum(at, static_cast<qint16>(++m_count));
    if (const auto found = m_wanted.find(m_count); found != m_wanted.end())
      found->second = QByteArray(at, kRecordSize);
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
  std::map<int, QByteArray>& m_wanted;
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

// Whether the copy is still as it was merged: one changed meanwhile holds
// what the merge did not take, and stays.
Status stillAsMerged(const MergePlan& plan, const QString& operation) {
  struct ::stat now {};
  if (sysio::stat(QFile::encodeName(plan.copyFile).constData(), &now) != 0)
    return Error{operation, plan.copyFile, durable::systemReason(errno)};
  if (!(notesfile::FileStamp::of(now) == plan.copy.stamp))
    return Error{operation, plan.copyFile, QStringLiteral("it was changed while it was merged, so it stays")};
  return {};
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
  if (Status same = stillAsMerged(plan, kKeepOperation); !same.ok())
    return same;
  const QByteArray from = QFile::encodeName(plan.copyFile);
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

// Removes the merged copy for good, as it was planned.
Status removeCopy(const MergePlan& plan) {
  if (Status same = stillAsMerged(plan, kRemoveOperation); !same.ok())
    return same;
  if (sysio::unlink(QFile::encodeName(plan.copyFile).constData()) != 0)
    return Error{kRemoveOperation, plan.copyFile, durable::systemReason(errno)};
  return {};
}

// The left-out notes as the history keeps notes that left a file: replaced
// by the merged note at their place, or deleted from before it.
QList<history::KeptNote> keptNotesOf(const std::vector<LeftOut>& lost, const std::vector<QByteArray>& records,
                                     const std::map<int, QByteArray>& places) {
  const QDateTime when = history::now();
  QList<history::KeptNote> notes;
  for (std::size_t i = 0; i < lost.size(); ++i) {
    const QByteArray& there = places.at(lost[i].position);
    notes << (lost[i].replaced ? history::KeptNote::replaced(lost[i].position, records[i], there, when)
                               : history::KeptNote::deleted(lost[i].position, records[i], there, when));
  }
  return notes;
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

  // The file is only read, then renamed over: what must keep it as it was
  // (the day's copy) hears of the merge as of any other change.
  notesfile::ObservedChange observed;
  observed.ahead(hereFile.path(), hereFile.descriptor(), {});
  auto replacement =
      durable::ReplacementFile::create(plan.notesFile, kMergeOperation, durable::ReplacementFile::identityOf(hereFile.info()));
  if (!replacement)
    return replacement.error();
  // The notes the merged file will not hold, and what will be at their
  // places, gathered as the files are read and the merged file written.
  const std::vector<LeftOut> lost = leftOut(plan);
  std::vector<QByteArray> lostRecords(lost.size());
  std::unordered_map<int, std::size_t> lostHere;  // this file's note -> lost
  std::map<int, QByteArray> lostPlaces;
  for (std::size_t i = 0; i < lost.size(); ++i) {
    if (lost[i].side == Take::Side::Here)
      lostHere[lost[i].index] = i;
    lostPlaces[lost[i].position];
  }
  MergedWriter out(replacement.value(), lostPlaces);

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
      if (const auto found = lostHere.find(nextNote); found != lostHere.end())
        lostRecords[found->second] = QByteArray(record, kRecordSize);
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
  for (std::size_t i = 0; i < lost.size(); ++i) {
    if (lost[i].side != Take::Side::Copy)
      continue;
    lostRecords[i] = QByteArray(kRecordSize, '\0');
    auto same = readPlanned(copyFile, plan.copy, lost[i].index, lostRecords[i].data());
    if (!same)
      return same.error();
    if (!same.value())
      return changed(plan.notesFile);
  }

  // What leaves the file is kept first, as a delete or an update keeps it;
  // not kept, it does not stop the merge (kept notes never fill a disk), but
  // then the copy is put away whole instead of removed.
  const QList<history::KeptNote> keptNotes = keptNotesOf(lost, lostRecords, lostPlaces);
  const history::KeptNotes keptStore(plan.notesFile);
  const Status keptLost = keptStore.keep(keptNotes, history::Retention::load().minimumFreePercent);

  replacement.value().removeAbandonedBeside();
  const Status committed = replacement.value().commit();
  (void)hereFile.close();  // only read, and now replaced: nothing to lose
  if (!committed.ok()) {
    if (keptLost.ok())
      for (const history::KeptNote& note : keptNotes)
        (void)keptStore.remove(note.id());  // they did not leave after all
    return committed;
  }

  // From here on the merge has happened: what follows only tidies up.
  struct ::stat now {};
  if (sysio::stat(QFile::encodeName(plan.notesFile).constData(), &now) == 0) {
    out.notes().stamp = notesfile::FileStamp::of(now);
    // A base not kept only makes a later merge ask more.
    (void)base::recordMerge(plan.notesFile, out.notes(), plan.copy.ids);
  }
  // Every note of the copy is now in the merged file or kept: the copy can
  // go. Where the notes could not be kept, the copy is put away instead.
  const Status gone = keptLost.ok() ? removeCopy(plan) : keepCopy(plan);
  if (committed.warning())
    return committed;
  if (!keptLost.ok())
    return Status::doneWithWarning(keptLost.error());
  if (!gone.ok())
    return Status::doneWithWarning(gone.error());
  return committed;
}

}  // namespace merge
