/*
 * Reads a notes file block by block and reduces each note to hashes and a short label, so that two
 * files can be compared without holding their texts. readNotes() calls RecordReader::next() until
 * it gives 0 and takes each block's records in turn. The lists it fills grow together, so one
 * index finds the same note in all of them.
 */
#include "recordidentity.h"

#include "noterec.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace merge {

using namespace notesfile::layout;

namespace {

// As the notes file's own rewrites: about 1.2 MiB of whole records, page
// aligned, which keeps the reads few and the block in the processor's cache.
constexpr std::size_t kBlockRecords = 128;
constexpr std::size_t kPage = 4096;
// Rounded up to whole pages because std::aligned_alloc expects a size that is a multiple of the
// alignment.
constexpr std::size_t kBlockBytes = (kBlockRecords * kRecordSize + kPage - 1) / kPage * kPage;

}  // namespace

// Bytes before kCreatedOffset are left out, so records that differ only there have the same
// identity.
RecordId recordIdentity(const char* record) {
  // XXH3 hashes at memory speed; a merge hashes both files whole.
  return XXH3_64bits(record + kCreatedOffset, kRecordSize - kCreatedOffset);
}

// Covers only date and title, so a change to the text alone leaves the mark as it was.
NoteMark noteMark(const char* record) {
  return NoteMark{static_cast<quint32>(XXH3_64bits(record + kCreatedOffset, kCreatedSize)),
                  static_cast<quint32>(XXH3_64bits(record + kTitleOffset, kTitleSize))};
}

RecordReader::RecordReader(const notesfile::RecordFile& file)
    : m_file(file), m_block(static_cast<char*>(std::aligned_alloc(kPage, kBlockBytes))) {}

RecordReader::~RecordReader() { std::free(m_block); }

durable::Result<int> RecordReader::next() {
  if (!m_block)
    return m_file.error(durable::systemReason(ENOMEM));
  m_first += m_count;
  m_count = 0;
  if (m_ended)
    return 0;
  auto got = m_file.readAt(m_offset, m_block, static_cast<qint64>(kBlockRecords * kRecordSize));
  if (!got)
    return got.error();
  const qint64 bytes = got.value();
  m_offset += bytes;
  // A short read marks the end, so the next call returns 0 without reading.
  if (bytes < static_cast<qint64>(kBlockRecords * kRecordSize))
    m_ended = true;
  m_count = notesfile::recordCount(bytes);
  // Zeroes the rest of an incomplete last record, which would otherwise hold bytes of the block
  // before.
  std::memset(m_block + bytes, 0, static_cast<std::size_t>(m_count) * kRecordSize - static_cast<std::size_t>(bytes));
  return m_count;
}

durable::Result<FileNotes> readNotes(const notesfile::RecordFile& file) {
  FileNotes notes;
  notes.stamp = notesfile::FileStamp::of(file.info());
  const auto expected = static_cast<std::size_t>(notesfile::recordCount(file.sizeAtOpen()));
  notes.ids.reserve(expected);
  notes.marks.reserve(expected);
  notes.positions.reserve(expected);
  notes.labels.reserve(expected);
  RecordReader reader(file);
  for (;;) {
    auto got = reader.next();
    if (!got)
      return got.error();
    if (got.value() == 0)
      break;
    for (int i = 0; i < got.value(); ++i) {
      const char* record = reader.record(i);
      // Skipped records make indices and file positions differ, hence the separate list of
      // positions.
      if (notesfile::recordNum(record) <= 0)
        continue;
      notes.ids.push_back(recordIdentity(record));
      notes.marks.push_back(noteMark(record));
      notes.positions.push_back(reader.firstPosition() + i);
      auto& label = notes.labels.emplace_back();
      std::memcpy(label.data(), record + kCreatedOffset, kCreatedSize);
      std::memcpy(label.data() + kCreatedSize, record + kTitleOffset, kTitleSize);
    }
  }
  return notes;
}

durable::Result<FileNotes> readNotes(const QString& path, const QString& operation) {
  auto opened = notesfile::RecordFile::open(path, notesfile::RecordFile::Access::ReadExisting, operation);
  if (!opened)
    return opened.error();
  return readNotes(opened.value());
}

}  // namespace merge
