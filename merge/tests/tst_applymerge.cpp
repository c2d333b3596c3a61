// Writing a merge: the merged file as one change under the lock and through
// a replacement file, refused when either file changed since the plan, what
// it leaves out of either file kept with the file's deleted and replaced
// notes, the copy removed only after the merged file is in place (put away
// whole where those notes could not be kept), and a fault at any step before
// that keeping both files as they were.

#include "basestore.h"
#include "conflictmerge.h"
#include "dailycopies.h"
#include "keptnotes.h"
#include "mergefixture.h"
#include "notesfile.h"
#include "recordlayout.h"
#include "restore.h"
#include "sysio.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using fixture::notes;
using merge::Resolution;
using Call = durable::sysio::Call;

Q_DECLARE_METATYPE(Resolution)
Q_DECLARE_METATYPE(durable::sysio::Call)

namespace {

enum class Interference { ReplacedHere, AddedHere, DeletedHere, CopyChanged, CopyGone };

}  // namespace

Q_DECLARE_METATYPE(Interference)

class ApplyMergeTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void theMergedFileHoldsThePlan_data();
  void theMergedFileHoldsThePlan();
  void whatTheMergeLeavesOutIsKept_data();
  void whatTheMergeLeavesOutIsKept();
  void aChangeSinceThePlanIsRefused_data();
  void aChangeSinceThePlanIsRefused();
  void aFaultBeforeTheMergeIsInPlaceKeepsBothFiles_data();
  void aFaultBeforeTheMergeIsInPlaceKeepsBothFiles();
  void aFaultAfterTheMergeIsInPlaceIsAWarning_data();
  void aFaultAfterTheMergeIsInPlaceIsAWarning();
  void whereTheNotesCannotBeKeptTheCopyIsPutAwayWhole_data();
  void whereTheNotesCannotBeKeptTheCopyIsPutAwayWhole();
  void aMergeBeyondTheLimitIsRefused();
  void planningChangesNothing();
  void theDaysCopyIsMadeBeforeAMerge();

 private:
  QString path() const { return m_dir->filePath(QStringLiteral("notes.jtf")); }
  QString copyPath() const { return m_dir->filePath(QStringLiteral("notes (conflicted copy 2024-03-09 140507).jtf")); }
  // The file listed as base here, changed here to hereWords, and the copy
  // beside it; without a base the file was never seen here.
  void prepare(const QString& base, const QString& here, const QString& copy, bool withBase = true);
  merge::MergePlan plan() {
    auto planned = merge::planMerge(path(), copyPath());
    if (!planned)
      qFatal("no plan: %s", qPrintable(planned.error().message()));
    return planned.value();
  }
  QStringList keptCopies() const {
    const auto folder = merge::keptCopiesFolder(path());
    return folder ? fixture::entriesOf(*folder) : QStringList{QStringLiteral("no folder")};
  }
  // The notes kept with the file's deleted and replaced notes, each as "how
  // word at position", sorted, and "(misplaced)" after one whose place does
  // not hold what the merge left there.
  QString keptNotes() const {
    auto listed = history::KeptNotes(path()).list();
    if (!listed)
      return QStringLiteral("unreadable: ") + listed.error().message();
    QStringList kept;
    for (const history::KeptNote& note : listed.value()) {
      const notesfile::noterec rec = note.note();
      QString line = QStringLiteral("%1 %2 at %3")
                         .arg(note.how == history::HowLeft::Deleted ? QStringLiteral("deleted") : QStringLiteral("replaced"),
                              fixture::wordOf({rec.created, rec.title, notesfile::withoutTrailingSpaces(rec.content)}))
                         .arg(note.position);
      auto fits = history::fitsItsPlace(path(), note);
      if (!fits || !fits.value())
        line += QStringLiteral(" (misplaced)");
      kept << line;
    }
    kept.sort();
    return kept.join(QStringLiteral("; "));
  }

  std::unique_ptr<QTemporaryDir> m_dir;
  std::unique_ptr<QTemporaryDir> m_state;
};

