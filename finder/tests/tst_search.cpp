// Searching a notes file: which records a query matches, narrowing, stopping
// part way, and reading failures.

#include "findfixture.h"
#include "fold.h"
#include "query.h"
#include "search.h"

#include "codepage.h"
#include "recordlayout.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>

using findfixture::record;
using finder::Query;
using notesfile::layout::kContentSize;
using notesfile::layout::kRecordSize;

namespace {

finder::Matches matchesOf(const QString& path, const QString& text, const finder::Matches* candidates = nullptr,
                          int threads = 0) {
  auto result = finder::search(path, Query::parse(text), candidates, {}, {threads});
  if (!result) {
    qWarning("%s", qPrintable(result.error().message()));
    return {{-1}, {}, {}, {}};
  }
  return result.value().matches;
}

QList<int> found(const QString& path, const QString& text, const finder::Matches* candidates = nullptr,
                 int threads = 0) {
  return matchesOf(path, text, candidates, threads).positions;
}

QByteArray latin(const QString& text) {
  QByteArray bytes(text.size(), Qt::Uninitialized);
  notesfile::codepage::encode(text, bytes.data());
  return bytes;
}

}  // namespace

class TestSearch : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void queries_data();
  void queries();
  void foldClasses_data();
  void foldClasses();
  void everyByteFindsItsClass();
  void wordCutAtTheEndOfTheContent();
  void notesPastTheNumbersLimit();
  void narrowingMatchesFullSearch_data();
  void narrowingMatchesFullSearch();
  void fileShortenedWhileNarrowing_data();
  void fileShortenedWhileNarrowing();
  void stopsBetweenBlocks_data();
  void stopsBetweenBlocks();
  void failures_data();
  void failures();

 private:
  QTemporaryDir m_dir;
  QString m_notes;  // the small fixture of queries()
  QString m_bytes;  // record b + 1 holds byte b among white space
  QString m_many;   // enough records for several blocks and threads
  QList<quint16> m_manyEnds;  // the length of each record's content text
};

void TestSearch::initTestCase() {
  QVERIFY(m_dir.isValid());

  QByteArray notes;
  notes += record(1, latin(QStringLiteral("Acheter du pain, des œufs et du café.\r\nPayer 12 € au marché.")),
                  "Courses");
  notes += record(2, latin(QStringLiteral("Réunion avec François ; l’hôtel est réservé.")),
                  latin(QStringLiteral("Été à Montréal")));
  notes += record(0, "pain cafe", "Effacee");
  notes += record(-3, "pain cafe", "Negative");
  notes += record(5, latin(QStringLiteral("crème brûlée, piña colada, Straße, ŠKODA, Žiga, Ÿvonne, Ærø")), "Recette");
  // A word cut at the end of the content and carried on in the title.
  notes += record(6, QByteArray(kContentSize - 3, 'x') + "mon", "tagne");
  // ... and at the end of a title and carried on in the next record, whose
  // num reads as the letters "ta" and whose date holds "gne".
  notes += record(7, "sept", QByteArray(37, 'y') + "mon");
  notes += record(static_cast<qint16>('t' | ('a' << 8)), "huit", "titre", "gne");
  // A shorter last piece: its title is cut off.
  notes += record(9, "dernier mot", "titre perdu").first(200);
  m_notes = m_dir.filePath(QStringLiteral("notes.jtf"));
  QVERIFY(findfixture::writeFile(m_notes, notes));

  // Far enough into the content for the vector sieve to see it; the tab
  // keeps the spaces after it from being taken for the fill, and is never
  // looked for, being white space.
  QByteArray bytes;
  for (int b = 0; b < 256; ++b) {
    const QByteArray content = QByteArray(100, ' ') + static_cast<char>(b) + QByteArray(100, ' ') + '\t';
    bytes += record(static_cast<qint16>(b + 1), content, "", "");
  }
  m_bytes = m_dir.filePath(QStringLiteral("bytes.jtf"));
  QVERIFY(findfixture::writeFile(m_bytes, bytes));

  // Seeded, so a failure repeats; every tenth record holds no note, every
  // seventh a long text that may run to the end of the content.
  const QList<QByteArray> vocabulary = {"mont",   "montagne", "monter", "lac",  "caf\xe9", "CAFE",
                                        "pain",   "Montr\xe9" "al", "bleu", "blanc", "t\xeate", "ami"};
  QRandomGenerator random(7);
  QByteArray many;
  for (int position = 1; position <= 1100; ++position) {
    const int length = position % 7 == 0 ? random.bounded(5000, 10100) : random.bounded(1, 100);
    QByteArray content;
    while (content.size() < length)
      content += vocabulary[random.bounded(vocabulary.size())] + (random.bounded(3) == 0 ? "  " : " ");
    content = content.left(kContentSize);
    const QByteArray title = vocabulary[random.bounded(vocabulary.size())];
    many += record(static_cast<qint16>(position % 10 == 0 ? 0 : position), content, title);
    while (content.endsWith(' '))
      content.chop(1);
    m_manyEnds.append(static_cast<quint16>(content.size()));
  }
  m_many = m_dir.filePath(QStringLiteral("many.jtf"));
  QVERIFY(findfixture::writeFile(m_many, many));
}

