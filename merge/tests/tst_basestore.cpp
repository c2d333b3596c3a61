// The base of a merge: of the states a notes file went through on this
// machine, the newest that both versions of a conflict have come through,
// whichever side of the conflict this machine's file is.

#include "basestore.h"
#include "mergefixture.h"
#include "notesfile.h"
#include "sysio.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/time.h>

#include <ctime>

using fixture::notes;

namespace {

merge::FileNotes notesIn(const QString& path) {
  auto read = merge::readNotes(path, QStringLiteral("read"));
  return read ? read.value() : merge::FileNotes{};
}

notesfile::FileStamp stampOf(const QString& path) {
  struct ::stat info {};
  ::stat(QFile::encodeName(path).constData(), &info);
  return notesfile::FileStamp::of(info);
}

// The newest state kept of a notes file, as written, but for when it was
// recorded.
QByteArray newestState(const QString& notesFile) {
  const QString folder = *merge::base::folderOf(notesFile);
  const QStringList names = QDir(folder).entryList({QStringLiteral("state-*.bin")}, QDir::Files, QDir::Name);
  if (names.isEmpty())
    return {};
  QByteArray state = fixture::readAll(folder + QLatin1Char('/') + names.last());
  constexpr int kRecordedAt = 32;  // after the magic, version, kind, seq and its run's start
  if (state.size() > kRecordedAt + 8)
    state.replace(kRecordedAt, 8, QByteArray(8, '\0'));
  return state;
}

// Counts the reads made while it lives.
struct ReadCount {
  ReadCount() {
    durable::sysio::setCallWatcher([this](durable::sysio::Call call, int) {
      if (call == durable::sysio::Call::Read)
        ++reads;
    });
  }
  ~ReadCount() { durable::sysio::setCallWatcher({}); }
  int reads = 0;
};

enum class OwnChange { Added, AddedInPieces, Replaced, Deleted, DeletedRewritten, AfterAnother };

}  // namespace

Q_DECLARE_METATYPE(OwnChange)

class BaseStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void noHistoryNoBase();
  void onTheMachineWhoseVersionStayed();
  void onTheMachineWhoseVersionBecameTheCopy();
  void aFileFirstSeenBesideItsCopyHasNoBase();
  void aCopyMadeBeforeTheFileWasFirstSeenHasNoBase();
  void aSoleWriterFindsWhatTheOtherMachineLastGot();
  void aChangeThatWasNotRecordedIsNoBase();
  void listingItsOwnChangeAgainIsNoBase_data();
  void listingItsOwnChangeAgainIsNoBase();
  void afterAMergeTheMergedFileIsTheBase();
  void anOwnChangeIsRecordedFromWhatItWrote_data();
  void anOwnChangeIsRecordedFromWhatItWrote();
  void aListingOfTheFileAsRecordedReadsNoNote();
  void manyChangesLaterAnOlderBaseIsFound();
  void withoutAHomeNothingIsKept();

 private:
  QString path() const { return m_dir->filePath(QStringLiteral("notes.jtf")); }
  QString copyPath() const { return m_dir->filePath(QStringLiteral("notes.sync-conflict-20240309-140507-ABC2DE7.jtf")); }
  // The file as another machine's engine puts it there, then listed.
  void arrives(const QString& words) {
    QVERIFY(fixture::writeNotes(path(), notes(words)));
    QVERIFY(merge::base::recordListing(path()).ok());
  }
  // The file as this program changes it.
  void change(const QString& words) {
    QVERIFY(fixture::writeNotes(path(), notes(words)));
    QVERIFY(merge::base::recordChange(path()).ok());
  }
  // The words of the base for merging the file with a copy holding copyWords,
  // or "none".
  // The copy was last changed secondsAgo.
  QString baseWith(const QString& copyWords, int secondsAgo = 0) {
    const QString copyFile = m_dir->filePath(QStringLiteral("copy.jtf"));
    if (!fixture::writeNotes(copyFile, notes(copyWords)))
      return QStringLiteral("unwritten");
    if (secondsAgo > 0) {
      const struct ::timeval then[2] = {{::time(nullptr) - secondsAgo, 0}, {::time(nullptr) - secondsAgo, 0}};
      if (::utimes(QFile::encodeName(copyFile).constData(), then) != 0)
        return QStringLiteral("not dated");
    }
    const merge::FileNotes copy = notesIn(copyFile);
    const auto base = merge::base::baseFor(path(), notesIn(path()), copy);
    if (!base)
      return QStringLiteral("none");
    return wordsOf(*base);
  }
  // The words of notes by their identities, from the notes seen so far.
  QString wordsOf(const merge::BaseNotes& base) {
    QStringList words;
    for (merge::RecordId id : base.ids)
      words << m_words.value(id, QStringLiteral("?"));
    return words.join(QLatin1Char(' '));
  }
  void learn(const QString& words) {
    const QList<fixture::Note> all = notes(words);
    const merge::FileNotes file = fixture::fileNotes(all);
    for (int i = 0; i < all.size(); ++i)
      m_words.insert(file.ids[static_cast<std::size_t>(i)], fixture::wordOf(all[i]));
  }

  std::unique_ptr<QTemporaryDir> m_dir;
  std::unique_ptr<QTemporaryDir> m_state;
  QHash<merge::RecordId, QString> m_words;
};

