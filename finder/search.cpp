#include "search.h"

#include "faultguard.h"
#include "notesreader.h"
#include "recordlayout.h"
#include "recordmatch.h"
#include "windowplace.h"
#include "wordscan.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace finder {
namespace {

using namespace notesfile::layout;

// kBlockRecords is chosen so that a block stays in the processor's
// second-level cache (512 KiB on the development machine) between the copy
// from the page cache and the sieve that follows it.
constexpr int kMaxAutomaticThreads = 4;
// A thread is worth starting for at least this many blocks.
constexpr std::size_t kBlocksPerThread = 8;
// Within a record on its own, a gap this small between its content's end
// and its title is read through (see plan()).
constexpr std::size_t kAloneReadThrough = 5000;
constexpr quint16 kUnknownEnd = RecordMatcher::kUnknownEnd;

// Candidates are read through a mapping of the file in windows of this
// size, each thread mapping one at a time.
constexpr qint64 kWindow = qint64(8) << 20;
// A thread is worth starting for at least this many windows.
constexpr std::size_t kWindowsPerThread = 2;

struct Record {
  int position = 0;
  quint16 contentEnd = kUnknownEnd;
};

qint64 offsetOf(int position) { return static_cast<qint64>(position - 1) * static_cast<qint64>(kRecordSize); }

std::vector<Record> wholeFile(int records) {
  std::vector<Record> all(static_cast<std::size_t>(records));
  for (int i = 0; i < records; ++i)
    all[static_cast<std::size_t>(i)].position = i + 1;
  return all;
}

// The candidates the file can hold, in file order, and for each word of the
// matcher the place before which it cannot start (none where the
// candidates do not say where their words were).
void takeCandidates(const Matches& candidates, int records, const RecordMatcher& matcher, std::vector<Record>& chosen,
                    std::vector<Place>& from) {
  const bool ends = candidates.contentEnds.size() == candidates.positions.size();
  const qsizetype earlierWords = candidates.words.size();
  const bool places = earlierWords > 0 && candidates.firsts.size() == candidates.positions.size() * earlierWords;
  const PlaceBounds bounds(candidates.words, matcher);
  chosen.reserve(static_cast<std::size_t>(candidates.positions.size()));
  if (places)
    from.reserve(static_cast<std::size_t>(candidates.positions.size()) * matcher.size());
  int previous = 0;
  for (qsizetype i = 0; i < candidates.positions.size(); ++i) {
    const int position = candidates.positions[i];
    if (position <= previous || position > records)
      continue;
    const quint16 end = ends ? candidates.contentEnds[i] : kUnknownEnd;
    chosen.push_back({position, end <= kContentSize ? end : kUnknownEnd});
    if (places) {
      from.resize(from.size() + matcher.size());
      bounds.bound(candidates.firsts.constData() + i * earlierWords, from.data() + from.size() - matcher.size());
    }
    previous = position;
  }
}

// A part of the file to read: the records of a block lie in the buffer one
// after the other, each at its own record offsets, whether or not they
// follow one another in the file.
struct Piece {
  qint64 file = 0;
  std::size_t buffer = 0;
  std::size_t size = 0;
};

// What of a block's records is read, in as few calls as pays. A read call
// costs about as much as copying 10 KB that follow one another in the file
// (the processor fetches them ahead), or 5 KB of a record on its own, so
// records next to one another are read whole, one call for all of them, and
// only a record on its own whose content's end is known is read as its head
// up to that end and its title.
void plan(const Record* records, std::size_t count, std::vector<Piece>& pieces) {
  pieces.clear();
  const auto follows = [records, count](std::size_t a, std::size_t b) {
    return a < count && b < count && records[a].position + 1 == records[b].position;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const qint64 start = offsetOf(records[i].position);
    const std::size_t slot = i * kRecordSize;
    const auto add = [&](std::size_t from, std::size_t to) {
      const Piece piece{start + static_cast<qint64>(from), slot + from, to - from};
      if (!pieces.empty()) {
        Piece& last = pieces.back();
        if (last.file + static_cast<qint64>(last.size) == piece.file && last.buffer + last.size == piece.buffer) {
          last.size += piece.size;
          return;
        }
      }
      pieces.push_back(piece);
    };
    const quint16 end = records[i].contentEnd;
    const bool alone = !follows(i - 1, i) && !follows(i, i + 1);
    if (alone && end != kUnknownEnd && kContentOffset + end + kAloneReadThrough < kTitleOffset) {
      add(0, kContentOffset + end);
      add(kTitleOffset, kRecordSize);
    } else {
      add(0, kRecordSize);
    }
  }
}

int threadCount(const SearchOptions& options, std::size_t useful) {
  int wanted = options.threads;
  if (wanted <= 0)
    wanted = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxAutomaticThreads);
  return std::min(wanted, static_cast<int>(std::max<std::size_t>(1, useful)));
}

