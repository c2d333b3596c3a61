/*
 * Turns a note's title and dates into a fenced block of key and value lines, and parses such a
 * block back. Writing escapes the values with quoted; reading takes the file line by line and
 * leaves undoing the escapes to Qt's JSON parser. Reading is strict: an unknown or repeated key, a
 * malformed value or a missing closing fence gives nothing rather than a partial head.
 */
#include "noteheader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace commandline {
namespace {

const QString kFence = QStringLiteral("---");
const QString kLineEnd = QStringLiteral("\r\n");

// The next line from `from`, without its line end; moves `from` past it.
std::optional<QStringView> nextLine(QStringView file, qsizetype& from) {
  const qsizetype feed = file.indexOf(u'\n', from);
  // A line needs its line feed to count, so a closing fence that ends the file without one is not
  // taken as a fence.
  if (feed < 0)
    return std::nullopt;
  QStringView line = file.mid(from, feed - from);
  if (line.endsWith(u'\r'))
    line.chop(1);
  from = feed + 1;
  return line;
}

// The strings of a JSON array, or nothing where it is anything else.
std::optional<QStringList> strings(const QString& array) {
  QJsonParseError problem{};
  const QJsonDocument document = QJsonDocument::fromJson(array.toUtf8(), &problem);
  if (problem.error != QJsonParseError::NoError || !document.isArray())
    return std::nullopt;
  QStringList values;
  for (const QJsonValue& value : document.array()) {
    if (!value.isString())
      return std::nullopt;
    values << value.toString();
  }
  return values;
}

// Reads the value as an array of one by putting brackets around it. The count must then be
// checked: "a", "b" also starts and ends with a quote, but gives two strings.
std::optional<QString> unquoted(QStringView value) {
  if (value.size() < 2 || !value.startsWith(u'"') || !value.endsWith(u'"'))
    return std::nullopt;
  const std::optional<QStringList> values = strings(QLatin1Char('[') + value.toString() + QLatin1Char(']'));
  if (!values || values->size() != 1)
    return std::nullopt;
  return values->front();
}

}  // namespace

QString quoted(QStringView text) {
  QString out = QStringLiteral("\"");
  for (const QChar c : text) {
    const char16_t unit = c.unicode();
    switch (unit) {
      case u'"': out += QLatin1String("\\\""); break;
      case u'\\': out += QLatin1String("\\\\"); break;
      case u'\t': out += QLatin1String("\\t"); break;
      case u'\n': out += QLatin1String("\\n"); break;
      case u'\r': out += QLatin1String("\\r"); break;
      default:
        if (unit < 0x20 || (unit >= 0x7F && unit < 0xA0))
          out += QStringLiteral("\\u%1").arg(static_cast<uint>(unit), 4, 16, QLatin1Char('0'));
        else
          out += c;
    }
  }
  return out + QLatin1Char('"');
}

QString writeHeader(const NoteHeader& header) {
  QString head = kFence + kLineEnd + QStringLiteral("title: ") + quoted(header.title) + kLineEnd +
                 QStringLiteral("created: ") + quoted(header.created) + kLineEnd;
  if (!header.pieceDates.isEmpty()) {
    QStringList dates;
    for (const QString& date : header.pieceDates)
      dates << quoted(date);
    head += QStringLiteral("piece-dates: [") + dates.join(QStringLiteral(", ")) + QLatin1Char(']') + kLineEnd;
  }
  return head + kFence + kLineEnd;
}

std::optional<HeadedText> readHeader(const QString& file) {
  qsizetype at = 0;
  // An empty file gives no line, and an empty optional is unequal to the fence, so it ends here
  // too.
  if (nextLine(file, at) != QStringView(kFence))
    return std::nullopt;
  std::optional<QString> title, created;
  std::optional<QStringList> pieceDates;
  for (;;) {
    const std::optional<QStringView> line = nextLine(file, at);
    if (!line)
      return std::nullopt;
    if (*line == QStringView(kFence))
      break;
    // Splits at the first colon and space, so later ones within a title stay in the value.
    const qsizetype colon = line->indexOf(QLatin1String(": "));
    if (colon < 0)
      return std::nullopt;
    const QStringView key = line->left(colon);
    const QStringView value = line->mid(colon + 2);
    if (key == QLatin1String("title") && !title)
      title = unquoted(value);
    else if (key == QLatin1String("created") && !created)
      created = unquoted(value);
    else if (key == QLatin1String("piece-dates") && !pieceDates)
      pieceDates = strings(value.toString());
    else
      return std::nullopt;
    // A value that failed to parse leaves its optional empty. Stopping here keeps a later line
    // with the same key from filling it as if it were the first.
    if ((key == QLatin1String("title") && !title) || (key == QLatin1String("created") && !created) ||
        (key == QLatin1String("piece-dates") && !pieceDates))
      return std::nullopt;
  }
  if (!title || !created)
    return std::nullopt;
  // By now at is just past the closing fence's line feed, so blank first lines of the text are
  // kept.
  return HeadedText{{*title, *created, pieceDates.value_or(QStringList())}, file.mid(at)};
}

}  // namespace commandline
