// The finder object: answers arrive queued on its thread, only for the
// latest query, and narrowing never outlives a change of the file.

#include "findfixture.h"
#include "notefinder.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <cstring>

using findfixture::record;
using finder::FindResult;
using finder::NoteFinder;

class TestNoteFinder : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void onlyTheLatestQueryIsAnswered_data();
  void onlyTheLatestQueryIsAnswered();
  void emptyQueryFiltersNothing();
  void failureNamesTheFile();
  void changedFileIsSearchedAfresh();

 private:
  QTemporaryDir m_dir;
  QString m_big;
};

namespace {

FindResult onlyAnswer(QSignalSpy& spy) {
  if (spy.size() != 1)
    return {};
  return spy.front().front().value<FindResult>();
}

}  // namespace

void TestNoteFinder::initTestCase() {
  QVERIFY(m_dir.isValid());
  // Big enough that the searches overtaken below are still under way.
  QByteArray notes;
  for (int position = 1; position <= 3000; ++position)
    notes += record(static_cast<qint16>(position), position % 1000 == 0 ? "rare mot" : "mot commun", "titre");
  m_big = m_dir.filePath(QStringLiteral("big.jtf"));
  QVERIFY(findfixture::writeFile(m_big, notes));
}

void TestNoteFinder::onlyTheLatestQueryIsAnswered_data() {
  QTest::addColumn<QString>("last");
  QTest::addColumn<bool>("everyNote");
  QTest::addColumn<QList<int>>("positions");
  QTest::newRow("a word") << "RARE" << false << QList<int>{1000, 2000, 3000};
  QTest::newRow("empty") << "" << true << QList<int>{};
}

void TestNoteFinder::onlyTheLatestQueryIsAnswered() {
  QFETCH(QString, last);
  QFETCH(bool, everyNote);
  QFETCH(QList<int>, positions);
  NoteFinder finder;
  finder.setFile(m_big);
  QSignalSpy spy(&finder, &NoteFinder::found);
  finder.find(QStringLiteral("zzz"));
  // Its search is done by now, its answer waits in the event queue.
  QThread::msleep(300);
  finder.find(QStringLiteral("mot"));  // overtaken under way
  const quint64 generation = finder.find(last);
  QCOMPARE(finder.generation(), generation);
  QCOMPARE(spy.size(), 0);  // never answered inside find()
  QVERIFY(spy.wait());
  // Let any overtaken search finish, then check that it said nothing.
  QTest::qWait(300);
  const FindResult result = onlyAnswer(spy);
  QCOMPARE(spy.size(), 1);
  QCOMPARE(result.generation, generation);
  QCOMPARE(result.query, last);
  QCOMPARE(result.everyNote, everyNote);
  QCOMPARE(result.positions, positions);
  QVERIFY(!result.error);
}

void TestNoteFinder::emptyQueryFiltersNothing() {
  NoteFinder finder;
  finder.setFile(m_dir.filePath(QStringLiteral("missing.jtf")));
  QSignalSpy spy(&finder, &NoteFinder::found);
  finder.find(QStringLiteral("  "));
  QCOMPARE(spy.size(), 0);
  QVERIFY(spy.wait());
  const FindResult result = onlyAnswer(spy);
  QVERIFY(result.everyNote);
  QVERIFY(!result.error);  // the file is not even opened
}

void TestNoteFinder::failureNamesTheFile() {
  NoteFinder finder;
  const QString path = m_dir.filePath(QStringLiteral("missing.jtf"));
  finder.setFile(path);
  QSignalSpy spy(&finder, &NoteFinder::found);
  finder.find(QStringLiteral("mot"));
  QVERIFY(spy.wait());
  const FindResult result = onlyAnswer(spy);
  QVERIFY(result.error);
  QCOMPARE(result.error->path, path);
  QCOMPARE(result.error->reason, QString::fromLocal8Bit(std::strerror(ENOENT)));
  QVERIFY(result.positions.isEmpty());
}

// "mont" narrows "mon"; once the file has changed, the matches of "mon" no
// longer tell which notes can hold "mont".
void TestNoteFinder::changedFileIsSearchedAfresh() {
  const QString path = m_dir.filePath(QStringLiteral("changing.jtf"));
  QVERIFY(findfixture::writeFile(path, record(1, "mont") + record(2, "lac")));
  NoteFinder finder;
  finder.setFile(path);
  QSignalSpy spy(&finder, &NoteFinder::found);
  const auto answer = [&](const QString& query) {
    spy.clear();
    finder.find(query);
    return spy.wait() ? onlyAnswer(spy).positions : QList<int>{-1};
  };
  QCOMPARE(answer(QStringLiteral("mon")), QList<int>{1});
  QCOMPARE(answer(QStringLiteral("mont")), QList<int>{1});

  QVERIFY(findfixture::writeFile(path, record(1, "mont") + record(2, "montagne")));
  // Told nothing, the finder still narrows from "mont", which shows that it
  // does narrow ...
  QCOMPARE(answer(QStringLiteral("monta")), QList<int>{});
  // ... and that setFile() makes it forget.
  finder.setFile(path);
  QCOMPARE(answer(QStringLiteral("monta")), QList<int>{2});
}

QTEST_MAIN(TestNoteFinder)
#include "tst_notefinder.moc"
