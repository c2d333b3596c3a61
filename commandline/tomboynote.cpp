/*
 * Reads one note in a single forward pass of one stream reader. The first start element decides
 * whether the input is a note at all; after it, known elements are consumed through their end tag,
 * while others, such as text or tags, are simply entered. The title line is cut off only after the
 * loop, so title and content may come in either order.
 */
#include "tomboynote.h"

#include <QXmlStreamReader>

namespace commandline {
namespace {

const QString kNamespace = QStringLiteral("http://beatniksoftware.com/tomboy");
const QString kBullet = QStringLiteral("\u2022 ");

// Takes the day as written, with no change of time zone: 2024-01-15T10:20:30 gives 2024-01-15. A
// stamp that does not parse gives an invalid date.
QDate dateOf(const QString& stamp) { return QDate::fromString(stamp.left(10), Qt::ISODate); }

// The text of note-content, the reader standing on its start: character data
// kept, elements of markup passed through, each list item opened by its
// bullet, indented by its depth.
QString contentText(QXmlStreamReader& xml) {
  QString text;
  int lists = 0;
  // Counts the open elements, note-content itself being the first, so the loop ends on its end
  // tag. A reader error ends it too; readTomboyNote then drops the partial text.
  int depth = 1;
  while (depth > 0 && !xml.atEnd()) {
    switch (xml.readNext()) {
      case QXmlStreamReader::StartElement:
        ++depth;
        // Two blanks for each level below the first: in a list within a list, lists is 2 and the
        // bullet follows two blanks.
        if (xml.name() == QLatin1String("list"))
          ++lists;
        else if (xml.name() == QLatin1String("list-item"))
          text += QString(2 * std::max(0, lists - 1), QLatin1Char(' ')) + kBullet;
        break;
      case QXmlStreamReader::EndElement:
        --depth;
        if (xml.name() == QLatin1String("list"))
          --lists;
        break;
      case QXmlStreamReader::Characters:
        text += xml.text();
        break;
      default:
        break;
    }
  }
  return text;
}

// The content without its first line when that line is the title, and
// without the empty lines that part the title from the rest.
QString afterTitleLine(const QString& content, const QString& title) {
  const qsizetype feed = content.indexOf(QLatin1Char('\n'));
  const QString first = feed < 0 ? content : content.left(feed);
  if (first.trimmed() != title.trimmed())
    return content;
  // "Groceries\n\nmilk" has its feed at 9, so start goes from 10 to 11 and "milk" is left. Content
  // that is only the title becomes empty.
  qsizetype start = feed < 0 ? content.size() : feed + 1;
  while (start < content.size() && content[start] == QLatin1Char('\n'))
    ++start;
  return content.mid(start);
}

}  // namespace

std::optional<TomboyNote> readTomboyNote(const QByteArray& bytes, QString* problem) {
  QXmlStreamReader xml(bytes);
  TomboyNote note;
  bool sawNote = false, sawContent = false;
  QDate changed;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement)
      continue;
    if (!sawNote) {
      if (xml.name() != QLatin1String("note") || xml.namespaceUri() != kNamespace) {
        *problem = QStringLiteral("it is not a Gnote or Tomboy note");
        return std::nullopt;
      }
      sawNote = true;
      continue;
    }
    const auto name = xml.name();
    if (name == QLatin1String("title")) {
      note.title = xml.readElementText(QXmlStreamReader::IncludeChildElements);
    } else if (name == QLatin1String("note-content")) {
      note.text = contentText(xml);
      sawContent = true;
    } else if (name == QLatin1String("create-date")) {
      note.created = dateOf(xml.readElementText());
    } else if (name == QLatin1String("last-change-date")) {
      changed = dateOf(xml.readElementText());
    } else if (name == QLatin1String("tag")) {
      if (xml.readElementText() == QLatin1String("system:template"))
        note.isTemplate = true;
    }
  }
  // The loop also ends on an error, so this comes before the result is used. A file cut short is
  // reported here, as is an element inside a date or tag.
  if (xml.hasError()) {
    *problem = QStringLiteral("its XML is broken at line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return std::nullopt;
  }
  if (!sawNote || !sawContent) {
    *problem = QStringLiteral("it is not a Gnote or Tomboy note");
    return std::nullopt;
  }
  note.text = afterTitleLine(note.text, note.title);
  if (!note.created.isValid())
    note.created = changed;
  return note;
}

}  // namespace commandline
