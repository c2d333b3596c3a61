// A seeded run of random adds, replaces and deletes, applied both to a notes
// file and to a plain list of records; after every step the file must read
// exactly as the list says. The file starts as one another program might have
// written, with an empty record, a negative number and a repeated number.
//
// The seed is printed; JOTTERLY_MODEL_SEED replays a run, JOTTERLY_MODEL_STEPS
// makes it longer.

#include "notesfixture.h"

#include "notesfile.h"
#include "noterec.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace notesfile;
using fixture::kRecord;

namespace {

constexpr quint32 kDefaultSeed = 20240611;
constexpr int kDefaultSteps = 300;

// The characters the random texts are made of, with what each reads back as.
struct Letter {
  // The two sides can differ in length as well as in letters: the emoji is two code units typed
  // and one "?" stored, so positions counted in one text don't hold in the other.
  QString typed;
  QString stored;
};

const QList<Letter>& alphabet() {
  static const QList<Letter> letters = {
      {"a", "a"},
      {"Z", "Z"},
      {" ", " "},
      {"\r\n", "\r\n"},
      {"\t", "\t"},
      {QString::fromUtf8("\xC3\xA9"), QString::fromUtf8("\xC3\xA9")},              // e acute
      {QString::fromUtf8("\xE2\x82\xAC"), QString::fromUtf8("\xE2\x82\xAC")},      // euro sign
      {QString(QChar(0x8D)), QString(QChar(0x8D))},                                // undefined in the code page
      {QString::fromUtf8("\xD0\x96"), QStringLiteral("?")},                        // Cyrillic Zhe
      {QString::fromUtf8("\xF0\x9F\x98\x80"), QStringLiteral("?")},  // an emoji, two code units, one character
  };
  return letters;
}

struct ModelRecord {
  // Zero or less marks a record that is no note: it is not listed, can't be replaced or deleted,
  // and vanishes with the next successful delete.
  qint16 num = 0;
  QString created;
  QString content;
  QString title;
};

// The notes file as a list of records, changed by the rules of the changes.
class Model {
 public:
  QList<ModelRecord> records;

  // Positions count from 1 and include the unlisted records, so nums 1, 0, 3, -5, 3, 6 give
  // positions 1, 3, 5, 6.
  QList<int> listedPositions() const {
    QList<int> positions;
    for (int p = 1; p <= records.size(); ++p) {
      if (records[p - 1].num > 0)
        positions.append(p);
    }
    return positions;
  }

  // Cuts the stored text, not the typed one, into pieces of 10000 characters, each a record of its
  // own: 20001 characters start pieces at 0, 10000 and 20000. An empty text adds no record. The
  // num is the new record's position, whatever nums stand before it.
  void add(const QString& title, const QString& stored, const QString& today) {
    for (qsizetype start = 0, k = 1; start < stored.size(); start += 10000, ++k) {
      const int position = static_cast<int>(records.size()) + 1;
      records.append({static_cast<qint16>(position), fitField(today, 10), fitField(stored.mid(start, 10000), 10000),
                      fitField(pieceTitle(static_cast<int>(k), title), 40)});
    }
  }

  // Leaves num and creation date as they were. Unlike add, it never splits the text: one record
  // stays one record.
  bool replace(int position, const QString& title, const QString& text) {
    if (position < 1 || position > records.size() || records[position - 1].num <= 0)
      return false;
    records[position - 1].title = fitField(title, 40);
    records[position - 1].content = fitField(text, 10000);
    return true;
  }