void BaseStoreTest::init() {
  m_dir = std::make_unique<QTemporaryDir>();
  m_state = std::make_unique<QTemporaryDir>();
  qputenv("XDG_STATE_HOME", m_state->path().toLocal8Bit());
  m_words.clear();
  learn(QStringLiteral("a b c d e b' c'' +a1 +b1 +x +y +z"));
}

void BaseStoreTest::cleanup() { qunsetenv("XDG_STATE_HOME"); }

void BaseStoreTest::noHistoryNoBase() {
  QVERIFY(fixture::writeNotes(path(), notes(QStringLiteral("a b c"))));
  QCOMPARE(baseWith(QStringLiteral("a b' c")), QStringLiteral("none"));
}

void BaseStoreTest::onTheMachineWhoseVersionStayed() {
  arrives(QStringLiteral("a b c d e"));
  change(QStringLiteral("a b c d e +b1"));
  change(QStringLiteral("a b' c d e +b1"));
  // The other machine deleted d, changed c and added a1; its version came
  // as the copy.
  QCOMPARE(baseWith(QStringLiteral("a b c'' e +a1")), QStringLiteral("a b c d e"));
}

void BaseStoreTest::onTheMachineWhoseVersionBecameTheCopy() {
  arrives(QStringLiteral("a b c d e"));
  change(QStringLiteral("a b c d e +a1"));
  change(QStringLiteral("a b c'' e +a1"));
  // The engine moves this machine's version aside as the copy and puts the
  // other machine's in its place, which is listed.
  QVERIFY(QFile::rename(path(), copyPath()));
  arrives(QStringLiteral("a b' c d e +b1"));
  QCOMPARE(baseWith(QStringLiteral("a b c'' e +a1")), QStringLiteral("a b c d e"));
}

void BaseStoreTest::aFileFirstSeenBesideItsCopyHasNoBase() {
  QVERIFY(fixture::writeNotes(copyPath(), notes(QStringLiteral("a b c'' e +a1"))));
  arrives(QStringLiteral("a b' c d e +b1"));
  QCOMPARE(baseWith(QStringLiteral("a b c'' e +a1")), QStringLiteral("none"));
}

void BaseStoreTest::aCopyMadeBeforeTheFileWasFirstSeenHasNoBase() {
  // A machine that sees the file for the first time after a conflict
  // elsewhere: the version kept under the name first, the copy (made an
  // hour ago on the machine whose version lost) only after.
  arrives(QStringLiteral("a b' c d e +b1"));
  QCOMPARE(baseWith(QStringLiteral("a b c'' e +a1"), 3600), QStringLiteral("none"));
}

void BaseStoreTest::aSoleWriterFindsWhatTheOtherMachineLastGot() {
  arrives(QString());
  change(QStringLiteral("+x"));
  change(QStringLiteral("+x +y"));
  change(QStringLiteral("+x +y +z"));
  change(QStringLiteral("+x +y +z +a1"));
  // The other machine had got the file with z, then changed y.
  learn(QStringLiteral("+y'"));
  QCOMPARE(baseWith(QStringLiteral("+x +y' +z")), QStringLiteral("+x +y +z"));
}

