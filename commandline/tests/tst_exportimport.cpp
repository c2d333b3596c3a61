// export and import, run as a terminal runs them: the round trip that gives
// back every note as it was, for every character of the code page; the
// files' names, times and forms; notes written by Gnote; and an import that
// stores all of its notes or none.

#include "notesfixture.h"
#include "noterec.h"
#include "terminal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

using fixture::note;
using fixture::record;
using fixture::zeroRecord;
using terminal::jotterly;
using terminal::letters;
using terminal::Run;

namespace {

// Gives the 256 byte values once each, starting at `from` and wrapping after 255: allBytes(100)
// runs from 100 to 255 and then from 0 to 99.
QByteArray allBytes(int from) {
  QByteArray bytes;
  for (int i = 0; i < 256; ++i)
    bytes += static_cast<char>((from + i) % 256);
  return bytes;
}

// A file of every kind of note an export must bring back: every byte of the
// code page in texts, titles and dates; a text in pieces; titles with and
// without their piece prefix; an empty text; blank dates and titles.
QByteArray everyKindOfNote() {
  // The numbers given to the records must match their places in the file. The hole takes place 12,
  // so the note after it is number 13.
  QByteArray file;
  file += record(1, "12/22/26", allBytes(0) + "\r\n" + allBytes(100), "[1] All the bytes");
  // Makes records 2 to 8, each numbered from the size so far: one record in the file gives number
  // 2. Seven titles of 40 bytes take 280 bytes in a row, wrapping at 256, so each byte value comes
  // up in a title at least once.
  for (int k = 0; k < 7; ++k)
    file += record(static_cast<qint16>(file.size() / fixture::kRecord + 1), allBytes(k * 10).left(10), "x",
                   allBytes(k * 40).left(40));
  // 20004 bytes, cut where a record's text field is full: two pieces of 10000 and a last one of 4,
  // "tail". The last piece has a date of its own, which the round trip must also bring back.
  const QByteArray pieces = letters(10000) + letters(10000, 'A') + "tail";
  file += record(9, "1/2/20", pieces.left(10000), "[1] Long");
  file += record(10, "1/2/20", pieces.mid(10000, 10000), "[2] Long");
  file += record(11, "1/3/20", pieces.mid(20000), "[3] Long");
  file += zeroRecord();
  file += record(13, "d1", "no prefix", "Plain");
  file += record(14, "d2", "a later piece alone", "[2] Lone");
  file += record(15, "d3", "", "[1] Empty");
  file += record(16, "", "undated", "[1] Undated");
  file += record(17, "d4", "untitled", "");
  // Two notes alike in date and title. Both are first pieces, so they must neither be joined nor
  // end up in one exported file.
  file += record(18, "d5", "one", "[1] Same");
  file += record(19, "d5", "two", "[1] Same");
  // Mixed line breaks and blanks at both ends of the text, which an import that tidied them would
  // lose, under a title with characters that file names have to replace.
  file += record(20, "d6", "  blanks before, \t tab\r\r\n\n", "[1] a/b: c?");
  return file;
}

// The notes of a file in order, as what they hold: date, text and title
// bytes, whatever their numbers and positions.
QList<QByteArray> notesOf(const QByteArray& file) {
  QList<QByteArray> notes;
  for (qsizetype start = 0; start < file.size(); start += fixture::kRecord) {
    const QByteArray rec = file.mid(start, fixture::kRecord);
    // The number is a signed 16-bit value, low byte first. Without the casts to unsigned char, a
    // low byte of 0x80 or more could be sign-extended: number 128 would read as -128 and its note
    // would be skipped.
    const auto num = static_cast<qint16>(static_cast<unsigned char>(rec[0]) | (static_cast<unsigned char>(rec[1]) << 8));
    // Holes have number 0 and are passed over, so a file with a hole equals its re-import, where
    // the later notes have moved up. Dropping the two number bytes serves the same end.
    if (num > 0)
      notes.append(rec.mid(2));
  }
  return notes;
}

// LC_ALL outranks LANG and the other LC_ variables, so the run gets this locale whatever else its
// environment says.
terminal::Options inLocale(const char* locale) {
  terminal::Options options;
  options.environment.insert(QStringLiteral("LC_ALL"), QLatin1String(locale));
  return options;
}

// One path a line, in the order printed. The line feed at the end leaves an empty string after the
// split, which is taken out so that the count is the number of files.
QStringList printedPaths(const Run& run) {
  QStringList paths = run.outText().split(QLatin1Char('\n'));
  paths.removeAll(QString());
  return paths;
}

// JOTTERLY_FIXTURES has to be a string literal set by the build, since it is joined to "/gnote/"
// by the compiler.
QString gnote(const char* name) { return QStringLiteral(JOTTERLY_FIXTURES "/gnote/") + QLatin1String(name); }

}  // namespace

