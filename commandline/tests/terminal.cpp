/*
 * Runs the program as a child process for the tests, and builds and takes apart notes files as raw
 * bytes. A run feeds standard input, closes it, waits for the end and gathers both outputs and the
 * status. Files are cut into records of fixed size and decoded with the table kept here, and the
 * expected listing is built from those records, so it can be compared with what the program
 * printed. No state is kept between calls.
 */
#include "terminal.h"

#include <QFile>
#include <QProcess>

#include <grp.h>
#include <unistd.h>

#include <array>

namespace terminal {
namespace {

// The sum of the fields recordsOf reads: 2 bytes of num, 10 of created, 10000 of content and 40 of
// title.
constexpr qsizetype kRecord = 10052;

// Windows-1252 from 0x80 to 0x9F, as Microsoft's table gives it; the five
// bytes it leaves out read as the C1 controls of their value.
constexpr std::array<char16_t, 32> kHigh = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178'};

// Cuts the trailing spaces before escaping, so a field of nothing but spaces comes out empty.
QString escapedField(const QString& field) {
  QString out;
  for (const QChar c : shown(field)) {
    switch (c.unicode()) {
      case u'\t': out += QLatin1String("\\t"); break;
      case u'\n': out += QLatin1String("\\n"); break;
      case u'\r': out += QLatin1String("\\r"); break;
      case u'\\': out += QLatin1String("\\\\"); break;
      case 0: out += QLatin1String("\\0"); break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

QByteArray Run::describe() const {
  return "status " + QByteArray::number(status) + ", standard error: " + err;
}

QProcessEnvironment Options::base() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // LC_ALL then settles the locale, so the dates and system messages the tests compare do not
  // depend on the settings of the user who runs them.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "LANG", "LANGUAGE", "LC_TIME", "LC_MESSAGES"})
    environment.remove(QLatin1String(name));
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  return environment;
}

QString program() { return QStringLiteral(JOTTERLY_PROGRAM); }

Run jotterly(const QStringList& arguments, const Options& options) {
  QProcess process;
  process.setProgram(program());
  process.setArguments(arguments);
  process.setProcessEnvironment(options.environment);
  if (!options.folder.isEmpty())
    process.setWorkingDirectory(options.folder);
  // Root passes permission checks that a read-only file is meant to fail, so the rights are
  // dropped; any other user keeps their own.
  if (options.unprivileged && ::geteuid() == 0) {
    // Runs in the child before the program starts. The groups go first, since after setresuid the
    // process may no longer change them. If a step fails the child exits rather than run the
    // program as root.
    process.setChildProcessModifier([] {
      constexpr uid_t kNobody = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
          ::setresuid(kNobody, kNobody, kNobody) != 0)
        ::_exit(125);
    });
  }
  process.start();
  // Returned as it is, with status -1 and no output, when the program does not start.
  Run run;
  if (!process.waitForStarted(10000))
    return run;
  process.write(options.input);
  // A program reading its input to the end would otherwise wait until the timeout.
  process.closeWriteChannel();
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
  }
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  // A crash, or the kill after the timeout, gives -1, which cannot be mistaken for an exit code.
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return run;
}

QString decode1252(QByteArrayView bytes) {
  QString text;
  text.reserve(bytes.size());
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    // Outside 0x80 to 0x9F the byte is the code unit itself: 0xE9 gives U+00E9, while 0x80 gives
    // U+20AC from the table.
    text += QChar(value >= 0x80 && value < 0xA0 ? kHigh[value - 0x80] : char16_t(value));
  }
  return text;
}

QByteArray encode1252(const QString& text) {
  QByteArray bytes;
  for (const QChar c : text) {
    const char16_t unit = c.unicode();
    int byte = -1;
    // U+0080 to U+009F are left to the table: U+0081 is in it and gives 0x81, but U+0080 is not
    // and becomes a question mark. A surrogate pair becomes two.
    if (unit < 0x80 || (unit >= 0xA0 && unit < 0x100))
      byte = unit;
    for (std::size_t i = 0; byte < 0 && i < kHigh.size(); ++i)
      if (kHigh[i] == unit)
        byte = static_cast<int>(0x80 + i);
    bytes += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return bytes;
}

QList<Record> recordsOf(const QByteArray& file) {
  QList<Record> records;
  for (qsizetype start = 0; start < file.size(); start += kRecord) {
    QByteArray bytes = file.mid(start, kRecord);
    // Fills up a short last record with zero bytes, so that the fixed offsets below stay in range.
    bytes.append(QByteArray(kRecord - bytes.size(), '\0'));
    Record record;
    record.position = static_cast<int>(start / kRecord) + 1;
    // The low byte comes first, and the sign is kept: bytes FF FF give -1.
    record.num = static_cast<qint16>(static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8));
    record.created = decode1252(bytes.mid(2, 10));
    record.content = decode1252(bytes.mid(12, 10000));
    record.title = decode1252(bytes.mid(10012, 40));
    records.append(record);
  }
  return records;
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString shown(const QString& field) {
  qsizetype end = field.size();
  while (end > 0 && field[end - 1] == QLatin1Char(' '))
    --end;
  return field.left(end);
}

QByteArray expectedListing(const QByteArray& file) {
  QString lines;
  for (const Record& record : recordsOf(file)) {
    // The record is skipped but still counted, so the positions of later notes do not move up.
    if (record.num <= 0)
      continue;
    // Both fields go in with one call, so a percent sign and digit within created cannot be taken
    // for the place of the title.
    lines += QStringLiteral("%1\t%2\t%3\n").arg(record.position).arg(escapedField(record.created), escapedField(record.title));
  }
  return lines.toUtf8();
}

QByteArray letters(qsizetype n, char first) {
  QByteArray text;
  text.reserve(n);
  for (qsizetype i = 0; i < n; ++i)
    text += static_cast<char>(first + i % 26);
  return text;
}

// The narrowest field sets the count: 26 dates of 10 bytes make 260, enough for all 256 values.
// The last date holds 250 to 255 and then 0 to 3.
QByteArray allBytesRecords() {
  QByteArray file;
  for (int k = 0; k < 26; ++k) {
    QByteArray record(kRecord, ' ');
    record[0] = static_cast<char>(k + 1);
    record[1] = 0;
    for (int i = 0; i < 10; ++i)
      record[2 + i] = static_cast<char>((k * 10 + i) % 256);
    for (int i = 0; i < 256; ++i)
      record[12 + i] = static_cast<char>((i + k) % 256);
    for (int i = 0; i < 40; ++i)
      record[10012 + i] = static_cast<char>((k * 40 + i) % 256);
    file += record;
  }
  return file;
}

}  // namespace terminal
