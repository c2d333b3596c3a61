// Reading back an entry of the kept notes, whose second record carries
// lines of text a crash may have cut or another program changed. The input
// is a length (two bytes, low first), that many of the kept record's first
// bytes, then the lines; the sum line is added here (so that the lines are
// read at all), and "@@" in them stands for the kept record's digest (so
// that the fields after it are).
// An entry read back as a note is one whose every field is as it reads: it
// is written again the same, reads back the same note, and tells a record
// by its digest only.

#include "digest.h"
#include "keptnote.h"
#include "recordlayout.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using history::KeptNote;
using notesfile::layout::kContentOffset;
using notesfile::layout::kContentSize;
using notesfile::layout::kRecordSize;

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "kept entry: %s\n", what);
  std::abort();
}

bool same(const KeptNote& a, const KeptNote& b) {
  return a.how == b.how && a.when == b.when && a.position == b.position && a.record == b.record && a.left == b.left &&
         a.replacedBy == b.replacedBy && a.id() == b.id();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2)
    return 0;
  const QByteArray input(reinterpret_cast<const char*>(data) + 2, static_cast<qsizetype>(size - 2));
  const qsizetype length = std::min<qsizetype>({data[0] | (data[1] << 8), kRecordSize, input.size()});
  QByteArray entry(KeptNote::kEntrySize, ' ');
  std::memcpy(entry.data(), input.constData(), static_cast<std::size_t>(length));
  const QByteArray kept = entry.left(kRecordSize);
  QByteArray lines = input.mid(length);
  lines.replace("@@", history::digest(kept).toHex());
  const QByteArray text = lines + "sum: " + history::digest(lines).toHex() + '\n';
  char* described = entry.data() + kRecordSize;
  described[0] = '\xff';  // num -1: the entry's second record holds no note
  described[1] = '\xff';
  std::memcpy(described + kContentOffset, text.constData(),
              static_cast<std::size_t>(std::min<qsizetype>(text.size(), kContentSize)));

  const std::optional<KeptNote> note = KeptNote::fromEntry(entry.constData());
  if (!note)
    return 0;
  if (note->record != kept)
    fail("the note read is not the kept record");
  if (note->position < 1 || !note->when.isValid())
    fail("a note read with no place or time");
  const QByteArray again = note->entry();
  if (again.size() != KeptNote::kEntrySize)
    fail("written again at another size");
  const std::optional<KeptNote> reread = KeptNote::fromEntry(again.constData());
  if (!reread)
    fail("written again, it does not read back");
  if (!same(*note, *reread))
    fail("written again, it reads back as another note");
  if (note->left.kind == history::LeftBehind::Kind::Record && note->left.heldBy(kept) !=
                                                                   (note->left.bytes == history::digest(kept)))
    fail("what the change left is told otherwise than by its digest");
  return 0;
}
