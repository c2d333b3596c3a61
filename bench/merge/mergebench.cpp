// Merging a conflict copy into a notes file of 32767 notes, the two
// differing in 100 notes, against a rewrite of the same file (a delete of its
// first note, which writes the file anew through a replacement file as a
// merge does), timed in turn in the same run. Run by hand:
//   jotterly-mergebench [--repeats N]
//
// The files (six of 329 MB, in /tmp) are in the page cache for both, as
// after a sync engine has just written the copy.

#include "basestore.h"
#include "conflictmerge.h"
#include "measurement.h"
#include "notesfile.h"
#include "notesfiles.h"
#include "noterec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using namespace bench;
using notesfile::layout::kRecordSize;

namespace {

// The notes both files come from: as many that, with what each side adds,
// the merged file stays within a notes file's limit.
constexpr int kBaseNotes = notesfile::layout::kMaxNotes - 40;
// Each side changes, deletes and adds notes of its own: 100 notes in all
// differ between the two files.
constexpr int kChanged = 30;
constexpr int kDeleted = 10;
constexpr int kAdded = 10;

QByteArray recordOf(int num, int id, const QString& side) {
  QByteArray bytes(kRecordSize, '\0');
  const notesfile::noterec rec{static_cast<qint16>(num), QStringLiteral("05/06/22"),
                               QStringLiteral("Line %1 of a note%2.\r\n").arg(id).arg(side).repeated(1 + id % 40),
                               notesfile::pieceTitle(1, QStringLiteral("Note number %1").arg(id))};
  notesfile::encodeRecord(rec, bytes.data());
  return bytes;
}

// The base's notes with one side's changes: notes changed in place, deleted
// and added, at places of their own for each side (offset apart).
void writeSide(const QString& path, const QString& side, int offset) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    fail(QStringLiteral("could not make ") + path);
  QByteArray block;
  int num = 0;
  const auto put = [&](const QByteArray& record) {
    QByteArray numbered = record;
    notesfile::setRecordNum(numbered.data(), static_cast<qint16>(++num));
    block += numbered;
    if (block.size() >= 128 * qsizetype(kRecordSize)) {
      if (::write(fd, block.constData(), size_t(block.size())) != block.size())
        fail(QStringLiteral("could not write ") + path);
      block.clear();
    }
  };
  const int stride = kBaseNotes / (kChanged + kDeleted + 1);
  for (int id = 1; id <= kBaseNotes; ++id) {
    const int slot = (id - offset) % stride == 0 ? (id - offset) / stride : -1;
    if (!side.isEmpty() && slot >= 1 && slot <= kDeleted)
      continue;
    if (!side.isEmpty() && slot > kDeleted && slot <= kDeleted + kChanged)
      put(recordOf(0, id, QStringLiteral(", changed on ") + side));
    else
      put(recordOf(0, id, QString()));
  }
  for (int i = 1; !side.isEmpty() && i <= kAdded; ++i)
    put(recordOf(0, 100000 + i, QStringLiteral(", added on ") + side));
  if (::write(fd, block.constData(), size_t(block.size())) != block.size() || ::fdatasync(fd) != 0 || ::close(fd) != 0)
    fail(QStringLiteral("could not write ") + path);
}

void copyFile(const QString& from, const QString& to) {
  QFile::remove(to);
  if (!QFile::copy(from, to))
    fail(QStringLiteral("could not copy ") + from);
}

ino_t inodeOf(const QString& path) {
  struct ::stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0)
    fail(QStringLiteral("could not look at ") + path);
  return info.st_ino;
}

void check(const durable::Status& status) {
  if (!status.ok())
    fail(status.error().message());
}