  // Takes out the note and with it every record whose num is zero or less, then renumbers the rest
  // by position. Deleting position 3 from nums 1, 0, 3, -5, 3, 6 keeps the records at 1, 5 and 6
  // as 1, 2, 3. A refused delete changes nothing.
  bool remove(int position) {
    if (position < 1 || position > records.size() || records[position - 1].num <= 0)
      return false;
    QList<ModelRecord> kept;
    for (int p = 1; p <= records.size(); ++p) {
      if (p == position || records[p - 1].num <= 0)
        continue;
      kept.append(records[p - 1]);
      kept.last().num = static_cast<qint16>(kept.size());
    }
    records = kept;
    return true;
  }
};

ModelRecord fromBytes(const QByteArray& rec) {
  const noterec decoded = decodeRecord(rec.constData());
  return {decoded.num, decoded.created, decoded.content, decoded.title};
}

class Texts {
 public:
  // Everything random in a run comes from this one generator, so adding, dropping or reordering a
  // draw changes what a given seed replays.
  explicit Texts(quint32 seed) : m_random(seed) {}

  int below(int n) { return static_cast<int>(m_random.bounded(n)); }

  // A text as typed and as it reads back.
  std::pair<QString, QString> text(int length) {
    QString typed;
    QString stored;
    // The length counts typed code units and can be passed by one, as "\r\n" and the emoji add two
    // at a time: a length of 10000 may give 10001.
    while (typed.size() < length) {
      const Letter& letter = alphabet()[below(static_cast<int>(alphabet().size()))];
      typed += letter.typed;
      stored += letter.stored;
    }
    return {typed, stored};
  }

  // One text in ten is empty, one lies at the edge of a full record and one needs several records;
  // the rest stay short to keep the run quick.
  int textLength() {
    switch (below(10)) {
      case 0: return 0;
      case 1: return 10000 + below(3) - 1;  // 9999, 10000, 10001
      case 2: return 10001 + below(20000);
      default: return 1 + below(60);
    }
  }

 private:
  QRandomGenerator m_random;
};

// An unset variable or one that is no number gives the default; 0 is a valid seed.
quint32 seedFromEnvironment() {
  bool ok = false;
  const quint32 seed = qEnvironmentVariable("JOTTERLY_MODEL_SEED").toUInt(&ok);
  return ok ? seed : kDefaultSeed;
}

int stepsFromEnvironment() {
  bool ok = false;
  const int steps = qEnvironmentVariable("JOTTERLY_MODEL_STEPS").toInt(&ok);
  return ok && steps > 0 ? steps : kDefaultSteps;
}

}  // namespace

class ModelTest : public QObject {
  Q_OBJECT

 private slots:
  void randomChangesMatchTheModel();

 private:
  // Not a slot, since Qt Test would otherwise take it for a test function.
  void compare(const QString& path, const Model& model, const QByteArray& step);
};

void ModelTest::compare(const QString& path, const Model& model, const QByteArray& step) {
  const QByteArray bytes = fixture::readAll(path);
  // Comes before the loop, which reads as many records from the bytes as the model has.
  QVERIFY2(bytes.size() == model.records.size() * kRecord, step.constData());
  for (int p = 1; p <= model.records.size(); ++p) {
    const ModelRecord got = fromBytes(fixture::recordAt(bytes, p));
    const ModelRecord& want = model.records[p - 1];
    const QByteArray where = step + ", record " + QByteArray::number(p);
    QVERIFY2(got.num == want.num, where.constData());
    QVERIFY2(got.created == want.created, where.constData());
    QVERIFY2(got.title == want.title, qPrintable(where + ": " + got.title + " instead of " + want.title));
    QVERIFY2(got.content == want.content, where.constData());
  }
  auto listed = listnotes(path);
  QVERIFY2(listed.ok(), step.constData());
  // Checked before the texts, because the loop below uses these positions to index the model.
  QVERIFY2(listed.value().positions() == model.listedPositions(), step.constData());
  for (int i = 0; i < listed.value().texts().size(); ++i) {
    const ModelRecord& want = model.records[listed.value().positions()[i] - 1];
    QVERIFY2(listed.value().texts()[i] == want.created + want.title, step.constData());
  }
}