void TestSearch::queries_data() {
  QTest::addColumn<QString>("query");
  QTest::addColumn<QList<int>>("positions");

  using P = QList<int>;
  QTest::newRow("every note") << "" << P{1, 2, 5, 6, 7, 8, 9};
  QTest::newRow("white space is no word") << " \t " << P{1, 2, 5, 6, 7, 8, 9};
  QTest::newRow("a word") << "pain" << P{1};
  QTest::newRow("capitals") << "PAIN" << P{1};
  QTest::newRow("unaccented finds accented") << "cafe" << P{1};
  QTest::newRow("accented capitals") << "CAFÉ" << P{1};
  QTest::newRow("cedilla") << "FRANCOIS" << P{2};
  QTest::newRow("several words, title and content") << "montreal été réunion" << P{2};
  QTest::newRow("words of two notes") << "pain reunion" << P{};
  QTest::newRow("part of a word") << "ontr" << P{2};
  QTest::newRow("euro sign") << "12 €" << P{1};
  QTest::newRow("right single quote") << "l’hotel" << P{2};
  QTest::newRow("apostrophe is not the quote") << "l'hotel" << P{};
  QTest::newRow("ligature") << "ŒUFS" << P{1};
  QTest::newRow("ligature is not two letters") << "oeufs" << P{};
  QTest::newRow("circumflex, tilde") << "brulee pina" << P{5};
  QTest::newRow("sharp s") << "STRAẞE" << P{5};
  QTest::newRow("caron") << "skoda ziga" << P{5};
  QTest::newRow("y diaeresis capital") << "yvonne" << P{5};
  QTest::newRow("ae and o stroke") << "æro" << P{5};
  QTest::newRow("no note holds it") << "zzz" << P{};
  QTest::newRow("outside the code page") << "pain ł" << P{};
  QTest::newRow("across content and title") << "montagne" << P{};
  QTest::newRow("both halves as words") << "mon tagne" << P{6};
  QTest::newRow("across records") << "montagne sept" << P{};
  QTest::newRow("the date is not searched") << "gne" << P{6};
  QTest::newRow("notes with num 0 or below never match") << "effacee" << P{};
  QTest::newRow("shorter last record, its content") << "DERNIER mot" << P{9};
  QTest::newRow("shorter last record, its lost title") << "perdu" << P{};
}

void TestSearch::queries() {
  QFETCH(QString, query);
  QFETCH(QList<int>, positions);
  QCOMPARE(found(m_notes, query), positions);
}