// Qt Test runs init() before each test function and again for each row of its _data function, so
// no row sees another's files. The tests reach the program only by its arguments, its output and
// the files it leaves.
class ExportImportTest : public QObject {
  Q_OBJECT

 private slots:
  // Replacing the pointer destroys the previous folder object, which deletes that folder with all
  // in it. A check that fails here keeps the test itself from running.
  void init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
  }
  void exportThenImportGivesTheSameNotes_data();
  void exportThenImportGivesTheSameNotes();
  void filesAreNamedByTheirTitles_data();
  void filesAreNamedByTheirTitles();
  void filesCarryTheNotesDates_data();
  void filesCarryTheNotesDates();
  void aWebPageShowsTheNoteAsItReads();
  void gnoteNotesAreImported();
  void charactersTheFileCannotHoldStopTheImport();
  void otherFilesAreImportedAsText_data();
  void otherFilesAreImportedAsText();
  void anImportStoresAllOrNothing_data();
  void anImportStoresAllOrNothing();
  void aWrongFormatIsAWrongCommandLine();

 private:
  // Only builds a name in the test's folder and creates nothing. Without an argument it is the
  // notes file that most tests work on.
  QString path(const QString& name = QStringLiteral("notes.jtf")) const { return m_dir->filePath(name); }
  std::unique_ptr<QTemporaryDir> m_dir;
};

void ExportImportTest::exportThenImportGivesTheSameNotes_data() {
  QTest::addColumn<QString>("format");
  QTest::newRow("txt") << "txt";
  QTest::newRow("md") << "md";
}

// Exports the file, imports what was written into a new notes file, and compares the two by what
// their notes hold. The paths go to the import in the order the export printed them, because the
// order of the notes is compared too.
void ExportImportTest::exportThenImportGivesTheSameNotes() {
  QFETCH(QString, format);
  const QByteArray file = everyKindOfNote();
  QVERIFY(terminal::writeFile(path(), file));

  const Run exported = jotterly({"export", path(), path("out"), "--format", format});
  QVERIFY2(exported.status == 0, exported.describe());
  const QStringList files = printedPaths(exported);
  QCOMPARE(files.size(), 17);  // 20 records, one a hole, three pieces of one note
  // Decoding puts U+FFFD in place of invalid bytes, so encoding the result again gives the same
  // bytes only if the file was valid UTF-8.
  for (const QString& written : files) {
    QVERIFY2(written.endsWith(QLatin1Char('.') + format), qPrintable(written));
    QVERIFY(QFileInfo(written).isFile());
    QVERIFY2(QString::fromUtf8(terminal::readFile(written)).toUtf8() == terminal::readFile(written), "not UTF-8");
  }
  // QDir::Hidden is needed for this check to see leftovers whose names begin with a dot.
  QCOMPARE(QDir(path("out")).entryList(QDir::Files | QDir::Hidden).size(), files.size());  // no scratch files

  // back.jtf does not exist yet, so the import also has to create it.
  const Run imported = jotterly(QStringList{"import", path("back.jtf")} + files);
  QVERIFY2(imported.status == 0, imported.describe());
  QCOMPARE(notesOf(terminal::readFile(path("back.jtf"))), notesOf(file));
  // One line for each note, not for each record: the long note takes three records again but is
  // reported once, which makes 17 lines for 19 records.
  QCOMPARE(imported.out.count('\n'), 17);
}

