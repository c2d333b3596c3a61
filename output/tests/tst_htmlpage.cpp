/*
 * Compares the bytes htmlpage() builds with stored fixture files, then checks what writehtmlpage()
 * does with such bytes on disk: content, file mode, leftover files, error messages and warnings.
 * The tests that write work in a temporary folder of their own, so one cannot disturb the next
 * through files. What they do share is process-wide: the umask and the sysio fault hook. The tests
 * that set these put them back straight after the call under test and before their checks, because
 * a failing check returns from the test at once.
 */
#include "htmlpage.h"
#include "sysio.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using output::htmlpage;
using output::writehtmlpage;
using durable::sysio::Call;

// Lets Call values travel through addColumn() and QFETCH, which keep test data in QVariant-like
// storage. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(durable::sysio::Call)

namespace {

// A file that cannot be opened gives a marker text instead of empty bytes, so that it cannot pass
// for an empty file in a comparison.
QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return QByteArray("<unreadable>");
  return file.readAll();
}

// True only when the file opened and took the full number of bytes; older content is cut off
// first.
bool writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Gives the permission bits together with setuid, setgid and sticky, without the file type:
// 0100640 becomes 0640. A failed stat gives 0, a mode that no test here expects.
mode_t modeOf(const QString& path) {
  struct ::stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0)
    return 0;
  return info.st_mode & 07777;
}

// Taken from the system, so the tests hold for whatever wording and language strerror() uses here.
QString reasonFor(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Runs writehtmlpage as a user without privileges (nobody, when we are root,
// since root passes every permission check) and returns its message, or
// "written" when it worked.
QString writeAsUnprivileged(const QString& path, const QByteArray& page) {
  // Without root the permission checks already apply to this process, so no child is needed.
  if (::geteuid() != 0) {
    const durable::Status failed = writehtmlpage(path, page);
    return !failed.ok() ? failed.error().message() : QStringLiteral("written");
  }
  // The child works on a copy of this process's memory, so its answer has to come back through a
  // pipe.
  int channel[2];
  if (::pipe(channel) != 0)
    return QStringLiteral("no pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    QByteArray answer = "could not drop privileges";
    // The group goes first: once user 0 is given up, the process may no longer change its groups.
    // Real, effective and saved ids are all set, which leaves no way back to root. If either call
    // fails, the text set above is sent and the caller's comparison shows it.
    if (::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0) {
      const durable::Status failed = writehtmlpage(path, page);
      answer = !failed.ok() ? failed.error().message().toUtf8() : QByteArray("written");
    }
    // The child then ends with _exit(). Returning instead would run the rest of the test a second
    // time in the copy, including the removal of the temporary folder.
    [[maybe_unused]] const ssize_t put = ::write(channel[1], answer.constData(), answer.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  QByteArray answer;
  char buffer[512];
  // read() gives 0 only when no write end is open any more. That is why the parent closes its own
  // end first; otherwise this loop would wait for ever.
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    answer.append(buffer, got);
  ::close(channel[0]);
  // Waiting collects the ended child, so no zombie stays behind. Its status is not looked at,
  // since the answer tells the outcome.
  int status = 0;
  ::waitpid(child, &status, 0);
  return QString::fromUtf8(answer);
}

}  // namespace

// QtTest calls the private slots as tests. A slot whose name ends in _data only fills the table of
// rows with which the slot of the same name is then run, once per row.
class HtmlPageTest : public QObject {
  Q_OBJECT

 private slots:
  void pageIsByteForByteTheFixture_data();
  void pageIsByteForByteTheFixture();
  void writingReplacesAnExistingFileKeepingItsMode();
  void aNewFileGetsExactlyTheNameAndTheUmaskMode();
  void aFailureLeavesWhatWasThere_data();
  void aFailureLeavesWhatWasThere();
  void aFailureForWantOfPermissionLeavesWhatWasThere_data();
  void aFailureForWantOfPermissionLeavesWhatWasThere();
  void aFailureAfterTheRenameIsAWarning_data();
  void aFailureAfterTheRenameIsAWarning();
};

void HtmlPageTest::pageIsByteForByteTheFixture_data() {
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("content");
  QTest::addColumn<QString>("fixture");

  QTest::newRow("plain note, title with its piece prefix")
      << QStringLiteral("[2] Shopping list") << QStringLiteral("Milk, bread and eggs.") << "plain.html";
  QTest::newRow("no note shown") << QString() << QString() << "empty.html";
  QTest::newRow("several lines, one of them empty")
      << QStringLiteral("Three lines") << QStringLiteral("First line\r\nSecond line\r\n\r\nFourth line")
      << "lines.html";
  QTest::newRow("markup characters go in unchanged")
      << QStringLiteral("<b>\"Tom & Jerry\"</b>") << QStringLiteral("if a < b && c > d then say \"done\"")
      << "markup.html";
  // Windows-1252 has a byte for the euro sign and for e with acute, but none for the Greek capital
  // omega, so the content's first character turns into a question mark.
  QTest::newRow("Windows-1252, ? where it has no byte")
      << QStringLiteral("Caf\u00e9 \u20ac 5") << QStringLiteral("\u03a9mega \u00e9t\u00e9") << "codepage.html";
  QTest::newRow("a character beyond the basic plane is one ?")
      << QStringLiteral("Caf\u00e9 \u20ac 5") << QStringLiteral("\U0001F600mega \u00e9t\u00e9") << "codepage.html";
}

void HtmlPageTest::pageIsByteForByteTheFixture() {
  QFETCH(QString, title);
  QFETCH(QString, content);
  QFETCH(QString, fixture);
  // The fixture folder's macro has to be a string literal, because it is joined with the slash at
  // compile time.
  const QByteArray expected = readAll(QStringLiteral(JOTTERLY_FIXTURES "/") + fixture);
  // Stops early on a fixture that is missing, whose marker text has no line break, or whose line
  // ends were turned into bare LF.
  QVERIFY(expected.endsWith("\r\n"));
  QCOMPARE(htmlpage(title, content, output::programCredits()), expected);
}

void HtmlPageTest::writingReplacesAnExistingFileKeepingItsMode() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("note.txt"));  // any extension will do
  // If any of these bytes stayed behind the new page, the comparison below would show them.
  QVERIFY(writeAll(path, QByteArray(5000, 'x')));
  // This is 0640, which differs from the 0644 that a new file gets under the common umask 022. A
  // file created afresh in place of the old one would then show by its mode.
  QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
  const QByteArray page = htmlpage(QStringLiteral("Title"), QStringLiteral("Text"), output::programCredits());

  const durable::Status failed = writehtmlpage(path, page);
  QVERIFY2(failed.ok(), qPrintable(!failed.ok() ? failed.error().message() : QString()));
  QCOMPARE(readAll(path), page);
  QCOMPARE(modeOf(path), mode_t(0640));
  // Hidden files are listed too, so a temporary file left beside the page would be found.
  QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"note.txt"});
}

