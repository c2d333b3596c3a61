#pragma once

#include "notesfile.h"
#include "recordfile.h"

#include <QString>

#include <array>
#include <vector>

namespace merge {

// What tells two records apart across copies of a notes file: a 64-bit hash
// of the record's bytes without its num (date, text and title), since a
// delete renumbers every note after it. Two notes typed alike on one day are
// one identity; the merge counts them (see IdentityKeys).
using RecordId = quint64;

RecordId recordIdentity(const char* record);

// Short hashes of a note's date and title. A note changed in place keeps its
// date (and mostly its title), which tells it from a note deleted and another
// added; the base keeps these beside the identities, since it holds no text.
struct NoteMark {
  quint32 date = 0;
  quint32 title = 0;
  bool operator==(const NoteMark&) const = default;
};

NoteMark noteMark(const char* record);

// The notes of a file as a merge sees them: each record whose num is above 0,
// in file order, as listnotes() lists them.
struct FileNotes {
  std::vector<RecordId> ids;
  std::vector<NoteMark> marks;
  std::vector<int> positions;  // the record position of each note
  // created and title of each, as listed, to name the notes a merge changes
  std::vector<std::array<char, notesfile::layout::kCreatedSize + notesfile::layout::kTitleSize>> labels;
  notesfile::FileStamp stamp;

  std::size_t size() const { return ids.size(); }
};

// Reads every record of an open file whole, from its start.
durable::Result<FileNotes> readNotes(const notesfile::RecordFile& file);
// Opens the file read-only (it must exist) and reads it.
durable::Result<FileNotes> readNotes(const QString& path, const QString& operation);

// Reads a file in blocks of whole records; a shorter last piece comes
// completed with zero bytes. Shared by everything here that streams a file.
class RecordReader {
 public:
  explicit RecordReader(const notesfile::RecordFile& file);
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;
  ~RecordReader();

  // The next block: its records and how many; 0 at the end.
  durable::Result<int> next();
  const char* record(int i) const { return m_block + static_cast<std::size_t>(i) * notesfile::layout::kRecordSize; }
  char* record(int i) { return m_block + static_cast<std::size_t>(i) * notesfile::layout::kRecordSize; }
  // The record position of the first record of the block.
  int firstPosition() const { return m_first; }

 private:
  const notesfile::RecordFile& m_file;
  char* m_block;
  qint64 m_offset = 0;
  int m_first = 1;
  int m_count = 0;
  bool m_ended = false;
};

}  // namespace merge
