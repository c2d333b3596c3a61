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
// - Only the file's data is mapped, never its holes (SEEK_DATA, SEEK_HOLE):
//   a record wholly in a hole is zero bytes and holds no note. So a huge
//   sparse file lists at the speed of its data, and a sparse file on tmpfs
//   gets no memory for its holes, which a read through a mapping of tmpfs
//   would allocate (and keep, as part of the file, after the program ends).
//   A record only partly in the data (at most the first and the last of a
//   window) has its fields read with pread, which reads holes as zeros
//   without allocating.

#include "datarun.h"
#include "faultguard.h"
#include "listinto.h"
#include "notesfile.h"
#include "recordfile.h"
#include "sysio.h"

#include <QLocale>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

namespace notesfile {

using namespace layout;

namespace {

const QString kListOperation = QStringLiteral("read the notes of");

constexpr qint64 kWindow = qint64(8) << 20;
constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
constexpr qint64 kPage = 4096;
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
  const char* mapped;  // the mapped bytes [from, to) of the file
  qint64 from;
  qint64 to;
  int first;           // the positions of the records to read
  int last;
  ListedNote* out;     // room for last - first + 1 notes
  int listed;          // how many the scan put there
  int partial[2];      // records only partly mapped, read apart; 0 for none
};

void scanWindow(void* context) {
  WindowScan& scan = *static_cast<WindowScan*>(context);
  int listed = 0;
  int partial = 0;
  for (int position = scan.first; position <= scan.last; ++position) {
    const qint64 offset = recordOffset(position);
    if (offset < scan.from || offset + static_cast<qint64>(kRecordSize) > scan.to) {
      scan.partial[partial++] = position;
      continue;
    }
    const char* record = scan.mapped + (offset - scan.from);
    if (!holdsNote(record, position))
      continue;
    scan.out[listed++] = ListedNote{position, listedKey(record)};
  }
  scan.listed = listed;
}

// The listed fields of a record read with pread, what the file does not hold
// as zero bytes; false with errno set on failure.
bool readFields(int fd, int position, char* record) {
  const qint64 offset = recordOffset(position);
  for (const auto& [at, size] : {std::pair{kNumOffset, kNumSize + kCreatedSize}, std::pair{kTitleOffset, kTitleSize}}) {
    std::memset(record + at, 0, size);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got = sysio::pread(fd, record + at + done, size - done, static_cast<off_t>(offset) + at + done);
      if (got < 0)
        return false;
      if (got == 0)
        break;
      done += static_cast<std::size_t>(got);
    }
  }
  return true;
}

QString tooBig(qint64 size) {
  return QStringLiteral("it is %1 (%2 bytes), more than the %3 records of %4 bytes a notes file can have")
      .arg(QLocale::system().formattedDataSize(size, 1, QLocale::DataSizeIecFormat))
      .arg(size)
      .arg(INT_MAX)
      .arg(kRecordSize);
}

}  // namespace

Status listInto(RecordFile& file, std::vector<ListedNote>& notes) {
  qint64 size = file.sizeAtOpen();
  if (size == 0)
    return {};
  if (recordCount(size) > INT_MAX)
    return file.error(tooBig(size));

  if (!faultguard::install())
    return file.systemError();
  const WindowPlace place;
  if (!place.ok())
    return file.systemError();

  try {
    // Room for as many notes as the file's data can hold, not its length:
    // a sparse file's holes hold none.
    const qint64 allocated = static_cast<qint64>(file.info().st_blocks) * 512;
    notes.reserve(static_cast<std::size_t>(std::min(recordCount(size), recordCount(allocated) + 1)));
    int faults = 0;
    std::optional<DataRun> data;  // the run of data the listing is in
    for (int next = 1; next <= recordCount(size);) {
      if (!data || recordOffset(next) >= data->end) {
        data = dataFrom(file.descriptor(), recordOffset(next), size);
        if (!data)
          return file.systemError();
        if (data->start >= data->end)
          break;  // holes to the end
      }
      const int count = static_cast<int>(recordCount(size));
      const int from = std::max(next, static_cast<int>(data->start / qint64(kRecordSize)) + 1);
      const qint64 start = recordOffset(from) / kWindow * kWindow;
      const int lastInWindow =
          static_cast<int>(std::min<qint64>(count, (start + kWindow - 1) / qint64(kRecordSize) + 1));
      const int last = std::min(lastInWindow, static_cast<int>((data->end - 1) / qint64(kRecordSize)) + 1);
      const qint64 mapFrom = std::max(start, data->start / kPage * kPage);
      const qint64 mapTo = std::min(data->end, recordOffset(last) + qint64(kRecordSize));
      const auto length = static_cast<std::size_t>(mapTo - mapFrom);
      const char* mapped = static_cast<const char*>(sysio::mapReadOnlyAt(
          place.start() + (mapFrom - start), length, file.descriptor(), static_cast<off_t>(mapFrom)));
      if (!mapped)
        return file.systemError();

      const std::size_t mark = notes.size();
      notes.resize(mark + static_cast<std::size_t>(last - from + 1));
      WindowScan scan{mapped, mapFrom, mapTo, from, last, notes.data() + mark, 0, {0, 0}};
      const void* fault = faultguard::run(mapped, length, scanWindow, &scan);
      if (!fault) {
        notes.resize(mark + static_cast<std::size_t>(scan.listed));
        // The records only partly in this window's data, in order with the rest.
        for (const int position : scan.partial) {
          if (position == 0)
            continue;
          char record[kRecordSize];
          if (!readFields(file.descriptor(), position, record))
            return file.systemError();
          if (!holdsNote(record, position))
            continue;
          const ListedNote note{position, listedKey(record)};
          const auto at = std::upper_bound(notes.begin() + static_cast<std::ptrdiff_t>(mark), notes.end(), note,
                                           [](const ListedNote& a, const ListedNote& b) { return a.position < b.position; });
          notes.insert(at, note);
        }
        next = last + 1;
        continue;
      }

      // A read of the window failed: the file has been shortened since it was
      // opened, or the system could not read that page. The window is read
      // again from its start, as far as the file now goes.
      notes.resize(mark);
      data.reset();
      const qint64 at = mapFrom + (static_cast<const char*>(fault) - mapped);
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
      size = std::min(size, static_cast<qint64>(now.st_size));
      // What was listed of records the file still holds whole stays; a record
      // now cut short is read again, completed with zero bytes.
      const int whole = static_cast<int>(size / qint64(kRecordSize));
      while (!notes.empty() && notes.back().position > whole)
        notes.pop_back();
      next = std::min(next, whole + 1);
    }
  } catch (const std::bad_alloc&) {
    notes = {};
    return file.error(QStringLiteral("there is not enough memory to list the notes of a file of %1 records")
                          .arg(recordCount(size)));
  }
  return {};
}

Result<NoteListing> listnotes(const QString& path, Wait wait) {
  auto opened = RecordFile::openForReading(path, kListOperation, wait);
  if (!opened)
    return opened.error();
  RecordFile& file = opened.value();
  NoteListing list;
  list.stamp = FileStamp::of(file.info());
  if (Status listed = listInto(file, list.notes); !listed.ok())
    return listed.error();
  if (Status closed = file.close(); !closed.ok())
    return closed.error();
  return list;
}

}  // namespace notesfile