void TestSearch::foldClasses_data() {
  QTest::addColumn<QString>("query");
  QTest::addColumn<QString>("finds");  // every character of the code page it finds

  QTest::newRow("a") << "a" << "AÀÁÂÃÄÅaàáâãäå";
  QTest::newRow("b") << "b" << "Bb";
  QTest::newRow("c") << "c" << "CÇcç";
  QTest::newRow("d") << "d" << "Dd";
  QTest::newRow("e") << "e" << "EÈÉÊËeèéêë";
  QTest::newRow("i") << "i" << "IÌÍÎÏiìíîï";
  QTest::newRow("n") << "n" << "NÑnñ";
  QTest::newRow("o") << "o" << "OÒÓÔÕÖØoòóôõöø";
  QTest::newRow("s") << "s" << "SŠsš";
  QTest::newRow("u") << "u" << "UÙÚÛÜuùúûü";
  QTest::newRow("y") << "y" << "YÝŸyýÿ";
  QTest::newRow("z") << "z" << "ZŽzž";
  QTest::newRow("ae") << "æ" << "Ææ";
  QTest::newRow("oe") << "Œ" << "Œœ";
  QTest::newRow("eth") << "ð" << "Ðð";
  QTest::newRow("thorn") << "Þ" << "Þþ";
  QTest::newRow("sharp s") << "ß" << "ß";
  QTest::newRow("f hook") << "ƒ" << "ƒ";
  QTest::newRow("micro") << "µ" << "µ";
  QTest::newRow("ordinal") << "ª" << "ª";
  QTest::newRow("euro") << "€" << "€";
  QTest::newRow("quote") << "’" << "’";
  QTest::newRow("apostrophe") << "'" << "'";
  QTest::newRow("times") << "×" << "×";
  QTest::newRow("divide") << "÷" << "÷";
}

void TestSearch::foldClasses() {
  QFETCH(QString, query);
  QFETCH(QString, finds);
  QList<int> positions;
  for (const char byte : latin(finds))
    positions.append(static_cast<unsigned char>(byte) + 1);
  std::sort(positions.begin(), positions.end());
  QCOMPARE(found(m_bytes, query), positions);
}

// A query made of the character any byte stands for finds that byte, and
// every other byte of the same folded form, and nothing else.
void TestSearch::everyByteFindsItsClass() {
  for (int b = 0; b < 256; ++b) {
    const QString character = notesfile::codepage::decode(reinterpret_cast<const char*>(&b), 1);
    if (character.front().isSpace())
      continue;
    QList<int> positions;
    for (int other = 0; other < 256; ++other) {
      if (finder::fold::kTable[other] == finder::fold::kTable[b])
        positions.append(other + 1);
    }
    QVERIFY2(positions.contains(b + 1), qPrintable(QString::number(b, 16)));
    QCOMPARE(found(m_bytes, character), positions);
  }
}

// Record L holds the first L letters of a word of the alphabet: the content
// ends with all but the last, the title is that last letter. Whatever the
// length, the sieve must not read past the content's end into the title.
void TestSearch::wordCutAtTheEndOfTheContent() {
  constexpr int kLongest = 80;
  QByteArray letters;
  while (letters.size() < kLongest)
    letters += "abcdefghijklmnoprstuvwxyz";  // no q: it fills the content
  QByteArray notes;
  for (int length = 1; length <= kLongest; ++length) {
    const QByteArray head = letters.first(length - 1);
    notes += record(static_cast<qint16>(length), QByteArray(kContentSize - head.size(), 'q') + head,
                    letters.mid(length - 1, 1));
  }
  const QString path = m_dir.filePath(QStringLiteral("cut.jtf"));
  QVERIFY(findfixture::writeFile(path, notes));
  for (int length = 2; length <= kLongest; ++length) {
    QList<int> longer;  // their contents hold the whole word
    for (int other = length + 1; other <= kLongest; ++other)
      longer.append(other);
    QCOMPARE(found(path, QString::fromLatin1(letters.first(length))), longer);
  }
}