void ModelTest::randomChangesMatchTheModel() {
  const quint32 seed = seedFromEnvironment();
  const int steps = stepsFromEnvironment();
  qInfo("seed %u, %d steps (JOTTERLY_MODEL_SEED=%u replays this run)", seed, steps, seed);
  Texts random(seed);

  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("notes.jtf"));
  const QByteArray start = fixture::note(1, 'a') + fixture::zeroRecord() + fixture::note(3, 'c') +
                           fixture::note(-5, 'd') + fixture::note(3, 'e') + fixture::note(6, 'f');
  QVERIFY(fixture::writeAll(path, start));
  Model model;
  for (int p = 1; p <= fixture::wholeRecords(start.size()); ++p)
    model.records.append(fromBytes(fixture::recordAt(start, p)));
  compare(path, model, "start");

  int adds = 0, replaces = 0, deletes = 0, refusals = 0;
  for (int step = 1; step <= steps; ++step) {
    const QList<int> listed = model.listedPositions();
    // Keep the file small: the more notes, the likelier a delete.
    const int choice = random.below(100);
    // With 6 records a choice below 26 deletes; from 80 records on every step does, which bounds
    // the file's growth.
    const bool wantDelete = choice < 20 + static_cast<int>(model.records.size());
    const bool wantAdd = !wantDelete && (listed.isEmpty() || choice % 2 == 0);
    // Now and then a position without a note: the change must be refused.
    int position = listed.isEmpty() ? 1 : listed[random.below(static_cast<int>(listed.size()))];
    if (random.below(12) == 0) {
      // These two lie just outside the file, so there is a candidate even when each record is a
      // note.
      QList<int> without{0, static_cast<int>(model.records.size()) + 1};
      for (int p = 1; p <= model.records.size(); ++p) {
        if (model.records[p - 1].num <= 0)
          without.append(p);
      }
      position = without[random.below(static_cast<int>(without.size()))];
    }

    // Up to 50 code units, so that some titles exceed the 40 characters of the field.
    const auto [title, storedTitle] = random.text(random.below(50));
    QByteArray what;
    Status status;
    bool expectChange = true;
    if (wantAdd) {
      const auto [text, storedText] = random.text(random.textLength());
      what = "add of " + QByteArray::number(text.size()) + " characters";
      // Read before and after the call: if midnight falls between, the date the new records carry
      // can't be known.
      const QString today = todaytext();
      status = appendpieces(path, title, text);
      if (todaytext() != today)
        QSKIP("the date changed during the run");
      model.add(storedTitle, storedText, today);
      ++adds;
    } else if (wantDelete) {
      what = "delete at " + QByteArray::number(position);
      status = deletenote(path, position);
      // The model decides whether the library should have refused.
      expectChange = model.remove(position);
      ++deletes;
    } else {
      const auto [text, storedText] = random.text(random.below(3) == 0 ? 10000 : random.below(80));
      what = "replace at " + QByteArray::number(position);
      status = replacenote(path, position, title, text);
      expectChange = model.replace(position, storedTitle, storedText);
      ++replaces;
    }
    const QByteArray where = "step " + QByteArray::number(step) + " (" + what + ", seed " + QByteArray::number(seed) + ")";
    if (expectChange) {
      // The message may be evaluated even when the check passes, so error() is asked only of a
      // failed status.
      QVERIFY2(status.ok(), qPrintable(where + ": " + (status.ok() ? QString() : status.error().message())));
    } else {
      QVERIFY2(!status.ok(), qPrintable(where + " was not refused"));
      ++refusals;
    }
    // Runs after refusals too, where the unchanged model demands an unchanged file.
    compare(path, model, where);
    // A failed check in compare returns only from compare, so the run has to be stopped here.
    if (QTest::currentTestFailed())
      return;
  }
  qInfo("%d adds, %d replaces, %d deletes, %d refused", adds, replaces, deletes, refusals);
  // A run in which one of these never happened would pass without having tested it.
  QVERIFY(adds > 0 && replaces > 0 && deletes > 0 && refusals > 0);
}

QTEST_GUILESS_MAIN(ModelTest)
#include "tst_model.moc"