void HtmlPageTest::aNewFileGetsExactlyTheNameAndTheUmaskMode() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  // Has no extension, and the listing below checks that none was added.
  const QString path = folder.filePath(QStringLiteral("page"));
  const QByteArray page = htmlpage(QStringLiteral("Title"), QString(), output::programCredits());

  // A new file's usual 0666 without the bits of 027 gives 0640. A file made with the private mode
  // 0600 and left so would fail the check.
  const mode_t before = ::umask(027);
  const durable::Status failed = writehtmlpage(path, page);
  ::umask(before);
  QVERIFY2(failed.ok(), qPrintable(!failed.ok() ? failed.error().message() : QString()));
  QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"page"});
  QCOMPARE(readAll(path), page);
  QCOMPARE(modeOf(path), mode_t(0640));
}

void HtmlPageTest::aFailureLeavesWhatWasThere_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("error");
  QTest::newRow("folder that does not exist") << "missing/page.html" << ENOENT;
  QTest::newRow("folder that is a file") << "old.html/page.html" << ENOTDIR;
  QTest::newRow("name of a folder") << "folder" << EISDIR;
  // Error 0 marks the row whose reason is not a system error text but a sentence of the writer's
  // own.
  QTest::newRow("name of a named pipe") << "pipe" << 0;
}

void HtmlPageTest::aFailureLeavesWhatWasThere() {
  QFETCH(QString, name);
  QFETCH(int, error);
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QByteArray old = "<html>the page written last week</html>\r\n";
  QVERIFY(writeAll(folder.filePath("old.html"), old));
  QVERIFY(QDir(folder.path()).mkdir("folder"));
  // A plain open for writing would wait here for a reader that does not exist, so a writer that
  // did not notice the pipe would hang the test.
  QCOMPARE(::mkfifo(QFile::encodeName(folder.filePath("pipe")).constData(), 0644), 0);
  const QString path = folder.filePath(name);

  const durable::Status failed = writehtmlpage(path, htmlpage("T", "C", output::programCredits()));
  QVERIFY(!failed.ok());
  QCOMPARE(failed.error().path, path);
  const QString reason = error != 0 ? reasonFor(error) : QStringLiteral("it is a named pipe, not a regular file");
  QCOMPARE(failed.error().reason, reason);
  QCOMPARE(failed.error().message(), QStringLiteral("Could not write the HTML page to %1: %2.").arg(path, reason));
  QCOMPARE(readAll(folder.filePath("old.html")), old);
  // QDir::System is needed for the list to include the pipe. The names come sorted, so their order
  // is fixed.
  QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
           (QStringList{"folder", "old.html", "pipe"}));
  QVERIFY(QDir(folder.filePath("folder")).isEmpty());
  // Checks the type as well as the name: a rename over the pipe would have left a regular file
  // called "pipe".
  struct ::stat pipe {};
  QVERIFY(::stat(QFile::encodeName(folder.filePath("pipe")).constData(), &pipe) == 0 && S_ISFIFO(pipe.st_mode));
}

