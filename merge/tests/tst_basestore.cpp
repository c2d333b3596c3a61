// The base of a merge: of the states a notes file went through on this
// machine, the newest that both versions of a conflict have come through,
// whichever side of the conflict this machine's file is.

#include "basestore.h"
#include "mergefixture.h"

#include <QDir>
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

}  // namespace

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
