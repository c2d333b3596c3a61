// Listing and reading records against a reading of the layout of its own:
// the input is written as a notes file, and listnotes, readrecord and
// readnote must give what the few lines of `Layout` read of its records
// directly.

#include "notesfile.h"
#include "scratchfile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Record p (from 1) is the 10052 bytes from (p - 1) * 10052, a shorter last
// piece completed with zero bytes; num is its first two bytes, low byte
// first, signed; created is the 10 bytes from 2 and title the 40 from 10012.
// The listing holds the records whose num is above 0, in file order.
struct Layout {
  static constexpr qsizetype kRecord = 10052;
  const QByteArray& file;

  qsizetype records() const { return (file.size() + kRecord - 1) / kRecord; }
  QByteArray record(qsizetype position) const {
    QByteArray bytes = file.mid((position - 1) * kRecord, kRecord);
    return bytes + QByteArray(kRecord - bytes.size(), '\0');
  }
  static int num(const QByteArray& record) {
    return static_cast<qint16>(static_cast<quint8>(record[0]) | (static_cast<quint8>(record[1]) << 8));
  }
  static QByteArray listedKey(const QByteArray& record) { return record.left(12) + record.mid(10012, 40); }
};

QString g_path;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "listing differs from the layout: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_path = fuzzsupport::scratchFile(QStringLiteral("notes.jtf"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  {
    QFile file(g_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
      fail("the notes file could not be written");
  }
  const Layout layout{bytes};

  auto listed = notesfile::listnotes(g_path);
  if (!listed)
    fail("listnotes failed: " + listed.error().message().toStdString());
  const std::vector<notesfile::ListedNote>& notes = listed.value().notes;
  if (listed.value().stamp.size != bytes.size())
    fail("the listing's size is " + std::to_string(listed.value().stamp.size));
  std::size_t next = 0;
  for (qsizetype position = 1; position <= layout.records(); ++position) {
    const QByteArray record = layout.record(position);
    const std::string at = "record " + std::to_string(position);
    if (Layout::num(record) > 0) {
      if (next >= notes.size())
        fail(at + " is not listed");
      const notesfile::ListedNote& note = notes[next++];
      if (note.position != position)
        fail(at + " is listed at " + std::to_string(note.position));
      if (note.keyBytes() != Layout::listedKey(record))
        fail(at + ": listed fields differ");
      if (note.num() != Layout::num(record) || note.entryText().size() != 50)
        fail(at + ": num or entry text differ");
    }
    auto read = notesfile::readrecord(g_path, static_cast<int>(position));
    if (!read)
      fail(at + " could not be read: " + read.error().message().toStdString());
    if (read.value() != record)
      fail(at + " reads other bytes");
    auto note = notesfile::readnote(g_path, static_cast<int>(position));
    if (!note || note.value().num != Layout::num(record) || note.value().title.size() != 40 ||
        note.value().created.size() != 10 || note.value().content.size() != 10000)
      fail(at + ": readnote differs");
  }
  if (next != notes.size())
    fail(std::to_string(notes.size() - next) + " notes listed beyond the file's records");
  for (const qsizetype outside : {qsizetype(0), qsizetype(-1), layout.records() + 1}) {
    if (notesfile::readrecord(g_path, static_cast<int>(outside)))
      fail("record " + std::to_string(outside) + " outside the file was read");
  }
  return 0;
}