// The candidates whose records start in one window of the file.
struct Window {
  qint64 start = 0;
  std::size_t first = 0;  // into the records
  std::size_t count = 0;
};

std::vector<Window> windowsOf(const std::vector<Record>& records) {
  std::vector<Window> windows;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const qint64 start = offsetOf(records[i].position) / kWindow * kWindow;
    if (windows.empty() || windows.back().start != start)
      windows.push_back({start, i, 0});
    ++windows.back().count;
  }
  return windows;
}

// One window's records read through its mapping. It runs guarded (see
// faultguard.h): it holds nothing with a destructor and writes only each
// record's own entries.
struct WindowScan {
  const char* window;  // the mapped bytes, from file offset start
  qint64 start;
  const Record* records;
  std::size_t count;
  const RecordMatcher* matcher;
  const Place* from;  // matcher->size() for each record, or nullptr
  quint16* ends;
  Place* firsts;
};

void scanWindow(void* context) {
  const WindowScan& scan = *static_cast<const WindowScan*>(context);
  const std::size_t words = scan.matcher->size();
  for (std::size_t i = 0; i < scan.count; ++i) {
    const Record& record = scan.records[i];
    const char* bytes = scan.window + (offsetOf(record.position) - scan.start);
    const auto end = scan.matcher->match(bytes, record.position, record.contentEnd, scan.from ? scan.from + i * words : nullptr,
                                         scan.firsts + i * words);
    scan.ends[i] = end ? *end : kUnknownEnd;
  }
}

// What the threads of one search share.
class Sifting {
 public:
  Sifting(const NotesReader& reader, std::vector<Record> records, std::vector<Place> from, RecordMatcher matcher,
          const StopRequested& stop)
      : m_reader(reader), m_records(std::move(records)), m_from(std::move(from)), m_matcher(std::move(matcher)),
        m_stop(stop), m_ends(m_records.size(), kUnknownEnd), m_firsts(m_records.size() * m_matcher.size()) {}

  std::size_t blocks() const { return (m_records.size() + kBlockRecords - 1) / kBlockRecords; }

  // Every record read with pread, a block at a time: the first search of a
  // file reads nearly all of it, and copying is then faster than mapping.
  void read() {
    const RecordBuffer buffer(kBlockRecords);
    if (!buffer.data()) {
      fail(m_reader.error(durable::systemReason(ENOMEM)));
      return;
    }
    std::vector<Piece> pieces;
    for (;;) {
      const std::size_t block = m_next.fetch_add(1, std::memory_order_relaxed);
      if (block >= blocks() || !goOn())
        return;
      const std::size_t first = block * kBlockRecords;
      const std::size_t count = std::min<std::size_t>(kBlockRecords, m_records.size() - first);
      plan(m_records.data() + first, count, pieces);
      for (const Piece& piece : pieces) {
        const durable::Status read = m_reader.readAt(piece.file, buffer.data() + piece.buffer, piece.size);
        if (!read.ok()) {
          fail(read.error());
          return;
        }
      }
      for (std::size_t i = 0; i < count; ++i)
        check(first + i, buffer.data() + i * kRecordSize);
    }
  }

  // The candidates of a narrowing search read through a mapping, a window
  // at a time: only the bytes looked at are touched.
  void map(const std::vector<Window>& windows) {
    WindowPlace place(static_cast<std::size_t>(kWindow) + kRecordSize);
    const RecordBuffer single(1);
    if (!place.ok() || !single.data()) {
      fail(m_reader.error(durable::systemReason(place.ok() ? ENOMEM : errno)));
      return;
    }
    const qint64 size = m_reader.size();
    for (;;) {
      const std::size_t next = m_next.fetch_add(1, std::memory_order_relaxed);
      if (next >= windows.size() || !goOn())
        return;
      const Window& window = windows[next];
      // A shorter last piece has no whole record to map; it is read.
      std::size_t mapped = window.count;
      while (mapped > 0 && offsetOf(m_records[window.first + mapped - 1].position) + qint64(kRecordSize) > size)
        --mapped;
      bool faulted = false;
      if (mapped > 0) {
        const qint64 end = offsetOf(m_records[window.first + mapped - 1].position) + qint64(kRecordSize);
        const auto length = static_cast<std::size_t>(end - window.start);
        const char* bytes = place.map(m_reader.descriptor(), window.start, length);
        if (!bytes) {
          fail(m_reader.error(durable::systemReason(errno)));
          return;
        }
        const std::size_t words = m_matcher.size();
        WindowScan scan{bytes,
                        window.start,
                        m_records.data() + window.first,
                        mapped,
                        &m_matcher,
                        m_from.empty() ? nullptr : m_from.data() + window.first * words,
                        m_ends.data() + window.first,
                        m_firsts.data() + window.first * words};
        // A fault means the file was shortened since it was opened, or a
        // page of it could not be read: the window is read instead, which
        // tells the one from the other.
        faulted = notesfile::faultguard::run(bytes, length, scanWindow, &scan) != nullptr;
      }
      for (std::size_t i = faulted ? 0 : mapped; i < window.count; ++i) {
        const std::size_t index = window.first + i;
        const durable::Status read = m_reader.readAt(offsetOf(m_records[index].position), single.data(), kRecordSize);
        if (!read.ok()) {
          fail(read.error());
          return;
        }
        check(index, single.data());
      }
    }
  }