void ExportImportTest::filesAreNamedByTheirTitles_data() {
  QTest::addColumn<QList<QByteArray>>("titles");
  QTest::addColumn<QStringList>("already");  // files in the folder before
  QTest::addColumn<QStringList>("names");
  // Only "[1] " is dropped. "[2] Later" has no first piece before it, so its number stays in the
  // name.
  QTest::newRow("the title without its prefix") << QList<QByteArray>{"[1] Groceries", "Plain", "[2] Later"} << QStringList()
                                                << QStringList{"Groceries.txt", "Plain.txt", "[2] Later.txt"};
  // Each of the nine refused characters and each control character becomes "_", as does a dot at
  // the front, while dots at the end are dropped. Bytes beyond ASCII are read by the code page:
  // 0xE9 is é and 0x80 is €.
  QTest::newRow("what file systems refuse")
      << QList<QByteArray>{"[1] a/b\\c:d*e?f\"g<h>i|j", "[1] \x01tab\tend", "[1] .hidden", "[1] dots...", "[1] caf\xe9 \x80"}
      << QStringList()
      << QStringList{"a_b_c_d_e_f_g_h_i_j.txt", "_tab_end.txt", "_hidden.txt", "dots.txt", "café €.txt"};
  // "///" does not become "___": a title made up only of refused characters counts as no title.
  // Clashing names are then numbered from (2).
  QTest::newRow("nothing left") << QList<QByteArray>{"[1] ", "[1] ///", ""} << QStringList()
                                << QStringList{"Untitled.txt", "Untitled (2).txt", "Untitled (3).txt"};
  // Names that differ only in case would be one file on a file system that ignores case, so they
  // are numbered as clashes, and each keeps its own letters.
  QTest::newRow("clashes, letter case aside") << QList<QByteArray>{"[1] Same", "[1] same", "[1] SAME"} << QStringList()
                                              << QStringList{"Same.txt", "same (2).txt", "SAME (3).txt"};
  // "plans (2).TXT" blocks the number 2 although its case differs, even in the extension, so the
  // new file gets 3.
  QTest::newRow("files already there stay") << QList<QByteArray>{"[1] Plans"} << QStringList{"Plans.txt", "plans (2).TXT"}
                                            << QStringList{"Plans (3).txt"};
}

// Run without --format, so the names also show that txt is the default. They are compared in the
// order printed, which has to be the order of the notes.
void ExportImportTest::filesAreNamedByTheirTitles() {
  QFETCH(QList<QByteArray>, titles);
  QFETCH(QStringList, already);
  QFETCH(QStringList, names);
  QByteArray file;
  for (qsizetype i = 0; i < titles.size(); ++i)
    file += record(static_cast<qint16>(i + 1), "d", "text " + QByteArray::number(i), titles[i]);
  QVERIFY(terminal::writeFile(path(), file));
  // The folder is there before the export, so that files can be put in its way; the export must
  // accept a folder that exists.
  QVERIFY(QDir().mkpath(path("out")));
  for (const QString& name : already)
    QVERIFY(terminal::writeFile(path("out/" + name), "mine"));

  const Run exported = jotterly({"export", path(), path("out")});
  QVERIFY2(exported.status == 0, exported.describe());
  QStringList shown;
  for (const QString& written : printedPaths(exported))
    shown << QFileInfo(written).fileName();
  QCOMPARE(shown, names);
  // The files that were there first must still hold their own bytes, not just their names.
  for (const QString& name : already)
    QCOMPARE(terminal::readFile(path("out/" + name)), QByteArray("mine"));
}

void ExportImportTest::filesCarryTheNotesDates_data() {
  QTest::addColumn<QByteArray>("created");
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QDate>("day");  // not valid: the file's time is the export's
  QTest::newRow("the locale's short form") << QByteArray("12/22/26") << "en_US.UTF-8" << QDate(2026, 12, 22);
  QTest::newRow("another locale's form") << QByteArray("22.12.26") << "de_DE.UTF-8" << QDate(2026, 12, 22);
  // Month first in this locale, so 6 May and not 5 June. The two-digit year 71 is taken as 1971,
  // while 26 in the rows above is 2026.
  QTest::newRow("a year of the last century") << QByteArray("5/6/71") << "en_US.UTF-8" << QDate(1971, 5, 6);
  QTest::newRow("yyyy-MM-dd") << QByteArray("2020-01-31") << "C.UTF-8" << QDate(2020, 1, 31);
  QTest::newRow("no date") << QByteArray("someday") << "C.UTF-8" << QDate();
}

