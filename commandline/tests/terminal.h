#pragma once

// Shared by the subcommands' tests: the program run as a terminal runs it,
// and notes files read back byte by byte, independently of the notes file
// library (its own code page table, its own record layout).

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace terminal {

struct Run {
  int status = -1;
  QByteArray out;
  QByteArray err;
  QString outText() const { return QString::fromUtf8(out); }
  QString errText() const { return QString::fromUtf8(err); }
  // For a failure message: the status and standard error.
  QByteArray describe() const;
};

struct Options {
  QByteArray input;                         // standard input; closed after it
  QProcessEnvironment environment = base();  // the program's environment
  bool unprivileged = false;                // run as nobody (65534) when the test runs as root
  QString folder;                           // the working folder, if any

  static QProcessEnvironment base();  // this one's, with LC_ALL=C.UTF-8 and no display
};

// Runs `jotterly arguments...`, waiting up to 30 s.
Run jotterly(const QStringList& arguments, const Options& options = {});
QString program();

// One record as its bytes say, decoded with a code page table of the
// test's own.
struct Record {
  int position = 0;
  qint16 num = 0;
  QString created, content, title;  // each whole, with its fill
};

QString decode1252(QByteArrayView bytes);
QByteArray encode1252(const QString& text);  // '?' for what it cannot hold
QList<Record> recordsOf(const QByteArray& file);
QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes);

// A field as it is shown, without its fill of U+0020.
QString shown(const QString& field);

// The lines `list` prints for the records whose num is above 0, worked out
// by hand.
QByteArray expectedListing(const QByteArray& file);

// n letters from first on, a to z over and over: texts of a given length.
QByteArray letters(qsizetype n, char first = 'a');

// Every byte value of the code page, in a title, text and date of the
// widths of the fields.
QByteArray allBytesRecords();

}  // namespace terminal