// Past 32767 a note is what the list shows there: a num above 0, or the
// position wrapped to 16 bits as earlier versions numbered it; both found by
// a full search and by narrowing. A num of 0 is no note anywhere.
void TestSearch::notesPastTheNumbersLimit() {
  const QString path = m_dir.filePath(QStringLiteral("past.jtf"));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  const auto put = [&](qint64 position, qint16 num, QByteArrayView content) {
    QVERIFY(file.seek((position - 1) * qint64(kRecordSize)));
    QCOMPARE(file.write(record(num, content)), qint64(kRecordSize));
  };
  put(1, 1, "walrus one");
  put(32768, static_cast<qint16>(-32768), "walrus wrapped");  // 32768 wrapped
  put(32769, 32767, "walrus saturated");
  put(32770, static_cast<qint16>(-5), "walrus not a note");
  put(32771, 0, "walrus nothing");
  file.close();
  const QList<int> wanted{1, 32768, 32769};
  QCOMPARE(found(path, QStringLiteral("walrus")), wanted);
  const finder::Matches earlier = matchesOf(path, QStringLiteral("walru"));
  QCOMPARE(found(path, QStringLiteral("walrus"), &earlier), wanted);
}

void TestSearch::narrowingMatchesFullSearch_data() {
  QTest::addColumn<QStringList>("typed");  // each query narrows the one before
  QTest::newRow("a word letter by letter") << QStringList{"m", "mo", "mon", "mont", "monta", "montag"};
  QTest::newRow("a letter in front, then a word")
      << QStringList{"ont", "mont", "montr", "montr caf", "montr café bl"};
  QTest::newRow("two words") << QStringList{"a", "a t", "ami t", "ami te", "ami tete", "ami tete lac"};
}

void TestSearch::narrowingMatchesFullSearch() {
  QFETCH(QStringList, typed);
  finder::Matches earlier = matchesOf(m_many, typed.front());
  QVERIFY(earlier.positions.size() > 100);
  for (qsizetype i = 1; i < typed.size(); ++i) {
    QVERIFY(Query::parse(typed[i]).narrows(Query::parse(typed[i - 1])));
    const finder::Matches full = matchesOf(m_many, typed[i]);
    QCOMPARE(full.contentEnds.size(), full.positions.size());
    for (qsizetype m = 0; m < full.positions.size(); ++m)
      QCOMPARE(full.contentEnds[m], m_manyEnds[full.positions[m] - 1]);
    // Reading only each content's text, or whole records when its end is
    // not known; on one thread or two.
    QCOMPARE(matchesOf(m_many, typed[i], &earlier).positions, full.positions);
    QCOMPARE(matchesOf(m_many, typed[i], &earlier, 2).contentEnds, full.contentEnds);
    const finder::Matches positionsOnly{earlier.positions, {}, {}, {}};
    QCOMPARE(matchesOf(m_many, typed[i], &positionsOnly, 1).positions, full.positions);
    earlier = full;
  }
  QVERIFY(!earlier.positions.isEmpty());
  // Only the candidates are looked at: the notes of the file that hold the
  // query but were not among them stay out.
  const finder::Matches some{earlier.positions.mid(0, earlier.positions.size() / 2), {}, {}, {}};
  QCOMPARE(found(m_many, typed.back(), &some), some.positions);
}

// Narrowing reads the candidates through a mapping of the file: another
// program cutting the file short under it must give the notes still there,
// not a crash. The file is cut after it was opened, before the first window
// is read.
void TestSearch::fileShortenedWhileNarrowing_data() {
  QTest::addColumn<int>("threads");
  QTest::addColumn<int>("kept");  // records left in the file
  QTest::newRow("one thread, cut inside the first window") << 1 << 300;
  QTest::newRow("two threads, cut inside the first window") << 2 << 300;
  QTest::newRow("one thread, cut inside a record") << 1 << 900;
  QTest::newRow("emptied") << 1 << 0;
}

