/*
 * Turns notes into records of fixed-width fields and back, and holds the rules for what goes into
 * them: text is cut to a field's width in code page bytes and filled with spaces, long content is
 * split into pieces with numbered titles, and a record's num is judged together with its position.
 */
#include "noterec.h"

#include "codepage.h"

#include <QDate>
#include <QLocale>

#include <cstring>

namespace notesfile {

using namespace layout;

// The fill is counted in encoded bytes, not UTF-16 units: a surrogate pair takes one byte, so the
// result can have more units than width.
QString fitField(QStringView text, qsizetype width) {
  const QStringView kept = codepage::fittingStart(text, width);
  QString fitted = kept.toString();
  fitted.append(QString(width - codepage::encodedSize(kept), QLatin1Char(' ')));
  return fitted;
}

QString withoutTrailingSpaces(QStringView field) {
  qsizetype end = field.size();
  while (end > 0 && field[end - 1] == QLatin1Char(' '))
    --end;
  return field.left(end).toString();
}

void encodeField(QStringView text, char* field, qsizetype width) {
  const qsizetype used = codepage::encode(codepage::fittingStart(text, width), field);
  std::memset(field + used, ' ', static_cast<std::size_t>(width - used));
}

// Without the unsigned casts a low byte of 0x80 or more would be sign-extended and spoil the high
// one. Bytes FF 7F give 32767, FF FF give -1.
qint16 recordNum(const char* record) {
  const auto low = static_cast<unsigned char>(record[kNumOffset]);
  const auto high = static_cast<unsigned char>(record[kNumOffset + 1]);
  return static_cast<qint16>(static_cast<quint16>(low | (high << 8)));
}

void setRecordNum(char* record, qint16 num) {
  const auto value = static_cast<quint16>(num);
  record[kNumOffset] = static_cast<char>(value & 0xFF);
  record[kNumOffset + 1] = static_cast<char>(value >> 8);
}

void encodeRecord(const noterec& rec, char* out) {
  setRecordNum(out, rec.num);
  encodeField(rec.created, out + kCreatedOffset, kCreatedSize);
  encodeField(rec.content, out + kContentOffset, kContentSize);
  encodeField(rec.title, out + kTitleOffset, kTitleSize);
}

noterec decodeRecord(const char* record) {
  noterec rec;
  rec.num = recordNum(record);
  rec.created = codepage::decode(record + kCreatedOffset, kCreatedSize);
  rec.content = codepage::decode(record + kContentOffset, kContentSize);
  rec.title = codepage::decode(record + kTitleOffset, kTitleSize);
  return rec;
}

// In a record the content lies between these two fields, so they are first brought together.
QString entryText(const char* created, const char* title) {
  char bytes[kCreatedSize + kTitleSize];
  std::memcpy(bytes, created, kCreatedSize);
  std::memcpy(bytes + kCreatedSize, title, kTitleSize);
  return codepage::decode(bytes, sizeof bytes);
}

// A short date that is too long for the field, or has characters the code page lacks, gives way to
// the ISO form, such as 2024-05-17, exactly 10 characters.
QString datetext(QDate date, const QLocale& locale) {
  const QString local = locale.toString(date, QLocale::ShortFormat);
  if (local.size() <= static_cast<qsizetype>(kCreatedSize) && codepage::holds(local))
    return local;
  return date.toString(Qt::ISODate);
}

QString todaytext(const QLocale& locale) { return datetext(QDate::currentDate(), locale); }

QString todaytext() { return todaytext(QLocale()); }

// The pieces are views into text, which must outlive them. 25000 characters give pieces of 10000,
// 10000 and 5000; an empty text gives none.
QList<QStringView> splitPieces(QStringView text) {
  QList<QStringView> pieces;
  for (qsizetype start = 0; start < text.size();) {
    const QStringView piece = codepage::fittingStart(text.sliced(start), kContentSize);
    pieces.append(piece);
    start += piece.size();
  }
  return pieces;
}

QString piecePrefix(int k) {
  return QLatin1Char('[') + QString::number(k) + QLatin1String("] ");
}

// The prefix goes first, so a long title loses its end, not its number: "[12] " leaves 35 of the
// 40 bytes.
QString pieceTitle(int k, QStringView title) {
  return fitField(QString(piecePrefix(k) + title.toString()), kTitleSize);
}

// Rounds up, so a cut-off last record counts: 10053 bytes are 2 records.
qint64 recordCount(qint64 fileSize) {
  const auto size = static_cast<qint64>(kRecordSize);
  return (fileSize + size - 1) / size;
}

// Past kMaxNotes a num equal to the position's low 16 bits, read as signed, also counts: -25536 at
// position 40000. The test against 0 keeps a zero-filled record at position 65536 from passing.
bool holdsNote(qint16 num, qint64 position) {
  return num > 0 || (position > kMaxNotes && num != 0 && num == static_cast<qint16>(position));
}

qint16 numberFor(qint64 position) { return static_cast<qint16>(std::min<qint64>(position, kMaxNotes)); }

}  // namespace notesfile