void BaseStoreTest::aChangeThatWasNotRecordedIsNoBase() {
  arrives(QStringLiteral("a b c"));
  // Changed here, and the program ended before it kept the state: the next
  // listing finds it as if another had changed it.
  arrives(QStringLiteral("a b c +x"));
  QCOMPARE(baseWith(QStringLiteral("a b' c")), QStringLiteral("a b c"));
}

void BaseStoreTest::listingItsOwnChangeAgainIsNoBase_data() {
  QTest::addColumn<bool>("rewritten");
  QTest::newRow("as it was") << false;
  QTest::newRow("written anew, the same notes") << true;
}

void BaseStoreTest::listingItsOwnChangeAgainIsNoBase() {
  QFETCH(bool, rewritten);
  arrives(QStringLiteral("a b c"));
  change(QStringLiteral("a b c +x"));
  if (rewritten)
    QVERIFY(fixture::writeNotes(path(), notes(QStringLiteral("a b c +x"))));
  QVERIFY(merge::base::recordListing(path()).ok());
  QCOMPARE(baseWith(QStringLiteral("a b' c")), QStringLiteral("a b c"));
}

void BaseStoreTest::afterAMergeTheMergedFileIsTheBase() {
  arrives(QStringLiteral("a b"));
  change(QStringLiteral("a b +x"));
  // The other machine's copy with y merged here.
  QVERIFY(fixture::writeNotes(path(), notes(QStringLiteral("a b +x +y"))));
  const merge::FileNotes merged = notesIn(path());
  QVERIFY(merge::base::recordMerge(path(), merged, fixture::fileNotes(notes(QStringLiteral("a b +y"))).ids).ok());
  change(QStringLiteral("a b +x +y +z"));
  // The other machine got the merged file and changed b: the merged file is
  // where the two parted.
  QCOMPARE(baseWith(QStringLiteral("a b' +x +y")), QStringLiteral("a b +x +y"));
  // One that did not get it parted before.
  QCOMPARE(baseWith(QStringLiteral("a b' +y")), QStringLiteral("a b"));
}

void BaseStoreTest::anOwnChangeIsRecordedFromWhatItWrote_data() {
  QTest::addColumn<OwnChange>("change");
  QTest::addColumn<bool>("fromWhatItWrote");
  QTest::newRow("a note added") << OwnChange::Added << true;
  QTest::newRow("a note added in pieces") << OwnChange::AddedInPieces << true;
  QTest::newRow("a note replaced") << OwnChange::Replaced << true;
  QTest::newRow("a note deleted in place") << OwnChange::Deleted << true;
  // A delete near the start writes the file anew and renames it into place,
  // as an engine does: the file is read whole.
  QTest::newRow("a note deleted by a rewrite") << OwnChange::DeletedRewritten << false;
  QTest::newRow("after another program's change") << OwnChange::AfterAnother << false;
}