// A merge is a change like the others: on the day's first change, the file
// as it was is copied before the merged one takes its place.
void ApplyMergeTest::theDaysCopyIsMadeBeforeAMerge() {
  prepare(QStringLiteral("a b c"), QStringLiteral("a b' c"), QStringLiteral("a b c +x"), true);
  const QByteArray before = fixture::readAll(path());
  history::DailyCopies::instance().forgetForTests();
  const std::shared_ptr<void> watch = history::DailyCopies::observe(path(), 0);
  const durable::Status merged = merge::applyMerge(plan());
  QVERIFY2(merged.ok(), qPrintable(merged.ok() ? QString() : merged.error().message()));
  history::DailyCopies::instance().waitForCopies();
  const QList<history::EarlierCopy> copies = history::DailyCopies::list(path());
  QCOMPARE(copies.size(), 1);
  QCOMPARE(fixture::readAll(copies.first().path), before);
  QVERIFY(fixture::readAll(path()) != before);
}

void ApplyMergeTest::init() {
  m_dir = std::make_unique<QTemporaryDir>();
  m_state = std::make_unique<QTemporaryDir>();
  qputenv("XDG_STATE_HOME", m_state->path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", m_state->filePath(QStringLiteral("config")).toLocal8Bit());
}

void ApplyMergeTest::cleanup() {
  durable::sysio::setFaultHook({});
  qunsetenv("XDG_STATE_HOME");
  qunsetenv("XDG_CONFIG_HOME");
}

void ApplyMergeTest::prepare(const QString& base, const QString& here, const QString& copy, bool withBase) {
  if (withBase) {
    QVERIFY(fixture::writeNotes(path(), notes(base)));
    QVERIFY(merge::base::recordListing(path()).ok());
  }
  QVERIFY(fixture::writeNotes(path(), notes(here)));
  QVERIFY(merge::base::recordChange(path()).ok());
  QVERIFY(fixture::writeNotes(copyPath(), notes(copy)));
}

void ApplyMergeTest::theMergedFileHoldsThePlan_data() {
  QTest::addColumn<bool>("withBase");
  QTest::addColumn<Resolution>("resolution");
  QTest::addColumn<QString>("merged");
  QTest::addColumn<QString>("leftOut");
  // Here: b changed, d deleted, x added. The copy: b changed otherwise,
  // c changed, e deleted, y added. This file's c and e leave it; so does
  // the version of b that the resolution leaves out. (d had left this file
  // already.)
  QTest::newRow("both kept") << true << Resolution::KeepBoth << "a b' b'' c' +x +y"
                             << "deleted e at 5; replaced c at 4";
  QTest::newRow("this machine's kept") << true << Resolution::KeepThis << "a b' c' +x +y"
                                       << "deleted e at 4; replaced b'' at 2; replaced c at 3";
  QTest::newRow("the copy's kept") << true << Resolution::KeepCopy << "a b'' c' +x +y"
                                   << "deleted e at 4; replaced b' at 2; replaced c at 3";
  QTest::newRow("no base") << false << Resolution::KeepThis << "a b' b'' c c' e +x d +y" << "";
}

void ApplyMergeTest::theMergedFileHoldsThePlan() {
  QFETCH(bool, withBase);
  QFETCH(Resolution, resolution);
  prepare(QStringLiteral("a b c d e"), QStringLiteral("a b' c e +x"), QStringLiteral("a b'' c' d +y"), withBase);
  QVERIFY(::chmod(QFile::encodeName(path()).constData(), 0640) == 0);
  const QByteArray copyBytes = fixture::readAll(copyPath());
  merge::MergePlan planned = plan();
  QCOMPARE(planned.threeWay, withBase);
  for (merge::Change& change : planned.changes)
    change.resolution = resolution;

  const durable::Status merged = merge::applyMerge(planned);
  const QString told = !merged.ok() ? merged.error().message() : merged.warning() ? merged.warning()->message() : QString();
  QVERIFY2(merged.ok() && !merged.warning(), qPrintable(told));
  bool numbered = false;
  QTEST(fixture::wordsOf(fixture::readNotes(path(), &numbered)), "merged");
  QVERIFY(numbered);
  struct ::stat info {};
  QVERIFY(::stat(QFile::encodeName(path()).constData(), &info) == 0);
  QCOMPARE(info.st_mode & 0777, mode_t(0640));
  // What the merged file left out is kept, each note at the place a restore
  // puts it back to; the copy is gone from beside the file (and no scratch
  // file is left), none of it lost.
  QTEST(keptNotes(), "leftOut");
  QCOMPARE(fixture::entriesOf(m_dir->path()), QStringList{QStringLiteral("notes.jtf")});
  QCOMPARE(keptCopies(), QStringList());
  QVERIFY(!copyBytes.isEmpty());
}

void ApplyMergeTest::whatTheMergeLeavesOutIsKept_data() {
  QTest::addColumn<QString>("base");
  QTest::addColumn<QString>("here");
  QTest::addColumn<QString>("copy");
  QTest::addColumn<Resolution>("resolution");
  QTest::addColumn<QString>("merged");
  QTest::addColumn<QString>("leftOut");
  // The copy's own notes go after this file's; one the deletion wins over
  // had its place there.
  QTest::newRow("deleted here, changed in the copy, the deletion kept")
      << "a b c" << "a c" << "a b' c" << Resolution::KeepThis << "a c" << "deleted b' at 3";
  QTest::newRow("deleted here, changed in the copy, the change kept")
      << "a b c" << "a c" << "a b' c" << Resolution::KeepCopy << "a c b'" << "";
  QTest::newRow("changed here, deleted in the copy, the deletion kept")
      << "a b c" << "a b' c" << "a c" << Resolution::KeepCopy << "a c" << "deleted b' at 2";
  QTest::newRow("changed here, deleted in the copy, the change kept")
      << "a b c" << "a b' c" << "a c" << Resolution::KeepThis << "a b' c" << "";
  QTest::newRow("deleted on both") << "a b c" << "a c +x" << "a c +y" << Resolution::KeepThis << "a c +x +y" << "";
  QTest::newRow("changed alike on both") << "a b c" << "a b' c" << "a b' c +y" << Resolution::KeepThis << "a b' c +y" << "";
}

void ApplyMergeTest::whatTheMergeLeavesOutIsKept() {
  QFETCH(QString, base);
  QFETCH(QString, here);
  QFETCH(QString, copy);
  QFETCH(Resolution, resolution);
  prepare(base, here, copy);
  merge::MergePlan planned = plan();
  for (merge::Change& change : planned.changes)
    change.resolution = resolution;
  const durable::Status merged = merge::applyMerge(planned);
  QVERIFY2(merged.ok() && !merged.warning(), qPrintable(merged.ok() ? QString() : merged.error().message()));
  QTEST(fixture::wordsIn(path()), "merged");
  QTEST(keptNotes(), "leftOut");
  QVERIFY(!QFileInfo::exists(copyPath()));
}

void ApplyMergeTest::aChangeSinceThePlanIsRefused_data() {
  QTest::addColumn<Interference>("interference");
  QTest::addColumn<bool>("changedKind");
  QTest::newRow("a note replaced here") << Interference::ReplacedHere << true;
  QTest::newRow("a note added here") << Interference::AddedHere << true;
  QTest::newRow("a note deleted here") << Interference::DeletedHere << true;
  QTest::newRow("the copy changed") << Interference::CopyChanged << true;
  QTest::newRow("the copy gone") << Interference::CopyGone << false;
}

void ApplyMergeTest::aChangeSinceThePlanIsRefused() {
  QFETCH(Interference, interference);
  prepare(QStringLiteral("a b c"), QStringLiteral("a b c +x"), QStringLiteral("a b' c +y"));
  const merge::MergePlan planned = plan();
  switch (interference) {
    case Interference::ReplacedHere:
      QVERIFY(notesfile::replacenote(path(), 1, QStringLiteral("Other"), QStringLiteral("other")).ok());
      break;
    case Interference::AddedHere:
      QVERIFY(notesfile::appendpieces(path(), QStringLiteral("New"), QStringLiteral("new")).ok());
      break;
    case Interference::DeletedHere:
      QVERIFY(notesfile::deletenote(path(), 4).ok());
      break;
    case Interference::CopyChanged:
      QVERIFY(fixture::writeNotes(copyPath(), notes(QStringLiteral("a b' c +y +z"))));
      break;
    case Interference::CopyGone:
      QVERIFY(QFile::remove(copyPath()));
      break;
  }
  const QByteArray here = fixture::readAll(path());
  const QByteArray copy = fixture::readAll(copyPath());

  const durable::Status merged = merge::applyMerge(planned);
  QVERIFY(!merged.ok());
  QTEST(merged.error().kind == durable::Error::Kind::Changed, "changedKind");
  QCOMPARE(fixture::readAll(path()), here);
  QCOMPARE(fixture::readAll(copyPath()), copy);
  QCOMPARE(keptCopies(), QStringList());
  QCOMPARE(keptNotes(), QString());
}

void ApplyMergeTest::aFaultBeforeTheMergeIsInPlaceKeepsBothFiles_data() {
  QTest::addColumn<Call>("call");
  QTest::addColumn<int>("which");  // the how-manieth call of its kind fails
  QTest::newRow("making the scratch file") << Call::MakeScratch << 1;
  QTest::newRow("writing") << Call::Write << 1;
  // The flush of the kept notes comes first.
  QTest::newRow("flushing") << Call::SyncData << 2;
  QTest::newRow("renaming into place") << Call::Rename << 1;
  QTest::newRow("taking the lock") << Call::Lock << 1;
}

void ApplyMergeTest::aFaultBeforeTheMergeIsInPlaceKeepsBothFiles() {
  QFETCH(Call, call);
  QFETCH(int, which);
  prepare(QStringLiteral("a b c"), QStringLiteral("a b c +x"), QStringLiteral("a b' c +y"));
  const merge::MergePlan planned = plan();
  const QByteArray here = fixture::readAll(path());
  const QByteArray copy = fixture::readAll(copyPath());
  bool failed = false;
  int made = 0;
  durable::sysio::setFaultHook([&](Call c) {
    if (c != call || failed || ++made != which)
      return 0;
    failed = true;
    return EIO;
  });
  const durable::Status merged = merge::applyMerge(planned);
  durable::sysio::setFaultHook({});
  QVERIFY(failed);
  QVERIFY(!merged.ok());
  QVERIFY2(merged.error().message().contains(QString::fromLocal8Bit(std::strerror(EIO))), qPrintable(merged.error().message()));
  QVERIFY2(merged.error().message().contains(path()), qPrintable(merged.error().message()));
  QCOMPARE(fixture::readAll(path()), here);
  QCOMPARE(fixture::readAll(copyPath()), copy);
  QCOMPARE(fixture::entriesOf(m_dir->path()), (QStringList{QFileInfo(copyPath()).fileName(), QStringLiteral("notes.jtf")}));
  QCOMPARE(keptCopies(), QStringList());
  // b is still in the file as it was: it is not among the kept notes.
  QCOMPARE(keptNotes(), QString());
}

void ApplyMergeTest::aFaultAfterTheMergeIsInPlaceIsAWarning_data() {
  // The first call of its kind once the merged file is renamed into place
  // fails.
  QTest::addColumn<Call>("call");
  QTest::addColumn<bool>("copyKept");
  QTest::newRow("flushing the folder") << Call::SyncDir << false;
  QTest::newRow("removing the copy") << Call::Unlink << true;
}

void ApplyMergeTest::aFaultAfterTheMergeIsInPlaceIsAWarning() {
  QFETCH(Call, call);
  QFETCH(bool, copyKept);
  prepare(QStringLiteral("a b c"), QStringLiteral("a b c +x"), QStringLiteral("a b' c +y"));
  const merge::MergePlan planned = plan();
  bool renamed = false;
  bool failed = false;
  durable::sysio::setFaultHook([&](Call c) {
    if (c == call && renamed && !failed) {
      failed = true;
      return EIO;
    }
    renamed = renamed || c == Call::Rename;
    return 0;
  });
  const durable::Status merged = merge::applyMerge(planned);
  durable::sysio::setFaultHook({});
  QVERIFY(failed);
  QVERIFY(merged.ok());
  QVERIFY(merged.warning());
  QCOMPARE(fixture::wordsIn(path()), QStringLiteral("a b' c +x +y"));
  QCOMPARE(keptNotes(), QStringLiteral("replaced b at 2"));
  QCOMPARE(QFileInfo::exists(copyPath()), copyKept);
}

void ApplyMergeTest::whereTheNotesCannotBeKeptTheCopyIsPutAwayWhole_data() {
  QTest::addColumn<bool>("otherFileSystem");
  QTest::newRow("on the same file system") << false;
  QTest::newRow("on another file system") << true;
}

void ApplyMergeTest::whereTheNotesCannotBeKeptTheCopyIsPutAwayWhole() {
  QFETCH(bool, otherFileSystem);
  std::unique_ptr<QTemporaryDir> state;
  if (otherFileSystem) {
    struct ::stat shm {};
    struct ::stat here {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(m_dir->path()).constData(), &here) != 0 ||
        shm.st_dev == here.st_dev)
      QSKIP("no second file system at /dev/shm");
    state = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/jotterly-merge-XXXXXX"));
    QVERIFY(state->isValid());
    qputenv("XDG_STATE_HOME", state->path().toLocal8Bit());
  }
  // Nothing is kept that would leave less than all of the disk free.
  {
    QSettings settings(m_state->filePath(QStringLiteral("config/jotterly/jotterly.conf")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("history/minimumFreePercent"), 100);
  }
  prepare(QStringLiteral("a b c"), QStringLiteral("a b c +x"), QStringLiteral("a b' c +y"));
  const QByteArray copy = fixture::readAll(copyPath());
  const durable::Status merged = merge::applyMerge(plan());
  QVERIFY(merged.ok());
  QVERIFY(merged.warning());
  QVERIFY2(merged.warning()->message().contains(QStringLiteral("free")), qPrintable(merged.warning()->message()));
  QCOMPARE(fixture::wordsIn(path()), QStringLiteral("a b' c +x +y"));
  QCOMPARE(keptNotes(), QString());
  QVERIFY(!QFileInfo::exists(copyPath()));
  QCOMPARE(fixture::readAll(*merge::keptCopiesFolder(path()) + QLatin1Char('/') + QFileInfo(copyPath()).fileName()), copy);
}

void ApplyMergeTest::aMergeBeyondTheLimitIsRefused() {
  // Two files of notes that share none, 16384 and 16385 of them, written
  // sparse: only each record's num and date.
  const auto write = [](const QString& file, int notes, char tag) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
      return false;
    bool ok = ::ftruncate(fd, off_t(notes) * off_t(notesfile::layout::kRecordSize)) == 0;
    for (int p = 1; ok && p <= notes; ++p) {
      // num and the 10 bytes of the date; snprintf's closing zero is not written.
      char head[2 + 10 + 1];
      head[0] = static_cast<char>(p & 0xff);
      head[1] = static_cast<char>(p >> 8);
      std::snprintf(head + 2, 11, "%c%09d", tag, p);
      constexpr ssize_t kHead = 2 + 10;
      ok = ::pwrite(fd, head, kHead, off_t(p - 1) * off_t(notesfile::layout::kRecordSize)) == kHead;
    }
    return ::close(fd) == 0 && ok;
  };
  QVERIFY(write(path(), 16384, 'h'));
  QVERIFY(write(copyPath(), 16385, 'c'));
  const merge::MergePlan planned = plan();
  QCOMPARE(planned.resultCount(), 32769);
  const QByteArray before = fixture::readAll(path());
  const durable::Status merged = merge::applyMerge(planned);
  QVERIFY(!merged.ok());
  QVERIFY2(merged.error().message().contains(QStringLiteral("32767")), qPrintable(merged.error().message()));
  QVERIFY(fixture::readAll(path()) == before);
  QVERIFY(QFileInfo::exists(copyPath()));
}

void ApplyMergeTest::planningChangesNothing() {
  prepare(QStringLiteral("a b c"), QStringLiteral("a b c +x"), QStringLiteral("a b' c +y"));
  const auto snapshot = [&] {
    QStringList all;
    for (const QString& file : {path(), copyPath()})
      all << QString::fromLatin1(fixture::readAll(file).toHex()) << QFileInfo(file).lastModified().toString(Qt::ISODateWithMs);
    all << fixture::entriesOf(m_dir->path()) << fixture::entriesOf(*merge::base::folderOf(path()));
    return all;
  };
  const QStringList before = snapshot();
  const merge::MergePlan planned = plan();
  QCOMPARE(planned.changes.size(), std::size_t(2));
  for (int i = 0; i < static_cast<int>(planned.changes.size()); ++i)
    QVERIFY(merge::notesOf(planned, i).ok());
  QCOMPARE(snapshot(), before);
}

QTEST_GUILESS_MAIN(ApplyMergeTest)
#include "tst_applymerge.moc"
