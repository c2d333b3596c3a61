/*
 * Reads one file and decides what kind of note it holds. readWhole fetches the bytes within a size
 * limit; readImport then goes by the suffix for .note files, by the head for exported files, and
 * takes what is left as plain text or Markdown. Exported notes keep title and text untouched and
 * are marked Titles::Stored, while text from elsewhere has its line breaks adjusted first. A file
 * that is readable but has nothing to give comes back without notes and with a reason, which is
 * not an Error.
 */
#include "importfiles.h"

#include "noteheader.h"
#include "noterec.h"
#include "notetext.h"
#include "tomboynote.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace commandline {
namespace {

using notesfile::NewNote;

const QString kOperation = QStringLiteral("import");

// A note's text is at most 32767 records of 10000 characters; a file many
// times larger than any note is refused before it is read.
constexpr qint64 kLargestFile = qint64(64) << 20;

durable::Error importError(const QString& path, const QString& reason) { return durable::Error{kOperation, path, reason}; }

// The file's bytes. Opened without waiting, as a named pipe would keep an
// open for reading waiting for a writer, and refused unless it is a regular
// file.
durable::Result<QByteArray> readWhole(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return importError(path, durable::systemReason(errno));
  // Asked of the open descriptor, not of the path, so the answers are about the very file that is
  // read below even if the path is replaced meanwhile.
  struct ::stat info {};
  QByteArray bytes;
  QString problem;
  if (::fstat(fd, &info) != 0) {
    problem = durable::systemReason(errno);
  } else if (S_ISDIR(info.st_mode)) {
    problem = durable::systemReason(EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    problem = QStringLiteral("it is not a regular file");
  } else if (info.st_size > kLargestFile) {
    problem = QStringLiteral("it is too large to be a note");
  } else {
    // The size found above is the most that is read: what is added to the file during the reading
    // is left out.
    bytes.resize(static_cast<qsizetype>(info.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0) {
        problem = durable::systemReason(errno);
        break;
      }
      // The file became shorter since its size was asked. The truncate below then drops the
      // unfilled end of the buffer.
      if (got == 0)
        break;
      done += got;
    }
    bytes.truncate(done);
  }
  ::close(fd);
  // The branches above only note their problem, so that the descriptor is closed in one place
  // whatever happened.
  if (!problem.isEmpty())
    return importError(path, problem);
  return bytes;
}

QString withoutEndingLineBreaks(QString text) {
  while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
    text.chop(1);
  return text;
}

QString foreignText(const QString& text) { return withoutEndingLineBreaks(withNoteLineBreaks(text)); }

ImportedFile fromTomboy(const QString& path, const TomboyNote& note, const QLocale& locale) {
  // Tested before the text, so a template is passed over whatever it contains.
  if (note.isTemplate)
    return {path, {}, QStringLiteral("it is the template for new notes")};
  NewNote imported;
  imported.title = note.title;
  imported.text = foreignText(note.text);
  // Tested after the ending line breaks are cut: a note of nothing but line breaks counts as
  // empty.
  if (imported.text.isEmpty())
    return {path, {}, QStringLiteral("it holds no text")};
  if (note.created.isValid())
    imported.created = notesfile::datetext(note.created, locale);
  return {path, {imported}, {}};
}

// A note as an export wrote it. Pieces of different days come back each
// with its own date and the title Save gave it.
ImportedFile fromExport(const QString& path, const HeadedText& exported) {
  const NoteHeader& header = exported.header;
  const QList<QStringView> pieces = notesfile::splitPieces(exported.text);
  // The dates are used only if there is exactly one for each piece. With three pieces and two
  // dates, or with no dates, the text stays one note under the head's own date.
  if (header.pieceDates.isEmpty() || header.pieceDates.size() != pieces.size())
    return {path, {NewNote{header.title, exported.text, header.created, NewNote::Titles::Stored}}, {}};
  const QString prefix = notesfile::piecePrefix(1);
  // The head's title may carry the prefix of piece 1. It is taken off so that pieceTitle can put
  // the prefix of each later piece before the bare title.
  const QString later = header.title.startsWith(prefix) ? header.title.mid(prefix.size()) : header.title;
  QList<NewNote> notes;
  for (qsizetype k = 0; k < pieces.size(); ++k) {
    // k counts from 0 and pieces from 1, so the second piece, k = 1, asks for the title of piece
    // 2. The first keeps the head's title as it stands.
    const QString title = k == 0 ? header.title : notesfile::pieceTitle(static_cast<int>(k) + 1, later);
    notes.append(NewNote{title, pieces[k].toString(), header.pieceDates[k], NewNote::Titles::Stored});
  }
  return {path, notes, {}};
}

}  // namespace

QString firstHeading(const QString& text) {
  for (QStringView line : QStringView(text).split(u'\n')) {
    // Also removes the carriage return that a CR LF file leaves at the end of each line, and any
    // indentation.
    line = line.trimmed();
    qsizetype marks = 0;
    while (marks < line.size() && line[marks] == u'#')
      ++marks;
    // One to six marks and then a blank or the line's end: "#tag" and seven marks are no heading.
    // A lone "#" passes here but is empty below, and the search goes on.
    if (marks == 0 || marks > 6 || (marks < line.size() && !line[marks].isSpace()))
      continue;
    QStringView heading = line.mid(marks).trimmed();
    // A closing run of marks is no part of the heading.
    qsizetype end = heading.size();
    while (end > 0 && heading[end - 1] == u'#')
      --end;
    // The closing marks go only if a blank stands before them or nothing else is left: "Milk ##"
    // becomes "Milk", "C#" stays as it is, and "##" becomes empty.
    if (end < heading.size() && (end == 0 || heading[end - 1].isSpace()))
      heading = heading.left(end).trimmed();
    if (!heading.isEmpty())
      return heading.toString();
  }
  return QString();
}

durable::Result<ImportedFile> readImport(const QString& path, const QLocale& locale) {
  auto read = readWhole(path);
  if (!read)
    return read.error();
  const QFileInfo info(path);
  const QString suffix = info.suffix().toLower();

  if (suffix == QLatin1String("note")) {
    QString problem;
    const std::optional<TomboyNote> note = readTomboyNote(read.value(), &problem);
    if (!note)
      return importError(path, problem);
    return fromTomboy(path, *note, locale);
  }

  const std::optional<QString> text = decodeUtf8(read.value());
  if (!text)
    return importError(path, QStringLiteral("it is not UTF-8 text"));
  // Has to come before foreignText, which would change the line breaks and cut the end of a text
  // that is to come back exactly.
  if (const std::optional<HeadedText> exported = readHeader(*text))
    return fromExport(path, *exported);

  const QString body = foreignText(*text);
  if (body.isEmpty())
    return ImportedFile{path, {}, QStringLiteral("it holds no text")};
  NewNote note;
  const bool markdown = suffix == QLatin1String("md") || suffix == QLatin1String("markdown");
  // The heading is only copied into the title; its line stays in the note's text.
  note.title = markdown ? firstHeading(*text) : QString();
  // A name such as ".md" has nothing before its last dot, so the whole file name serves as the
  // title. "trip.2.txt" gives "trip.2".
  if (note.title.isEmpty())
    note.title = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
  note.text = body;
  note.created = notesfile::datetext(info.lastModified().date(), locale);
  return ImportedFile{path, {note}, {}};
}

}  // namespace commandline
