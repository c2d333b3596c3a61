/*
 * Turns a deleted or replaced note into an entry of two records and back. The first record is the
 * note's own bytes; the second holds lines of text about the change, closed by a sum over them.
 * deleted() and replaced() fill a KeptNote, entry() writes it, and fromEntry() accepts it only if
 * the sum, the record's digest and each line hold. heldBy() then tells whether a record is still
 * what the change left in the note's place.
 */
#include "keptnote.h"

#include "codepage.h"
#include "digest.h"
#include "notesfile.h"
#include "recordlayout.h"

#include <QList>

#include <cstring>

namespace history {

using namespace notesfile::layout;

namespace {

constexpr qint16 kEntryNum = -1;
const QByteArray kHeading = "Jotterly kept note";

QByteArray listedBytes(const char* record) {
  const auto key = notesfile::listedKey(record);
  return QByteArray(key.data(), static_cast<qsizetype>(key.size()));
}

QByteArray leftText(const LeftBehind& left) {
  switch (left.kind) {
    case LeftBehind::Kind::Nothing: return "nothing";
    case LeftBehind::Kind::Listed: return "listed " + left.bytes.toHex();
    case LeftBehind::Kind::Record: return "record " + left.bytes.toHex();
  }
  return {};
}

// Reads what leftText() writes. fromHex() skips characters that are not hex digits, so the number
// of bytes is what tells a whole value from a cut one.
std::optional<LeftBehind> leftFrom(const QByteArray& text) {
  if (text == "nothing")
    return LeftBehind{};
  const qsizetype space = text.indexOf(' ');
  if (space < 0)
    return std::nullopt;
  const QByteArray kind = text.left(space);
  const QByteArray bytes = QByteArray::fromHex(text.mid(space + 1));
  if (kind == "listed" && bytes.size() == static_cast<qsizetype>(notesfile::ListedNote::kKeySize))
    return LeftBehind{LeftBehind::Kind::Listed, bytes};
  if (kind == "record" && bytes.size() == kDigestSize)
    return LeftBehind{LeftBehind::Kind::Record, bytes};
  return std::nullopt;
}

// The lines of the entry's record that the sum covers, each ended by \n.
QByteArray describedLines(const KeptNote& note) {
  // entry() writes these lines, id() is their digest, and fromEntry() reads them by their order,
  // so a change of wording or order changes the ids and must be made there too. The time is in UTC
  // so that the id does not depend on the time zone.
  QByteArray lines = kHeading + '\n';
  lines += "how: " + QByteArray(note.how == HowLeft::Deleted ? "deleted" : "replaced") + '\n';
  lines += "when: " + note.when.toUTC().toString(Qt::ISODateWithMs).toLatin1() + '\n';
  lines += "position: " + QByteArray::number(note.position) + '\n';
  lines += "record: " + digest(note.record).toHex() + '\n';
  lines += "left: " + leftText(note.left) + '\n';
  return lines;
}

}  // namespace

bool LeftBehind::heldBy(const QByteArray& record) const {
  if (record.size() != static_cast<qsizetype>(kRecordSize))
    return false;
  switch (kind) {
    case Kind::Nothing: return false;
    case Kind::Listed: return listedBytes(record.constData()) == bytes;
    case Kind::Record: return digest(record) == bytes;
  }
  return false;
}

KeptNote KeptNote::deleted(int position, const QByteArray& record, const QByteArray& next, const QDateTime& when) {
  KeptNote note;
  note.how = HowLeft::Deleted;
  note.when = when;
  note.position = position;
  note.record = record;
  // After a deletion the next note moves up: with note 5 deleted, the old note 6 is found as 5, so
  // its key is renumbered before it is kept. next may be a whole record or just the key; an empty
  // one, with no note following, leaves the kind at Nothing.
  if (next.size() >= static_cast<qsizetype>(notesfile::ListedNote::kKeySize)) {
    QByteArray moved = next.size() == static_cast<qsizetype>(kRecordSize) ? listedBytes(next.constData()) : next;
    notesfile::setRecordNum(moved.data(), static_cast<qint16>(position));
    note.left = LeftBehind{LeftBehind::Kind::Listed, moved};
  }
  return note;
}

KeptNote KeptNote::replaced(int position, const QByteArray& record, const QByteArray& replacement,
                            const QDateTime& when) {
  KeptNote note;
  note.how = HowLeft::Replaced;
  note.when = when;
  note.position = position;
  note.record = record;
  note.left = LeftBehind{LeftBehind::Kind::Record, digest(replacement)};
  if (replacement.size() == static_cast<qsizetype>(kRecordSize))
    note.replacedBy = notesfile::withoutTrailingSpaces(
        notesfile::codepage::decode(replacement.constData() + kTitleOffset, kTitleSize));
  return note;
}

QByteArray KeptNote::id() const { return digest(describedLines(*this)); }

QString KeptNote::title() const {
  return notesfile::withoutTrailingSpaces(notesfile::codepage::decode(record.constData() + kTitleOffset, kTitleSize));
}

QString KeptNote::firstWords(int characters) const {
  QString text = notesfile::codepage::decode(record.constData() + kContentOffset, kContentSize).simplified();
  if (text.size() <= characters)
    return text;
  // With 20 characters allowed and the last space at 15, the text is cut to 15; with the last
  // space at 6, not past half, all 20 stay and a word may be cut. The ellipsis comes on top of the
  // limit.
  text.truncate(characters);
  // Cut at the last space, so that no word is shown halved.
  if (const qsizetype space = text.lastIndexOf(QLatin1Char(' ')); space > characters / 2)
    text.truncate(space);
  return text + QChar(0x2026);
}

QByteArray KeptNote::entry() const {
  QByteArray bytes(kEntrySize, ' ');
  std::memcpy(bytes.data(), record.constData(), std::min<qsizetype>(record.size(), kRecordSize));
  char* described = bytes.data() + kRecordSize;
  notesfile::setRecordNum(described, kEntryNum);
  notesfile::encodeField(when.toString(QStringLiteral("yyyy-MM-dd")), described + kCreatedOffset, kCreatedSize);
  const QByteArray lines = describedLines(*this);
  const QByteArray text = lines + "sum: " + digest(lines).toHex() + '\n';
  // Lines added to describedLines() must leave the text, sum line included, within kContentSize,
  // the room there is here.
  std::memcpy(described + kContentOffset, text.constData(), static_cast<size_t>(text.size()));
  // This title lies outside the lines, so neither the sum nor id() covers it.
  notesfile::encodeField(replacedBy, described + kTitleOffset, kTitleSize);
  return bytes;
}

std::optional<KeptNote> KeptNote::fromEntry(const char* entry) {
  const char* described = entry + kRecordSize;
  if (notesfile::recordNum(described) != kEntryNum)
    return std::nullopt;
  const QByteArray content(described + kContentOffset, kContentSize);
  // The first match counts, so no line before the sum may contain this text.
  const qsizetype sumAt = content.indexOf("sum: ");
  if (sumAt < 0)
    return std::nullopt;
  const QByteArray lines = content.left(sumAt);
  const qsizetype sumEnd = content.indexOf('\n', sumAt);
  if (sumEnd < 0 || QByteArray::fromHex(content.mid(sumAt + 5, sumEnd - sumAt - 5)) != digest(lines))
    return std::nullopt;

  QList<QByteArray> fields = lines.split('\n');
  // Six lines, each ended by a line break, split into seven parts, the last of them empty.
  if (fields.size() != 7 || fields[0] != kHeading)
    return std::nullopt;
  const auto value = [&](int line, const char* name) -> std::optional<QByteArray> {
    const QByteArray prefix = QByteArray(name) + ": ";
    if (!fields[line].startsWith(prefix))
      return std::nullopt;
    return fields[line].mid(prefix.size());
  };
  const auto how = value(1, "how");
  const auto when = value(2, "when");
  const auto position = value(3, "position");
  const auto recordDigest = value(4, "record");
  const auto left = value(5, "left");
  if (!how || !when || !position || !recordDigest || !left)
    return std::nullopt;

  KeptNote note;
  note.record = QByteArray(entry, kRecordSize);
  // The sum covers only the second record; this digest ties the first one to it, so an entry with
  // just one half written is refused.
  if (QByteArray::fromHex(*recordDigest) != digest(note.record))
    return std::nullopt;
  if (*how != "deleted" && *how != "replaced")
    return std::nullopt;
  note.how = *how == "deleted" ? HowLeft::Deleted : HowLeft::Replaced;
  note.when = QDateTime::fromString(QString::fromLatin1(*when), Qt::ISODateWithMs);
  bool ok = false;
  note.position = position->toInt(&ok);
  const std::optional<LeftBehind> leftBehind = leftFrom(*left);
  if (!note.when.isValid() || !ok || note.position < 1 || !leftBehind)
    return std::nullopt;
  note.left = *leftBehind;
  note.when = note.when.toLocalTime();
  if (note.how == HowLeft::Replaced)
    note.replacedBy =
        notesfile::withoutTrailingSpaces(notesfile::codepage::decode(described + kTitleOffset, kTitleSize));
  return note;
}

// Bytes outside the title and text, such as the note's number, stay as they were. A record of
// another size is given back unchanged.
QByteArray replacedRecord(const QByteArray& record, const QString& title, const QString& text) {
  QByteArray replacement = record;
  if (replacement.size() != static_cast<qsizetype>(kRecordSize))
    return replacement;
  notesfile::encodeField(text, replacement.data() + kContentOffset, kContentSize);
  notesfile::encodeField(title, replacement.data() + kTitleOffset, kTitleSize);
  return replacement;
}

}  // namespace history
