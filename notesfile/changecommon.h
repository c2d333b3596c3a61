#pragma once

// What the changes of a notes file share: the texts of their operations,
// the refusals, and the check of the record a change is about.

#include "notesfile.h"
#include "recordfile.h"

#include <QString>

#include <cstdlib>

namespace notesfile {

// Rewrites, moves and copies stream the file through a page-aligned buffer
// of this many whole records (about 1.2 MiB): large enough to keep the system
// calls few, small enough to stay in the processor's cache while it is copied
// through (a buffer of 10 MiB made a rewrite a third slower), and aligned,
// since the kernel copies to and from an unaligned buffer much more slowly.
class Block {
 public:
  static constexpr qint64 kRecords = 128;

  Block() : m_data(static_cast<char*>(std::aligned_alloc(kPage, (kSize + kPage - 1) / kPage * kPage))) {}
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { std::free(m_data); }
  char* data() const { return m_data; }
  std::size_t size() const { return kSize; }

 private:
  static constexpr std::size_t kPage = 4096;
  static constexpr std::size_t kSize = kRecords * layout::kRecordSize;
  char* m_data;
};

extern const QString kReplaceOperation;
extern const QString kDeleteOperation;

Error noNoteAt(const QString& operation, const QString& path, qint64 position);

// A note that is not there: with an expectation, the listing the change came
// from is out of date.
Error missingNote(const QString& operation, const QString& path, const RecordCheck& check);

// Whether the record at check.position holds a note, and what check expects
// of it: all its bytes, or the listed fields only.
Status checkTarget(const char* record, const QString& operation, const QString& path, const RecordCheck& check);

// Reads the record at check.position of a file open under its lock, a
// shorter last piece completed with zero bytes, and checks it.
Status readChecked(RecordFile& file, const RecordCheck& check, char* record);

// Opens the notes file for a change of the note check names, under its
// exclusive lock, and checks that note first: a change refused costs one
// read, and no scratch file or journal is made for it.
Result<RecordFile> openForChangeOf(const QString& path, const QString& operation, const RecordCheck& check);

}  // namespace notesfile