// The file's time is noon of the note's day; the text and Markdown files also
// hold the date as it was written, whatever form that was.
void ExportImportTest::filesCarryTheNotesDates() {
  QFETCH(QByteArray, created);
  QFETCH(QString, locale);
  QFETCH(QDate, day);
  QVERIFY(terminal::writeFile(path(), record(1, created, "text", "[1] Dated")));
  // Two seconds of slack, because a file system may keep times more coarsely than the clock, and a
  // file just written could otherwise seem older than the start.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
  // Each format goes to a folder of its own, named like the format, so the text file can be found
  // again as txt/Dated.txt after the loop.
  for (const char* format : {"txt", "html"}) {
    const Run exported = jotterly({"export", path(), path(QString::fromLatin1(format)), "--format", format},
                                  inLocale(locale.toLatin1().constData()));
    QVERIFY2(exported.status == 0, exported.describe());
    // value(0) gives an empty string if nothing was printed, so the test then fails on the
    // comparison and does not stop at an index out of range.
    const QDateTime modified = QFileInfo(printedPaths(exported).value(0)).lastModified();
    // Noon is meant in local time. A date that cannot be read is no error: the export still
    // succeeds and the file keeps the time it was written.
    if (day.isValid())
      QCOMPARE(modified, QDateTime(day, QTime(12, 0)));
    else
      QVERIFY(modified >= before);
  }
  // The head keeps the "[1] " that the file name drops, and the date byte for byte, even
  // "someday". Its line breaks are CR LF, like those of the text.
  const QByteArray text = terminal::readFile(path("txt/Dated.txt"));
  QVERIFY2(text.startsWith("---\r\ntitle: \"[1] Dated\"\r\ncreated: \"" + created + "\"\r\n---\r\ntext"), text);
}

void ExportImportTest::aWebPageShowsTheNoteAsItReads() {
  QVERIFY(terminal::writeFile(path(), record(1, "12/22/26", "first <line> & \"more\"\r\n  second\r\n\x80", "[1] A <b>&</b> title")));
  const Run exported = jotterly({"export", path(), path("web"), "--format", "html"});
  QVERIFY2(exported.status == 0, exported.describe());
  // "<b>&</b>" becomes "_b_&__b_": the angle brackets and the slash are replaced one for one,
  // while "&" is allowed in a name.
  QCOMPARE(printedPaths(exported), QStringList{path("web/A _b_&__b_ title.html")});
  const QString page = QString::fromUtf8(terminal::readFile(printedPaths(exported).value(0)));
  QVERIFY2(page.startsWith(QLatin1String("<!DOCTYPE html>\n")), qPrintable(page));
  QVERIFY(page.contains(QLatin1String("<meta charset=\"utf-8\">")));
  // Title and heading show the note's title without "[1] ", with its markup characters escaped.
  QVERIFY(page.contains(QLatin1String("<title>A &lt;b&gt;&amp;&lt;/b&gt; title</title>")));
  QVERIFY(page.contains(QLatin1String("<h1>A &lt;b&gt;&amp;&lt;/b&gt; title</h1>")));
  QVERIFY(page.contains(QLatin1String("12/22/26")));
  // Line breaks and blanks kept as they are, shown so by the style.
  QVERIFY(page.contains(QStringLiteral("<div class=\"text\">first &lt;line&gt; &amp; &quot;more&quot;\r\n  second\r\n€</div>")));
  QVERIFY(page.contains(QLatin1String("white-space: pre-wrap")));
  // Nothing of the note may reach the page as a tag. The closing bracket in the search keeps
  // <body> from matching.
  QVERIFY(!page.contains(QLatin1String("<b>")));
}

