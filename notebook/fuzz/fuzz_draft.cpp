// The draft reader, given any bytes three ways: as a draft file; as the
// fields of one, wrapped in a header and digest that are right (which the
// bytes alone would almost never have); and as the rest of an earlier
// version's file kept for this notes file. Never a crash; a damaged file
// always says why; and every draft read is written back to the same draft,
// whose file reads again, while any cut of that file reads as damaged.

#include "draft.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr quint32 kMagic = 0x4A54'4446;
const QString kNotesFile = QStringLiteral("/home/ann/notes.jtf");

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "draft reader: %s\n", what.c_str());
  std::abort();
}

QDataStream& versioned(QDataStream& stream) {
  stream.setVersion(QDataStream::Qt_6_4);
  return stream;
}

// A draft file whose header and digest fit the payload, as serializeDraft
// makes them.
QByteArray wrapped(const QByteArray& payload) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  versioned(out) << kMagic << quint16(2) << quint32(payload.size());
  out.writeRawData(payload.constData(), int(payload.size()));
  const QByteArray digest = QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
  out.writeRawData(digest.constData(), int(digest.size()));
  return bytes;
}

// An earlier version's file for kNotesFile, the rest of it the bytes given.
QByteArray oldFile(const QByteArray& rest) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  versioned(out) << kMagic << quint16(1) << kNotesFile;
  out.writeRawData(rest.constData(), int(rest.size()));
  return bytes;
}

bool sameDraft(const Draft& a, const Draft& b) {
  Draft left = a;
  Draft right = b;
  // An invalid time reads back as invalid, not necessarily as the same bits.
  if (!left.saved.isValid() && !right.saved.isValid())
    left.saved = right.saved = QDateTime();
  return left == right;
}

void checkReading(const DraftReading& reading, qsizetype most, const char* as) {
  switch (reading.outcome) {
    case DraftReading::Outcome::Damaged:
      if (reading.problem.isEmpty() || !reading.drafts.isEmpty())
        fail(std::string(as) + ": damaged without a reason, or with drafts");
      return;
    case DraftReading::Outcome::NotOurs:
      if (!reading.drafts.isEmpty())
        fail(std::string(as) + ": not ours, yet with drafts");
      return;
    case DraftReading::Outcome::Read:
      break;
  }
  if (reading.drafts.size() > most)
    fail(std::string(as) + ": " + std::to_string(reading.drafts.size()) + " drafts read");
  for (const Draft& draft : reading.drafts) {
    const QByteArray file = serializeDraft(draft);
    const DraftReading again = parseDraft(file);
    if (again.outcome != DraftReading::Outcome::Read || again.drafts.size() != 1 ||
        !sameDraft(again.drafts.first(), draft))
      fail(std::string(as) + ": a draft read does not read back as written");
    // Cut anywhere, the file is no draft.
    for (const qsizetype cut : {qsizetype(0), file.size() / 2, file.size() - 1})
      if (parseDraft(QByteArrayView(file).first(cut)).outcome != DraftReading::Outcome::Damaged)
        fail(std::string(as) + ": a draft file cut at " + std::to_string(cut) + " is not damaged");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  checkReading(parseDraft(bytes), 1, "a draft file");
  checkReading(parseDraft(wrapped(bytes)), 1, "a draft's fields");
  checkReading(parseOldDrafts(oldFile(bytes), kNotesFile), 2, "an earlier version's file");
  return 0;
}
