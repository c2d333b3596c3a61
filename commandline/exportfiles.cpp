/*
 * Turns a note into what an export needs of it: a file name that does not clash and the bytes to
 * go under it. safeName makes the stem from the title, FileNames numbers it against the names it
 * has seen, and exportedFile builds either an HTML page or the head and text that import reads
 * back. Nothing here writes to disk. FileNames is the one part with state, so a single object has
 * to serve a whole export for its notes to get different names.
 */
#include "exportfiles.h"

#include "noteheader.h"

#include <QDir>

namespace commandline {
namespace {

bool refusedInNames(QChar c) {
  const char16_t unit = c.unicode();
  return unit < 0x20 || (unit >= 0x7F && unit < 0xA0) || QStringView(u"/\\:*?\"<>|").contains(c);
}

// Quotes are escaped as well as the angle brackets because the result also goes into an attribute,
// the content of the dcterms.created tag. The eighth added to the reserved size is only a guess at
// the growth; the string grows further by itself.
QString escapedForHtml(QStringView text) {
  QString out;
  out.reserve(text.size() + text.size() / 8);
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'&': out += QLatin1String("&amp;"); break;
      case u'<': out += QLatin1String("&lt;"); break;
      case u'>': out += QLatin1String("&gt;"); break;
      case u'"': out += QLatin1String("&quot;"); break;
      case u'\'': out += QLatin1String("&#39;"); break;
      // A browser reads a zero byte as the replacement character anyway.
      case 0: out += QChar(QChar::ReplacementCharacter); break;
      default: out += c;
    }
  }
  return out;
}

QString htmlPage(const NoteText& note) {
  const QString title = escapedForHtml(titleWithoutPrefix(note.title));
  const QString created = escapedForHtml(note.created);
  // All three values go to one arg call, which fills the places in a single pass. Chained calls
  // would search the inserted text again, and a title such as "Save %3" would have the note's text
  // put into it.
  return QStringLiteral(
             "<!DOCTYPE html>\n"
             "<html>\n"
             "<head>\n"
             "<meta charset=\"utf-8\">\n"
             "<meta name=\"generator\" content=\"Jotterly\">\n"
             "<meta name=\"dcterms.created\" content=\"%2\">\n"
             "<title>%1</title>\n"
             "<style>.text { white-space: pre-wrap; overflow-wrap: anywhere; }</style>\n"
             "</head>\n"
             "<body>\n"
             "<h1>%1</h1>\n"
             "<p><small>%2</small></p>\n"
             "<div class=\"text\">%3</div>\n"
             "</body>\n"
             "</html>\n")
      .arg(title, created, escapedForHtml(note.text));
}

}  // namespace

// Matches exactly, letter case included: "TXT" gives nullopt, which the caller reports as wrong
// usage.
std::optional<ExportFormat> exportFormatNamed(const QString& name) {
  if (name == QLatin1String("txt"))
    return ExportFormat::Text;
  if (name == QLatin1String("md"))
    return ExportFormat::Markdown;
  if (name == QLatin1String("html"))
    return ExportFormat::Html;
  return std::nullopt;
}

QString extensionOf(ExportFormat format) {
  switch (format) {
    case ExportFormat::Text: return QStringLiteral("txt");
    case ExportFormat::Markdown: return QStringLiteral("md");
    case ExportFormat::Html: return QStringLiteral("html");
  }
  return {};
}

// Trailing dots and blanks are cut off, while refused characters and a leading dot become "_". So
// "a/b: c." gives "a_b_ c", and "..." turns into "_..", then "_", and ends as "Untitled".
QString safeName(const QString& title) {
  QString name;
  for (const QChar c : titleWithoutPrefix(title))
    name += refusedInNames(c) ? QChar(u'_') : c;
  name = name.trimmed();
  if (name.startsWith(QLatin1Char('.')))
    name[0] = QLatin1Char('_');
  // Both are tested on each turn, since cutting one may bare the other: "a ." becomes "a " and
  // then "a".
  while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
    name.chop(1);
  bool nothingElse = true;
  for (const QChar c : name)
    nothingElse = nothingElse && (c == QLatin1Char('_') || c.isSpace());
  return nothingElse ? QStringLiteral("Untitled") : name;
}

FileNames::FileNames(const QString& folder) {
  // Hidden and System bring in dot files, special files and links that lead nowhere. Left out,
  // their names would seem free and a rename could replace them.
  const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
  for (const QString& entry : QDir(folder).entryList(all))
    m_taken.insert(entry.toLower());
}

QString FileNames::take(const QString& stem, const QString& extension) {
  QString name = stem + QLatin1Char('.') + extension;
  // Compared in lower case, as on some file systems "Milk.txt" and "milk.txt" are the same file.
  // With "a.txt" and "a (2).txt" taken, the stem "a" gets "a (3).txt".
  for (int n = 2; m_taken.contains(name.toLower()); ++n)
    name = QStringLiteral("%1 (%2).%3").arg(stem).arg(n).arg(extension);
  m_taken.insert(name.toLower());
  return name;
}

QByteArray exportedFile(const NoteText& note, ExportFormat format) {
  if (format == ExportFormat::Html)
    return htmlPage(note).toUtf8();
  // The piece dates go into the head because the text alone does not tell them; fromExport in
  // importfiles.cpp needs them to give each piece its own day again.
  return (writeHeader({note.title, note.created, note.pieceDates}) + note.text).toUtf8();
}

}  // namespace commandline