// Notes written by Debian's gnote 43.1 (through its D-Bus remote control):
// title, text without its title line and markup, and creation date; the
// template for new notes is left out and said so.
void ExportImportTest::gnoteNotesAreImported() {
  // The template stands between notes that are imported, so the test also shows that leaving it
  // out neither stops the run nor spoils its status.
  const Run imported = jotterly({"import", path(), gnote("groceries.note"), gnote("formatted.note"),
                                 gnote("home-notebook-template.note"), gnote("start-here.note")});
  QVERIFY2(imported.status == 0, imported.describe());
  QVERIFY2(imported.errText().contains(QStringLiteral("home-notebook-template.note: it is the template for new notes")),
           imported.err);
  const QList<terminal::Record> records = terminal::recordsOf(terminal::readFile(path()));
  QCOMPARE(records.size(), 3);
  // The expected day is in the C locale's form, so the test relies on the program running in that
  // locale when no other is set.
  const QString day = notesfile::datetext(QDate(2026, 12, 24), QLocale::c());
  QCOMPARE(terminal::shown(records[0].title), QStringLiteral("[1] Groceries"));
  QCOMPARE(terminal::shown(records[0].content), QStringLiteral("milk, crème fraîche\r\nbread for 2 €\r\n“good” coffee"));
  QCOMPARE(terminal::shown(records[0].created), day);
  QCOMPARE(terminal::shown(records[1].title), QStringLiteral("[1] Formatted"));
  // Bold, italic and large leave only their words, list items become lines that start with a
  // bullet, and escaped characters come back as themselves.
  QCOMPARE(terminal::shown(records[1].content),
           QStringLiteral("plain bold italic large\r\n• eggs\r\n• butter\r\n<tag> & more"));
  QCOMPARE(terminal::shown(records[2].title), QStringLiteral("[1] Start Here"));
  QVERIFY(terminal::shown(records[2].content).startsWith(QStringLiteral("Welcome to Gnote!\r\n\r\nUse this \"Start Here\" note")));
  QVERIFY(terminal::shown(records[2].content).endsWith(QStringLiteral("Click on the link to open the note.")));
  // Position, date and title, with tabs between them. The positions run 1, 2, 3: the template
  // takes no number.
  QCOMPARE(imported.out, "1\t" + day.toUtf8() + "\t[1] Groceries\n2\t" + day.toUtf8() + "\t[1] Formatted\n3\t" +
                             day.toUtf8() + "\t[1] Start Here\n");
}

void ExportImportTest::charactersTheFileCannotHoldStopTheImport() {
  QVERIFY(terminal::writeFile(path(), note(1, 'a')));
  // groceries.note could be stored by itself. It comes first, so an import that wrote as it went
  // would have changed the file before it met the arrows.
  const Run refused = jotterly({"import", path(), gnote("groceries.note"), gnote("arrows.note")});
  QCOMPARE(refused.status, 1);
  QVERIFY2(refused.errText().contains(gnote("arrows.note") + QStringLiteral(": ← (U+2190), → (U+2192), 😀 (U+1F600)")),
           refused.err);
  QCOMPARE(terminal::readFile(path()), note(1, 'a'));

  // The note already in the file stays first, so the imported one is record 1 counting from 0. The
  // smiley is two UTF-16 units in a QString but must give a single "?".
  const Run replaced = jotterly({"import", "--replace-unencodable", path(), gnote("arrows.note")});
  QVERIFY2(replaced.status == 0, replaced.describe());
  QCOMPARE(terminal::shown(terminal::recordsOf(terminal::readFile(path())).at(1).content),
           QStringLiteral("left ? right ? smile ?"));  // one "?" a character
}

void ExportImportTest::otherFilesAreImportedAsText_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("contents");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("text");
  // Line breaks at the end of the file are dropped and those within it become CR LF.
  QTest::newRow("text, titled by its name") << "Shopping list.txt" << QByteArray("eggs\nham\n\n") << "[1] Shopping list"
                                            << "eggs\r\nham";
  // The heading may be of a lower level and need not come first. Its closing "##" is left out of
  // the title, but the heading line stays whole in the text.
  QTest::newRow("Markdown, titled by its heading") << "plans.md" << QByteArray("Intro\n\n## Plans for May ##\n\n- walk\n")
                                                   << "[1] Plans for May" << "Intro\r\n\r\n## Plans for May ##\r\n\r\n- walk";
  QTest::newRow("Markdown without a heading") << "ideas.markdown" << QByteArray("#hashtag is no heading\r\n")
                                              << "[1] ideas" << "#hashtag is no heading";
  // The byte order mark is not part of the text. The literal is split after it because "c" and "a"
  // are hexadecimal digits and would otherwise be read into the last escape.
  QTest::newRow("no extension") << "todo" << QByteArray("\xef\xbb\xbf" "call \xc3\xa9mile") << "[1] todo" << "call émile";
  // A head in this form is plain text to the import: it stays in the note, and the title comes
  // from the file's name, not from the head.
  QTest::newRow("a head of another program's") << "other.md" << QByteArray("---\ntitle: Other\n---\ntext\n")
                                                << "[1] other" << "---\r\ntitle: Other\r\n---\r\ntext";
}

