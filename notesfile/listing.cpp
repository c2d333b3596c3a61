#include "notesfile.h"

#include "recordfile.h"
#include "sysio.h"

#include <cstring>

namespace notesfile {

using namespace layout;

namespace {

const QString kListOperation = QStringLiteral("read the notes of");

// A read-only view of a whole file, mapped so that a listing reads only the
// few bytes of each record it needs.
class MappedFile {
 public:
  MappedFile(const char* data, qint64 size) : m_data(data), m_size(size) {}
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (m_data)
      sysio::unmap(const_cast<char*>(m_data), static_cast<size_t>(m_size));
  }
  const char* data() const { return m_data; }

 private:
  const char* m_data;
  qint64 m_size;
};

}  // namespace

Result<NoteListing> listnotes(const QString& path) {
  auto opened = RecordFile::open(path, RecordFile::Access::Read, kListOperation);
  if (!opened)
    return opened.error();
  RecordFile& file = opened.value();
  const qint64 size = file.sizeAtOpen();
  NoteListing list;
  list.stamp = FileStamp::of(file.info());
  if (size == 0)
    return list;

  const char* mapped = static_cast<const char*>(
      sysio::mapReadOnly(file.descriptor(), static_cast<size_t>(size)));
  if (!mapped)
    return file.systemError();
  const MappedFile view(mapped, size);

  const int records = recordCount(size);
  list.notes.reserve(static_cast<std::size_t>(records));
  char last[kRecordSize];  // the shorter last piece, completed with zero bytes
  for (int position = 1; position <= records; ++position) {
    const qint64 offset = recordOffset(position);
    const char* record = view.data() + offset;
    if (offset + static_cast<qint64>(kRecordSize) > size) {
      std::memset(last, 0, sizeof last);
      std::memcpy(last, record, static_cast<size_t>(size - offset));
      record = last;
    }
    if (recordNum(record) <= 0)
      continue;
    list.notes.push_back(ListedNote{position, listedKey(record)});
  }
  if (Status closed = file.close(); !closed.ok())
    return closed.error();
  return list;
}

}  // namespace notesfile