  durable::Result<Found> outcome() const {
    if (m_error)
      return *m_error;
    Found found;
    if (m_abandoned.load()) {
      found.abandoned = true;
      return found;
    }
    const std::size_t words = m_matcher.size();
    for (std::size_t k = 0; k < words; ++k)
      found.matches.words.append(m_matcher.word(k).word());
    for (std::size_t i = 0; i < m_records.size(); ++i) {
      if (m_ends[i] != kUnknownEnd) {
        found.matches.positions.append(m_records[i].position);
        found.matches.contentEnds.append(m_ends[i]);
        for (std::size_t k = 0; k < words; ++k)
          found.matches.firsts.append(m_firsts[i * words + k]);
      }
    }
    return found;
  }

  void fail(const durable::Error& error) {
    const std::lock_guard lock(m_errorMutex);
    if (!m_error)
      m_error = error;
    m_failed.store(true, std::memory_order_relaxed);
  }

 private:
  bool goOn() {
    if (m_failed.load(std::memory_order_relaxed))
      return false;
    if (m_stop && m_stop()) {
      m_abandoned.store(true, std::memory_order_relaxed);
      return false;
    }
    return true;
  }

  // Each record's entries belong to the one thread that read it.
  void check(std::size_t index, const char* bytes) {
    const std::size_t words = m_matcher.size();
    const auto end = m_matcher.match(bytes, m_records[index].position, m_records[index].contentEnd,
                                     m_from.empty() ? nullptr : m_from.data() + index * words,
                                     m_firsts.data() + index * words);
    m_ends[index] = end ? *end : kUnknownEnd;
  }

  const NotesReader& m_reader;
  const std::vector<Record> m_records;
  const std::vector<Place> m_from;  // empty, or m_matcher.size() for each record
  const RecordMatcher m_matcher;
  const StopRequested& m_stop;
  std::vector<quint16> m_ends;   // of the matching records; kUnknownEnd for the others
  std::vector<Place> m_firsts;   // m_matcher.size() for each record
  std::atomic<std::size_t> m_next{0};
  std::atomic<bool> m_abandoned{false};
  std::atomic<bool> m_failed{false};
  std::mutex m_errorMutex;
  std::optional<durable::Error> m_error;
};

template <typename Work>
void onThreads(int threads, const Work& work) {
  std::vector<std::thread> helpers;
  for (int i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  work();
  for (std::thread& helper : helpers)
    helper.join();
}

}  // namespace

durable::Result<Found> search(const QString& path, const Query& query, const Matches* candidates,
                                const StopRequested& stop, const SearchOptions& options) {
  if (query.matchesNothing())
    return Found{};
  auto opened = NotesReader::open(path);
  if (!opened)
    return opened.error();
  const NotesReader& reader = opened.value();

  std::vector<WordScanner> words;
  for (const QByteArray& word : query.words())
    words.emplace_back(word);
  // The rarest word first: most records then fail on it alone.
  std::sort(words.begin(), words.end(),
            [](const WordScanner& a, const WordScanner& b) { return a.expectedRate() < b.expectedRate(); });
  RecordMatcher matcher(std::move(words));

  if (!candidates) {
    Sifting sifting(reader, wholeFile(reader.records()), {}, std::move(matcher), stop);
    onThreads(threadCount(options, sifting.blocks() / kBlocksPerThread), [&sifting] { sifting.read(); });
    return sifting.outcome();
  }

  if (!notesfile::faultguard::install())
    return reader.error(durable::systemReason(errno));
  std::vector<Record> records;
  std::vector<Place> from;
  takeCandidates(*candidates, reader.records(), matcher, records, from);
  const std::vector<Window> windows = windowsOf(records);
  Sifting sifting(reader, std::move(records), std::move(from), std::move(matcher), stop);
  onThreads(threadCount(options, windows.size() / kWindowsPerThread), [&sifting, &windows] { sifting.map(windows); });
  return sifting.outcome();
}

}  // namespace finder