void HtmlPageTest::aFailureForWantOfPermissionLeavesWhatWasThere_data() {
  QTest::addColumn<bool>("fileProtected");
  QTest::newRow("write-protected file") << true;
  QTest::newRow("write-protected folder") << false;
}

void HtmlPageTest::aFailureForWantOfPermissionLeavesWhatWasThere() {
  QFETCH(bool, fileProtected);
  QTemporaryDir top;
  QVERIFY(top.isValid());
  const QString folder = top.filePath("pages");
  QVERIFY(QDir().mkdir(folder));
  const QString path = folder + "/page.html";
  const QByteArray old = "<html>kept</html>\r\n";
  QVERIFY(writeAll(path, old));
  const bool asRoot = ::geteuid() == 0;
  // The unprivileged writer must reach the folder, and when the file is the
  // protected one it may write the folder: a rename alone would then win.
  QVERIFY(::chmod(QFile::encodeName(top.path()).constData(), 0755) == 0);
  // A protected file lies in a folder open to all. For the protected folder, 0755 is enough when
  // root owns it and the writer is a stranger; otherwise the writer is the owner itself, and only
  // 0555 keeps it out.
  QVERIFY(::chmod(QFile::encodeName(folder).constData(), fileProtected ? 0777 : (asRoot ? 0755 : 0555)) == 0);
  QVERIFY(::chmod(QFile::encodeName(path).constData(), fileProtected ? 0444 : 0644) == 0);
  // Making a new name needs write permission on the folder, so the second row aims at a file that
  // does not exist yet.
  const QString target = fileProtected ? path : folder + "/new.html";

  // The folder's mode is opened again before the checks: with 0555 its owner could not delete
  // page.html when the temporary folder is cleared away.
  const QString answer = writeAsUnprivileged(target, htmlpage("T", "C", output::programCredits()));
  ::chmod(QFile::encodeName(folder).constData(), 0755);

  QCOMPARE(answer, QStringLiteral("Could not write the HTML page to %1: %2.").arg(target, reasonFor(EACCES)));
  QCOMPARE(readAll(path), old);
  QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"page.html"});
}

void HtmlPageTest::aFailureAfterTheRenameIsAWarning_data() {
  QTest::addColumn<Call>("failing");
  QTest::addColumn<bool>("existing");
  QTest::newRow("the folder's flush, a new page") << Call::SyncDir << false;
  QTest::newRow("the folder's flush, over a page") << Call::SyncDir << true;
  QTest::newRow("closing the page, a new page") << Call::Close << false;
  QTest::newRow("closing the page, over a page") << Call::Close << true;
}

void HtmlPageTest::aFailureAfterTheRenameIsAWarning() {
  // Once the page is in place it has been written: a failure after the
  // rename must not say it was not.
  QFETCH(Call, failing);
  QFETCH(bool, existing);
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString path = folder.filePath("page.html");
  if (existing)
    QVERIFY(writeAll(path, "<html>older</html>\r\n"));
  const QByteArray page = htmlpage("T", "C", output::programCredits());
  bool renamed = false;
  bool failed = false;
  // The hook sees each call and answers with the error it should fail with, or 0 to let it go on.
  // It starts failing only after it has seen the rename, as the same kind of call may also come
  // earlier, and it fails just once.
  durable::sysio::setFaultHook([&](Call call) {
    renamed |= call == Call::Rename;
    if (renamed && call == failing && !failed) {
      failed = true;
      return EIO;
    }
    return 0;
  });
  const durable::Status status = writehtmlpage(path, page);
  // The hook refers to local variables of this test, so it must not outlive them.
  durable::sysio::setFaultHook({});
  // Without this, a run in which the chosen call did not come after the rename would prove
  // nothing.
  QVERIFY(failed);
  QVERIFY2(status.ok(), qPrintable(!status.ok() ? status.error().message() : QString()));
  QVERIFY2(status.warning(), "the failure after the rename was not reported");
  QVERIFY2(status.warning()->message().contains(path) && status.warning()->message().contains(reasonFor(EIO)),
           qPrintable(status.warning()->message()));
  QCOMPARE(readAll(path), page);
  QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"page.html"});
}

// No window system is needed here, so a plain QCoreApplication does. The moc file is included
// because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(HtmlPageTest)
#include "tst_htmlpage.moc"