// Titled as told, the text's line breaks made CR LF, dated with the day the
// file last changed.
void ExportImportTest::otherFilesAreImportedAsText() {
  QFETCH(QString, name);
  QFETCH(QByteArray, contents);
  QFETCH(QString, title);
  QFETCH(QString, text);
  QVERIFY(terminal::writeFile(path(name), contents));
  const QDateTime changed(QDate(2021, 3, 4), QTime(9, 30));
  // Sets the access and the modification time alike. This has to come after the file is written,
  // since writing sets the modification time to now.
  const struct ::utimbuf times{changed.toSecsSinceEpoch(), changed.toSecsSinceEpoch()};
  QCOMPARE(::utime(QFile::encodeName(path(name)).constData(), &times), 0);

  const Run imported = jotterly({"import", path(), path(name)});
  QVERIFY2(imported.status == 0, imported.describe());
  const QList<terminal::Record> records = terminal::recordsOf(terminal::readFile(path()));
  QCOMPARE(records.size(), 1);
  QCOMPARE(terminal::shown(records[0].title), title);
  QCOMPARE(terminal::shown(records[0].content), text);
  QCOMPARE(terminal::shown(records[0].created), notesfile::datetext(QDate(2021, 3, 4), QLocale::c()));
}

// The kind is also the bad file's name and decides how it is made. The two XML rows end in ".note"
// so that they are read as notes and not as text.
void ExportImportTest::anImportStoresAllOrNothing_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("reason");
  QTest::newRow("a missing file") << "missing" << "No such file or directory";
  QTest::newRow("a file not in UTF-8") << "latin1" << "it is not UTF-8 text";
  QTest::newRow("a folder") << "folder" << "Is a directory";
  QTest::newRow("a named pipe") << "pipe" << "it is not a regular file";
  QTest::newRow("a broken note") << "broken.note" << "its XML is broken";
  QTest::newRow("XML of another kind") << "other.note" << "it is not a Gnote or Tomboy note";
}

// The good file stands before the bad one on the command line, so storing file by file would leave
// it behind in the notes file. The last check, byte for byte, rules that out.
void ExportImportTest::anImportStoresAllOrNothing() {
  QFETCH(QString, kind);
  QFETCH(QString, reason);
  QVERIFY(terminal::writeFile(path(), note(1, 'a')));
  QVERIFY(terminal::writeFile(path("good.txt"), "good"));
  const QString bad = path(kind);
  // A missing file needs no branch: nothing is made for it. The broken note is the first 300 bytes
  // of a good one, so its XML ends before its elements are closed.
  if (kind == QLatin1String("latin1"))
    QVERIFY(terminal::writeFile(bad, "caf\xe9"));
  else if (kind == QLatin1String("folder"))
    QVERIFY(QDir().mkpath(bad));
  else if (kind == QLatin1String("pipe"))
    QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
  else if (kind == QLatin1String("broken.note"))
    QVERIFY(terminal::writeFile(bad, terminal::readFile(gnote("groceries.note")).left(300)));
  else if (kind == QLatin1String("other.note"))
    QVERIFY(terminal::writeFile(bad, "<?xml version=\"1.0\"?><html><body/></html>"));

  const Run imported = jotterly({"import", path(), path("good.txt"), bad});
  QCOMPARE(imported.status, 1);
  QVERIFY2(imported.errText().contains(bad) && imported.errText().contains(reason), imported.err);
  QVERIFY2(imported.errText().contains(QStringLiteral("Nothing was imported")), imported.err);
  QCOMPARE(terminal::readFile(path()), note(1, 'a'));
}

// Status 2 stands for a wrong command line, 1 for work that failed. The format must be checked
// before anything is made, so the output folder may not exist afterwards. An import without files
// to import is also status 2.
void ExportImportTest::aWrongFormatIsAWrongCommandLine() {
  QVERIFY(terminal::writeFile(path(), note(1, 'a')));
  const Run run = jotterly({"export", path(), path("out"), "--format", "pdf"});
  QCOMPARE(run.status, 2);
  QVERIFY2(run.errText().contains(QStringLiteral("pdf is not a format")), run.err);
  QVERIFY(!QFile::exists(path("out")));
  QCOMPARE(jotterly({"import", path()}).status, 2);
}

// Makes a main() with a QCoreApplication, so the tests need no display. The .moc file is included
// below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(ExportImportTest)
#include "tst_exportimport.moc"