Figure measureMerge(const Settings& settings) {
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/jotterly-mergebench-XXXXXX"));
  if (!dir.isValid())
    fail(QStringLiteral("no scratch folder"));
  qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toLocal8Bit());
  const QString notes = dir.filePath(QStringLiteral("notes.jtf"));
  const QString copy = dir.filePath(QStringLiteral("notes.sync-conflict-20240309-140507-ABC2DE7.jtf"));
  const QString hereSaved = dir.filePath(QStringLiteral("here.saved"));
  const QString copySaved = dir.filePath(QStringLiteral("copy.saved"));
  const QString rewritten = dir.filePath(QStringLiteral("rewritten.jtf"));

  // This machine listed the base, then changed it; the copy came with the
  // other machine's changes.
  writeSide(notes, QString(), 0);
  check(merge::base::recordListing(notes));
  writeSide(hereSaved, QStringLiteral("here"), 0);
  copyFile(hereSaved, notes);
  check(merge::base::recordChange(notes));
  writeSide(copySaved, QStringLiteral("the copy"), 7);
  copyFile(hereSaved, rewritten);
  const QString rewrittenSaved = dir.filePath(QStringLiteral("rewritten.saved"));
  copyFile(hereSaved, rewrittenSaved);

  double planned = 0;
  std::size_t differences = 0;
  bool threeWay = false;
  const auto restore = [&] {
    copyFile(hereSaved, notes);
    copyFile(copySaved, copy);
    copyFile(rewrittenSaved, rewritten);
    // Read once, so that the files are in the page cache as the copy and
    // the file in use are when a merge starts.
    readEveryRecord(notes);
    readEveryRecord(copy);
    readEveryRecord(rewritten);
  };
  restore();
  const Pair pair = timeAlternately(
      settings.repeats,
      [&] {
        const auto start = std::chrono::steady_clock::now();
        auto plan = merge::planMerge(notes, copy);
        if (!plan)
          fail(plan.error().message());
        planned = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        differences = plan.value().changes.size();
        threeWay = plan.value().threeWay;
        check(merge::applyMerge(plan.value()));
      },
      [&] {
        const ino_t before = inodeOf(rewritten);
        check(notesfile::deletenote(rewritten, 1));
        if (inodeOf(rewritten) == before)
          fail(QStringLiteral("the delete did not write the file anew"));
      },
      restore);
  if (!threeWay)
    fail(QStringLiteral("the merge found no base"));
  Figure figure = ratioFigure(pair, 2.0, QStringLiteral("at most 2.00"), QStringLiteral("merge"),
                              QStringLiteral("rewrite"));
  figure.detail += QStringLiteral("; %1 changes listed, the copy's (each side changed %2 notes, deleted %3 and added %4), "
                                  "the notes it left out kept; planning took %5 of the last merge")
                       .arg(differences)
                       .arg(kChanged)
                       .arg(kDeleted)
                       .arg(kAdded)
                       .arg(milliseconds(planned));
  return figure;
}

notesfile::FileStamp stampOf(const QString& path) {
  struct ::stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0)
    fail(QStringLiteral("could not look at ") + path);
  return notesfile::FileStamp::of(info);
}

// What a notebook in a synced folder adds to an update of one note: the base
// kept from the record the update wrote, against the same update with the
// base read from the whole file (with `whole`), or against the update alone.
Figure measureBase(const Settings& settings, bool whole) {
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/jotterly-mergebench-XXXXXX"));
  if (!dir.isValid())
    fail(QStringLiteral("no scratch folder"));
  qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toLocal8Bit());
  const QString notes = dir.filePath(QStringLiteral("notes.jtf"));
  const QString other = dir.filePath(QStringLiteral("other.jtf"));
  writeSide(notes, QString(), 0);
  copyFile(notes, other);
  check(merge::base::recordListing(notes));
  readEveryRecord(notes);
  readEveryRecord(other);
  int turn = 0;
  const auto update = [&](const QString& path) {
    const QString text = QStringLiteral("A new text, turn %1.").arg(++turn);
    check(notesfile::replacenote(path, 16000, QStringLiteral("Changed"), text));
  };
  const Pair pair = timeAlternately(
      settings.repeats,
      [&] {
        const notesfile::FileStamp before = stampOf(notes);
        update(notes);
        check(merge::base::recordChange(notes, before, {merge::base::OwnChange::Kind::Replaced, 16000}));
      },
      [&] {
        if (whole) {
          update(notes);
          check(merge::base::recordChange(notes));
        } else {
          update(other);
        }
      });
  return whole ? ratioFigure(pair, 0.25, QStringLiteral("at most 0.25"), QStringLiteral("update, base from what it wrote"),
                             QStringLiteral("update, base from the whole file"))
               : ratioFigure(pair, 3.0, QStringLiteral("at most 3.00"), QStringLiteral("update, base from what it wrote"),
                             QStringLiteral("update alone"));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return runMeasurements(
      app.arguments().mid(1),
      {{QStringLiteral("merge-32767-notes-100-differences"), measureMerge},
       {QStringLiteral("base-after-an-update-against-reading-it-whole"), [](const Settings& s) { return measureBase(s, true); }},
       {QStringLiteral("base-after-an-update-against-the-update-alone"), [](const Settings& s) { return measureBase(s, false); }}});
}
