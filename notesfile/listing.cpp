// Listing the notes of a file: of each record only num, created and title
// (52 of its 10052 bytes) are read, through a mapping that moves through the
// file in windows of 8 MiB, each mapped in place of the last.
//
// Why so, measured on 32767 notes (329 MB) against a scan of the same fields
// through one mapping of the whole file (jotterly-bench listing-mapping-*):
// - One mapping of the whole file ends up holding all of it: the system maps
//   whole runs of pages around each page read, and a record is only two and a
//   half pages, so the process's resident memory grew by the file's size
//   (315 MiB). With windows it grows by one window and the entries (7-9 MiB).
// - pread of the fields instead (one 52-byte read holds a title and the next
//   record's num and created) took 31 ms against the mapping's 2-3 ms with
//   the file cached as read from disk, and 1.1 s against 0.1 s with the file
//   on disk only (the system reads ahead little for small reads). So the
//   listing maps the file, and guards its reads against a file another
//   program shortens meanwhile, which would otherwise end the process with
//   SIGBUS (see faultguard.h).
// - Windows start at multiples of 8 MiB in the file and at 2 MiB boundaries
//   in memory, so that a file the system caches in 2 MiB pages is mapped a
//   2 MiB page at a time, as in one whole mapping. Windows of 4 MiB took 1.5
//   times the whole mapping there, 8 MiB 1.2-1.3 times and 16 MiB hardly less
//   for twice the memory; in the other two states windows are as fast.
// - MADV_SEQUENTIAL, MADV_WILLNEED and POSIX_FADV_WILLNEED on the windows all
//   made the listing slower: up to three times from disk, and WILLNEED three
//   times with the file cached, so no advice is given.

#include "faultguard.h"
#include "notesfile.h"
#include "recordfile.h"
#include "sysio.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace notesfile {

using namespace layout;

namespace {

const QString kListOperation = QStringLiteral("read the notes of");

constexpr qint64 kWindow = qint64(8) << 20;
constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
static_assert(kWindow % qint64(kHugePage) == 0);

// A window maps the records that start in it, the last of them whole.
constexpr std::size_t kWindowBytes = static_cast<std::size_t>(kWindow) + kRecordSize;

// A file that keeps shrinking under the listing: after this many faults the
// listing gives up rather than chase it.
constexpr int kMaxFaults = 64;

// The addresses the windows are mapped to, one window at a time, each in
// place of the last, so that the listing never holds more of the file.
class WindowPlace {
 public:
  WindowPlace() : m_base(static_cast<char*>(sysio::reserveAddresses(kReserved))) {}
  WindowPlace(const WindowPlace&) = delete;
  WindowPlace& operator=(const WindowPlace&) = delete;
  ~WindowPlace() {
    if (m_base)
      sysio::unmap(m_base, kReserved);
  }
  bool ok() const { return m_base != nullptr; }
  // Where every window is mapped: the first 2 MiB boundary of the range.
  char* start() const {
    const auto base = reinterpret_cast<std::uintptr_t>(m_base);
    return m_base + ((kHugePage - base % kHugePage) % kHugePage);
  }

 private:
  static constexpr std::size_t kReserved = kWindowBytes + kHugePage;
  char* m_base;
};

// One window's scan. It runs guarded (see faultguard.h): it holds nothing
// with a destructor and writes only to the room it was given.
struct WindowScan {
  const char* window;  // the mapped bytes, from file offset start
  qint64 start;
  qint64 size;         // the file's size as the listing knows it
  int first;           // the positions of the records to read
  int last;
  ListedNote* out;     // room for last - first + 1 notes
  int listed;          // how many the scan put there
};

void scanWindow(void* context) {
  WindowScan& scan = *static_cast<WindowScan*>(context);
  int listed = 0;
  for (int position = scan.first; position <= scan.last; ++position) {
    const qint64 offset = recordOffset(position);
    const char* record = scan.window + (offset - scan.start);
    char completed[kRecordSize];  // a shorter last piece, completed with zero bytes
    if (offset + static_cast<qint64>(kRecordSize) > scan.size) {
      std::memset(completed, 0, sizeof completed);
      std::memcpy(completed, record, static_cast<std::size_t>(scan.size - offset));
      record = completed;
    }
    if (recordNum(record) <= 0)
      continue;
    scan.out[listed++] = ListedNote{position, listedKey(record)};
  }
  scan.listed = listed;
}

}  // namespace

Result<NoteListing> listnotes(const QString& path) {
  auto opened = RecordFile::open(path, RecordFile::Access::Read, kListOperation);
  if (!opened)
    return opened.error();
  RecordFile& file = opened.value();
  qint64 size = file.sizeAtOpen();
  NoteListing list;
  list.stamp = FileStamp::of(file.info());
  if (size == 0)
    return list;

  if (!faultguard::install())
    return file.systemError();
  const WindowPlace place;
  if (!place.ok())
    return file.systemError();

  std::vector<ListedNote>& notes = list.notes;
  notes.reserve(static_cast<std::size_t>(recordCount(size)));
  int faults = 0;
  for (int next = 1; next <= recordCount(size);) {
    const qint64 start = recordOffset(next) / kWindow * kWindow;
    const int last = static_cast<int>(std::min<qint64>(recordCount(size), (start + kWindow - 1) / qint64(kRecordSize) + 1));
    const qint64 end = std::min(size, recordOffset(last) + qint64(kRecordSize));
    const auto length = static_cast<std::size_t>(end - start);
    const char* window = static_cast<const char*>(
        sysio::mapReadOnlyAt(place.start(), length, file.descriptor(), static_cast<off_t>(start)));
    if (!window)
      return file.systemError();

    const std::size_t mark = notes.size();
    notes.resize(mark + static_cast<std::size_t>(last - next + 1));
    WindowScan scan{window, start, size, next, last, notes.data() + mark, 0};
    const void* fault = faultguard::run(window, length, scanWindow, &scan);
    if (!fault) {
      notes.resize(mark + static_cast<std::size_t>(scan.listed));
      next = last + 1;
      continue;
    }

    // A read of the window failed: the file has been shortened since it was
    // opened, or the system could not read that page. The window is read
    // again from its start, as far as the file now goes.
    notes.resize(mark);
    const qint64 at = start + (static_cast<const char*>(fault) - window);
    struct ::stat now {};
    if (sysio::fstat(file.descriptor(), &now) != 0)
      return file.systemError();
    if (++faults > kMaxFaults)
      return file.error(QStringLiteral("another program kept shortening the file while it was read"));
    if (static_cast<qint64>(now.st_size) > at) {
      // The file still has that byte: reading it tells why it could not be
      // read, or it can be now (the file has grown back) and the window is
      // read again.
      char byte = 0;
      if (sysio::pread(file.descriptor(), &byte, 1, static_cast<off_t>(at)) < 0)
        return file.systemError();
      continue;
    }
    // The stamp stays that of the file as it was opened: whoever compares it
    // with the file sees that it changed, and lists it again.
    size = static_cast<qint64>(now.st_size);
    // What was listed of records the file still holds whole stays; a record
    // now cut short is read again, completed with zero bytes.
    const int whole = static_cast<int>(size / qint64(kRecordSize));
    while (!notes.empty() && notes.back().position > whole)
      notes.pop_back();
    next = std::min(next, whole + 1);
  }
  if (Status closed = file.close(); !closed.ok())
    return closed.error();
  return list;
}

}  // namespace notesfile