void TestSearch::fileShortenedWhileNarrowing() {
  QFETCH(int, threads);
  QFETCH(int, kept);
  const QString path = m_dir.filePath(QStringLiteral("shortened-%1-%2.jtf").arg(threads).arg(kept));
  QFile::remove(path);
  QVERIFY(QFile::copy(m_many, path));
  const finder::Matches earlier = matchesOf(path, QStringLiteral("mon"));
  QVERIFY(earlier.positions.size() > 100);
  const QList<int> all = found(path, QStringLiteral("mont"), &earlier, threads);
  QVERIFY(!all.isEmpty() && all.back() > kept);

  // A record cut part way through keeps its start; the cut is inside the
  // content, so that record no longer holds its title.
  const qint64 size = qint64(kept) * kRecordSize + (kept == 900 ? 2000 : 0);
  std::atomic<bool> cut{false};
  const auto cutOnce = [&] {
    if (!cut.exchange(true))
      QFile::resize(path, size);
    return false;
  };
  auto result = finder::search(path, Query::parse(QStringLiteral("mont")), &earlier, cutOnce, {threads});
  QVERIFY(cut.load());
  QVERIFY2(result, result ? "" : qPrintable(result.error().message()));
  const QList<int> wanted = found(path, QStringLiteral("mont"));
  QCOMPARE(result.value().matches.positions, wanted);
  for (const int position : wanted)
    QVERIFY(position <= kept + 1);
}

void TestSearch::stopsBetweenBlocks_data() {
  QTest::addColumn<int>("threads");
  QTest::newRow("one thread") << 1;
  QTest::newRow("two threads") << 2;
}

void TestSearch::stopsBetweenBlocks() {
  QFETCH(int, threads);
  const int blocks = (1100 + finder::kBlockRecords - 1) / finder::kBlockRecords;
  std::atomic<int> asked{0};
  auto whole = finder::search(m_many, Query::parse(QStringLiteral("zzz")), nullptr,
                              [&asked] { return ++asked > 1000000; }, {threads});
  QVERIFY(whole && !whole.value().abandoned);
  // Asked once before every block, so that a stop is noticed within one.
  QCOMPARE(asked.load(), blocks);

  asked = 0;
  auto stopped = finder::search(m_many, Query::parse(QStringLiteral("zzz")), nullptr,
                                [&asked] { return ++asked >= 3; }, {threads});
  QVERIFY(stopped);
  QVERIFY(stopped.value().abandoned);
  QVERIFY(stopped.value().matches.positions.isEmpty());
  // Each thread stops at the next block it would start.
  QVERIFY2(asked.load() <= 3 + threads - 1, qPrintable(QString::number(asked.load())));
}

void TestSearch::failures_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("reason");
  QTest::newRow("missing") << "missing.jtf" << QString::fromLocal8Bit(std::strerror(ENOENT));
  QTest::newRow("folder") << "folder" << QString::fromLocal8Bit(std::strerror(EISDIR));
  // Opening a FIFO for reading would wait for a writer.
  QTest::newRow("fifo") << "fifo" << "it is not a regular file";
}

void TestSearch::failures() {
  QFETCH(QString, name);
  QFETCH(QString, reason);
  QDir(m_dir.path()).mkdir(QStringLiteral("folder"));
  ::mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("fifo"))).constData(), 0600);
  const QString path = m_dir.filePath(name);
  auto result = finder::search(path, Query::parse(QStringLiteral("pain")));
  QVERIFY(!result);
  QCOMPARE(result.error().path, path);
  QCOMPARE(result.error().reason, reason);
  QCOMPARE(result.error().message(), QStringLiteral("Could not search the notes of %1: %2.").arg(path, reason));
}

QTEST_APPLESS_MAIN(TestSearch)
#include "tst_search.moc"
