/*
 * Turns a draft into the bytes of its own file and back, reads the older file that held up to two
 * drafts, and works out the digests by which stored typing is found again in a notes file.
 * serializeDraft and parseDraft mirror each other: a header, the payload, then a SHA-256 digest of
 * the payload, checked from the outside in before a field is used. The parsers work on bytes in
 * memory and report bad input as an outcome, which DraftStore uses to adopt a file, move it aside
 * or leave it alone. The digests made here from typed text must equal those notesFileHolds makes
 * from the records on disk, so both go through recordDigest.
 */
#include "draft.h"

#include "noterec.h"
#include "recordlayout.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>

#include <limits>

namespace {

constexpr quint32 kMagic = 0x4A54'4446;  // "JTDF"
constexpr quint16 kOldVersion = 1;       // one file for each notes file
constexpr quint16 kVersion = 2;          // one file for each draft
// Magic, version and payload length, in the order serializeDraft writes them.
constexpr qsizetype kHeaderSize = 4 + 2 + 4;
constexpr qsizetype kDigestSize = 32;
constexpr qsizetype kListedKeySize = 2 + 10 + 40;
// Bounds the loop in parseDraft that appends digests, since the count comes from the file.
constexpr quint32 kMostRecords = 1024;  // far more than a note of 50000 characters makes

constexpr qsizetype kContentAndTitle =
    static_cast<qsizetype>(notesfile::layout::kContentSize + notesfile::layout::kTitleSize);
// One digest runs over both fields in a single stretch, so the title has to start right where the
// content ends.
static_assert(notesfile::layout::kTitleOffset == notesfile::layout::kContentOffset + notesfile::layout::kContentSize);

QByteArray sha256(QByteArrayView bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

// Writing and reading must use the same stream format. Pinning it keeps files readable when the
// program is built with a later Qt, whose default format may differ.
QDataStream& versioned(QDataStream& stream) {
  stream.setVersion(QDataStream::Qt_6_4);
  return stream;
}

// A stream over a copy of the bytes, which it needs for as long as it reads.
struct Reader {
  explicit Reader(QByteArrayView view) : bytes(view.toByteArray()), in(bytes) { versioned(in); }
  // Declared before the stream: members are initialised in declaration order, and the stream is
  // built on these bytes.
  QByteArray bytes;
  QDataStream in;
};

// Empty is accepted here because a draft of a new note has no record it began from; plausible()
// refuses it for an edit.
bool fitsRecord(const QByteArray& started) {
  return started.isEmpty() || started.size() == kListedKeySize ||
         started.size() == static_cast<qsizetype>(notesfile::layout::kRecordSize);
}

// What an editing draft needs to be checked against the notes file.
bool plausible(const Draft& draft) {
  if (!fitsRecord(draft.started))
    return false;
  // Records are counted from 1, so position 0 is fine for a new note but names no record to edit.
  if (draft.mode == Draft::Mode::Editing && (draft.position < 1 || draft.started.isEmpty()))
    return false;
  for (const QByteArray& digest : draft.becomes)
    if (digest.size() != kDigestSize)
      return false;
  return true;
}

// The reading is a fresh one, so drafts already parsed from the same file are not handed on with
// the problem.
DraftReading damaged(const QString& problem) {
  DraftReading reading;
  reading.outcome = DraftReading::Outcome::Damaged;
  reading.problem = problem;
  return reading;
}

DraftReading notOurs() {
  DraftReading reading;
  reading.outcome = DraftReading::Outcome::NotOurs;
  return reading;
}

// Casting an unknown byte straight to the enum would give a mode that is neither of the two.
std::optional<Draft::Mode> modeOf(quint8 value) {
  if (value == static_cast<quint8>(Draft::Mode::Adding))
    return Draft::Mode::Adding;
  if (value == static_cast<quint8>(Draft::Mode::Editing))
    return Draft::Mode::Editing;
  return std::nullopt;
}

// When a draft was kept, as drafts are written: in UTC. A time read in
// another form (a zone this system does not know, say) would not be
// written back as it was read; one that cannot be told is none.
QDateTime keptAt(const QDateTime& read) {
  const QDateTime utc = read.isValid() ? read.toUTC() : QDateTime();
  return utc.isValid() ? utc : QDateTime();
}

// Refuses what an int cannot hold instead of narrowing it: 2147483648 gives nullopt, not a
// negative position. Zero passes.
std::optional<int> positionOf(qint64 value) {
  if (value < 0 || value > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

QByteArray serializeDraft(const Draft& draft) {
  // Built apart from the file's bytes because the header in front of it states its length.
  QByteArray payload;
  {
    QDataStream out(&payload, QIODevice::WriteOnly);
    // The casts fix the widths on disk: one byte for the mode, eight for each position, four for
    // the count. A change of order or width here needs the same change in parseDraft, and a new
    // version number.
    versioned(out) << static_cast<quint8>(draft.mode) << static_cast<qint64>(draft.position) << draft.started
                   << draft.saved << draft.title << draft.text << draft.storing << static_cast<qint64>(draft.becomesAt)
                   << static_cast<quint32>(draft.becomes.size());
    // Written one by one, as they are read: QDataStream's own list reading
    // reserves whatever count it reads before reading a single element.
    for (const QByteArray& digest : draft.becomes)
      out << digest;
  }
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  versioned(out) << kMagic << kVersion << static_cast<quint32>(payload.size());
  // Raw, because << would put a length of its own before the bytes. A payload of 200 bytes thus
  // gives a file of 10 + 200 + 32 = 242, the exact sum parseDraft insists on.
  out.writeRawData(payload.constData(), static_cast<int>(payload.size()));
  const QByteArray digest = sha256(payload);
  out.writeRawData(digest.constData(), static_cast<int>(digest.size()));
  return bytes;
}

DraftReading parseDraft(QByteArrayView bytes) {
  if (bytes.size() > kMaxDraftFileSize)
    return damaged(QStringLiteral("it is far larger than a draft"));
  Reader reader(bytes);
  QDataStream& in = reader.in;
  quint32 magic = 0;
  in >> magic;
  if (in.status() != QDataStream::Ok || magic != kMagic)
    return damaged(bytes.size() < 4 ? QStringLiteral("it is cut short") : QStringLiteral("it is not a draft"));
  quint16 version = 0;
  quint32 size = 0;
  in >> version >> size;
  if (in.status() != QDataStream::Ok)
    return damaged(QStringLiteral("it is cut short"));
  // Decided before the length and digest are looked at, as a newer version may lay out the rest
  // differently. adoptFile leaves such a file in its place.
  if (version > kVersion)
    return notOurs();
  if (version != kVersion)
    return damaged(QStringLiteral("it is not a draft of this kind"));
  // Not negative, since the whole header has been read by now. For a file of 242 bytes it is 232,
  // so the stated size must be 200: 201 counts as cut short, 199 as holding more than a draft.
  const qsizetype rest = bytes.size() - kHeaderSize;
  if (static_cast<qsizetype>(size) + kDigestSize > rest)
    return damaged(QStringLiteral("it is cut short"));
  if (static_cast<qsizetype>(size) + kDigestSize < rest)
    return damaged(QStringLiteral("it holds more than a draft"));
  // The two checks above leave exactly size + kDigestSize bytes after the header, which keeps both
  // slices within the file.
  const QByteArrayView payload = bytes.sliced(kHeaderSize, size);
  if (sha256(payload) != bytes.sliced(kHeaderSize + size, kDigestSize))
    return damaged(QStringLiteral("its contents are damaged"));

  // A second reader over the payload alone, so that atEnd() below means the end of the fields and
  // not of the trailing digest.
  Reader fields(payload);
  QDataStream& read = fields.in;
  quint8 mode = 0;
  qint64 position = 0;
  qint64 becomesAt = 0;
  quint32 records = 0;
  Draft draft;
  read >> mode >> position >> draft.started >> draft.saved >> draft.title >> draft.text >> draft.storing >>
      becomesAt >> records;
  if (read.status() != QDataStream::Ok || records > kMostRecords)
    return damaged(QStringLiteral("its contents are damaged"));
  // A read that fails in here is caught after the loop: the stream keeps its failed status, and
  // the count is already bounded.
  for (quint32 i = 0; i < records; ++i) {
    QByteArray digest;
    read >> digest;
    draft.becomes.append(digest);
  }
  const std::optional<Draft::Mode> knownMode = modeOf(mode);
  const std::optional<int> knownPosition = positionOf(position);
  const std::optional<int> knownBecomesAt = positionOf(becomesAt);
  if (read.status() != QDataStream::Ok || !read.atEnd() || !knownMode || !knownPosition || !knownBecomesAt)
    return damaged(QStringLiteral("its contents are damaged"));
  draft.mode = *knownMode;
  draft.position = *knownPosition;
  // Zero is allowed: notesFileHolds then skips the likely place and searches the whole file.
  draft.becomesAt = *knownBecomesAt;
  draft.saved = keptAt(draft.saved);
  if (!plausible(draft))
    return damaged(QStringLiteral("its contents are damaged"));
  DraftReading reading;
  reading.outcome = DraftReading::Outcome::Read;
  reading.drafts.append(std::move(draft));
  return reading;
}

// This format carries neither a length nor a digest, so the stream's status is checked after each
// group of reads, and damage in the second slot fails the whole file.
DraftReading parseOldDrafts(QByteArrayView bytes, const QString& forFile) {
  if (bytes.size() > kMaxDraftFileSize)
    return damaged(QStringLiteral("it is far larger than a draft"));
  Reader reader(bytes);
  QDataStream& in = reader.in;
  quint32 magic = 0;
  quint16 version = 0;
  QString keptFor;
  in >> magic >> version;
  if (in.status() != QDataStream::Ok)
    return damaged(QStringLiteral("it is cut short"));
  if (magic != kMagic)
    return damaged(QStringLiteral("it is not a draft"));
  if (version != kOldVersion)
    return damaged(QStringLiteral("it is not a draft of this kind"));
  in >> keptFor;
  if (in.status() != QDataStream::Ok)
    return damaged(QStringLiteral("it is cut short"));
  // The file's name holds just part of a digest of the path, so the path written inside decides.
  if (keptFor != forFile)
    return notOurs();

  DraftReading reading;
  reading.outcome = DraftReading::Outcome::Read;
  // The typing in progress, then the dropped typing; each may be missing.
  for (int slot = 0; slot < 2; ++slot) {
    bool present = false;
    in >> present;
    if (in.status() != QDataStream::Ok)
      return damaged(QStringLiteral("it is cut short"));
    // A missing slot is its flag alone, with no fields after it to skip.
    if (!present)
      continue;
    quint8 mode = 0;
    // 32 bits in this format, against 64 in the newer one; another width would shift every field
    // after it.
    qint32 position = 0;
    // storing and becomes keep their defaults, so a draft from an old file is not taken for one
    // already stored.
    Draft draft;
    in >> mode >> position >> draft.started >> draft.saved >> draft.title >> draft.text;
    if (in.status() != QDataStream::Ok)
      return damaged(QStringLiteral("it is cut short"));
    // Earlier versions read any mode but editing as adding.
    draft.mode = mode == static_cast<quint8>(Draft::Mode::Editing) ? Draft::Mode::Editing : Draft::Mode::Adding;
    const std::optional<int> knownPosition = positionOf(position);
    if (!knownPosition)
      return damaged(QStringLiteral("its contents are damaged"));
    draft.position = *knownPosition;
    draft.saved = keptAt(draft.saved);
    if (!plausible(draft))
      return damaged(QStringLiteral("its contents are damaged"));
    reading.drafts.append(std::move(draft));
  }
  if (!in.atEnd())
    return damaged(QStringLiteral("it holds more than a draft"));
  // With both slots missing this is still Read, with an empty list. parseDraft differs: its Read
  // carries one draft, which adoptFile relies on.
  return reading;
}

// Reads kContentAndTitle bytes from the pointer whatever they hold, so the caller must have that
// many there.
QByteArray recordDigest(const char* contentAndTitle) {
  return sha256(QByteArrayView(contentAndTitle, kContentAndTitle));
}

namespace {

QByteArray digestOf(QStringView content, QStringView title) {
  // Laid out as in a record, content first and title straight after, because a single differing
  // byte would change the digest.
  QByteArray fields(kContentAndTitle, ' ');
  notesfile::encodeField(content, fields.data(), static_cast<qsizetype>(notesfile::layout::kContentSize));
  notesfile::encodeField(title, fields.data() + notesfile::layout::kContentSize,
                         static_cast<qsizetype>(notesfile::layout::kTitleSize));
  return recordDigest(fields.constData());
}

}  // namespace

QList<QByteArray> digestsAsNew(const QString& title, const QString& text) {
  QList<QByteArray> digests;
  const QList<QStringView> pieces = notesfile::splitPieces(text);
  // Pieces are numbered from 1 for their titles but indexed from 0. The digests keep the order of
  // the pieces, as notesFileHolds looks for them in consecutive records.
  for (qsizetype k = 1; k <= pieces.size(); ++k)
    digests.append(digestOf(pieces[k - 1], notesfile::pieceTitle(static_cast<int>(k), title)));
  return digests;
}

// The text is not split here, so a change gives one digest, under the title as typed.
QList<QByteArray> digestsAsChange(const QString& title, const QString& text) { return {digestOf(text, title)}; }

QString firstWords(const Draft& draft, int maxLength) {
  // simplified() also turns line breaks into single spaces: title "Milk" and text "two", "litres"
  // on two lines give "Milk: two litres".
  QString line = draft.title.simplified();
  const QString text = draft.text.simplified();
  if (!line.isEmpty() && !text.isEmpty())
    line += QStringLiteral(": ");
  line += text;
  if (line.size() <= maxLength)
    return line;
  // Cut at the last space that leaves room for the ellipsis, else mid-word.
  const qsizetype room = std::max(1, maxLength - 1);
  qsizetype cut = line.lastIndexOf(QLatin1Char(' '), room);
  // With maxLength 60, room is 59. A last space at 50 cuts there, but one at 10, or none (-1), is
  // below 29, and the line is cut at 59 so that the list still shows enough of it.
  if (cut < room / 2)
    cut = room;
  return line.left(cut).trimmed() + QChar(0x2026);
}