void BaseStoreTest::anOwnChangeIsRecordedFromWhatItWrote() {
  QFETCH(OwnChange, change);
  QFETCH(bool, fromWhatItWrote);
  // Enough notes that reading them all takes many reads.
  QStringList words;
  for (int i = 1; i <= 1000; ++i)
    words << QStringLiteral("n%1").arg(i);
  QVERIFY(fixture::writeNotes(path(), notes(words.join(QLatin1Char(' ')))));
  const qint64 whole = QFileInfo(path()).size() / (128 * 10052);
  // Two machines' worth of state for the same file: one reads the file
  // whole after the change, the other takes it from what the change wrote.
  QTemporaryDir wholeState;
  const auto inWholeState = [&](const auto& job) {
    qputenv("XDG_STATE_HOME", wholeState.path().toLocal8Bit());
    const auto done = job();
    qputenv("XDG_STATE_HOME", m_state->path().toLocal8Bit());
    return done;
  };
  QVERIFY(merge::base::recordListing(path()).ok());
  QVERIFY(inWholeState([&] { return merge::base::recordListing(path()); }).ok());
  if (change == OwnChange::AfterAnother)
    QVERIFY(notesfile::replacenote(path(), 7, QStringLiteral("Other"), QStringLiteral("by another program")).ok());

  const notesfile::FileStamp before = stampOf(path());
  merge::base::OwnChange own;
  switch (change) {
    case OwnChange::Added:
    case OwnChange::AfterAnother:
      QVERIFY(notesfile::appendpieces(path(), QStringLiteral("New"), QStringLiteral("new")).ok());
      own = {merge::base::OwnChange::Kind::Added, 0};
      break;
    case OwnChange::AddedInPieces:
      QVERIFY(notesfile::appendpieces(path(), QStringLiteral("Long"), QString(25000, QLatin1Char('x'))).ok());
      own = {merge::base::OwnChange::Kind::Added, 0};
      break;
    case OwnChange::Replaced:
      QVERIFY(notesfile::replacenote(path(), 500, QStringLiteral("Changed"), QStringLiteral("changed")).ok());
      own = {merge::base::OwnChange::Kind::Replaced, 500};
      break;
    case OwnChange::Deleted:
      QVERIFY(notesfile::deletenote(path(), 990).ok());
      own = {merge::base::OwnChange::Kind::Deleted, 990};
      break;
    case OwnChange::DeletedRewritten:
      QVERIFY(notesfile::deletenote(path(), 2).ok());
      QVERIFY(!(stampOf(path()).inode == before.inode));
      own = {merge::base::OwnChange::Kind::Deleted, 2};
      break;
  }
  ReadCount count;
  QVERIFY(merge::base::recordChange(path(), before, own).ok());
  const int reads = count.reads;
  QVERIFY(inWholeState([&] { return merge::base::recordChange(path()); }).ok());
  // The same state either way.
  const QByteArray state = newestState(path());
  QVERIFY(!state.isEmpty());
  QCOMPARE(state, inWholeState([&] { return newestState(path()); }));
  if (fromWhatItWrote)
    QVERIFY2(reads <= 3, qPrintable(QString::number(reads)));
  else
    QVERIFY2(reads >= whole, qPrintable(QString::number(reads)));
}

void BaseStoreTest::aListingOfTheFileAsRecordedReadsNoNote() {
  arrives(QStringLiteral("a b c"));
  {
    ReadCount count;
    QVERIFY(merge::base::recordListing(path()).ok());
    QCOMPARE(count.reads, 0);
  }
  QVERIFY(fixture::writeNotes(path(), notes(QStringLiteral("a b c +x"))));
  ReadCount count;
  QVERIFY(merge::base::recordListing(path()).ok());
  QVERIFY(count.reads > 0);
}

void BaseStoreTest::manyChangesLaterAnOlderBaseIsFound() {
  arrives(QStringLiteral("a"));
  QString words = QStringLiteral("a");
  QString gotByTheOther;
  for (int i = 1; i <= 60; ++i) {
    const QString added = QStringLiteral("+n%1").arg(i);
    learn(added);
    words += QLatin1Char(' ') + added;
    change(words);
    if (i == 30)
      gotByTheOther = words;
  }
  learn(QStringLiteral("a'"));
  const QString copy = QString(gotByTheOther).replace(QStringLiteral("a "), QStringLiteral("a' "));
  const QString base = baseWith(copy);
  // Not every state is kept; the one found is one the other machine had.
  QVERIFY2(base != QStringLiteral("none") && gotByTheOther.startsWith(base), qPrintable(base));
  QVERIFY2(base.split(QLatin1Char(' ')).size() >= 20, qPrintable(base));
}

void BaseStoreTest::withoutAHomeNothingIsKept() {
  qunsetenv("XDG_STATE_HOME");
  const QByteArray home = qgetenv("HOME");
  qunsetenv("HOME");
  arrives(QStringLiteral("a b c"));
  change(QStringLiteral("a b c +x"));
  const QString base = baseWith(QStringLiteral("a b' c"));
  qputenv("HOME", home);
  QCOMPARE(base, QStringLiteral("none"));
  QVERIFY(fixture::entriesOf(m_state->path()).isEmpty());
}

QTEST_GUILESS_MAIN(BaseStoreTest)
#include "tst_basestore.moc"
