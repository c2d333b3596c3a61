#include "search.h"

#include "notesreader.h"
#include "noterec.h"
#include "recordlayout.h"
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
constexpr quint16 kUnknownEnd = 0xFFFF;

struct Record {
  int position = 0;
  quint16 contentEnd = kUnknownEnd;
};

std::vector<Record> wholeFile(int records) {
  std::vector<Record> all(static_cast<std::size_t>(records));
  for (int i = 0; i < records; ++i)
    all[static_cast<std::size_t>(i)].position = i + 1;
  return all;
}

std::vector<Record> recordsOf(const Matches& candidates, int records) {
  const bool ends = candidates.contentEnds.size() == candidates.positions.size();
  std::vector<Record> chosen;
  chosen.reserve(static_cast<std::size_t>(candidates.positions.size()));
  int previous = 0;
  for (qsizetype i = 0; i < candidates.positions.size(); ++i) {
    const int position = candidates.positions[i];
    if (position <= previous || position > records)
      continue;
    const quint16 end = ends ? candidates.contentEnds[i] : kUnknownEnd;
    chosen.push_back({position, end <= kContentSize ? end : kUnknownEnd});
    previous = position;
  }
  return chosen;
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
    const qint64 start = static_cast<qint64>(records[i].position - 1) * static_cast<qint64>(kRecordSize);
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

// The content's end when the record holds every word.
std::optional<quint16> holdsEvery(const char* record, quint16 knownEnd, const std::vector<WordScanner>& words) {
  if (notesfile::recordNum(record) <= 0)
    return std::nullopt;
  const auto* content = reinterpret_cast<const std::uint8_t*>(record + kContentOffset);
  const auto* title = reinterpret_cast<const std::uint8_t*>(record + kTitleOffset);
  const auto end = knownEnd != kUnknownEnd ? knownEnd : static_cast<quint16>(textEnd(content, kContentSize));
  // A word must lie inside one field: content and title are sifted apart,
  // although they touch in the record.
  const bool all = std::all_of(words.cbegin(), words.cend(), [&](const WordScanner& word) {
    return word.foundIn(title, kTitleSize) || word.foundIn(content, end);
  });
  return all ? std::optional<quint16>(end) : std::nullopt;
}

int threadCount(const SearchOptions& options, std::size_t blocks) {
  int wanted = options.threads;
  if (wanted <= 0)
    wanted = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxAutomaticThreads);
  const auto useful = static_cast<int>(std::max<std::size_t>(1, blocks / kBlocksPerThread));
  return std::min(wanted, useful);
}

// What the threads of one search share.
class Sifting {
 public:
  Sifting(const NotesReader& reader, std::vector<Record> records, std::vector<WordScanner> words,
          const StopRequested& stop)
      : m_reader(reader), m_records(std::move(records)), m_words(std::move(words)), m_stop(stop),
        m_ends(m_records.size(), kUnknownEnd) {}

  std::size_t blocks() const { return (m_records.size() + kBlockRecords - 1) / kBlockRecords; }

  void work() {
    const RecordBuffer buffer(kBlockRecords);
    if (!buffer.data()) {
      fail(m_reader.error(durable::systemReason(ENOMEM)));
      return;
    }
    std::vector<Piece> pieces;
    for (;;) {
      if (m_failed.load(std::memory_order_relaxed))
        return;
      const std::size_t block = m_next.fetch_add(1, std::memory_order_relaxed);
      if (block >= blocks())
        return;
      if (m_stop && m_stop()) {
        m_abandoned.store(true, std::memory_order_relaxed);
        return;
      }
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
      for (std::size_t i = 0; i < count; ++i) {
        // Each record's entry belongs to the one thread that read it.
        const Record& record = m_records[first + i];
        if (const auto end = holdsEvery(buffer.data() + i * kRecordSize, record.contentEnd, m_words))
          m_ends[first + i] = *end;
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
    for (std::size_t i = 0; i < m_records.size(); ++i) {
      if (m_ends[i] != kUnknownEnd) {
        found.matches.positions.append(m_records[i].position);
        found.matches.contentEnds.append(m_ends[i]);
      }
    }
    return found;
  }

 private:
  void fail(const durable::Error& error) {
    const std::lock_guard lock(m_errorMutex);
    if (!m_error)
      m_error = error;
    m_failed.store(true, std::memory_order_relaxed);
  }

  const NotesReader& m_reader;
  const std::vector<Record> m_records;
  const std::vector<WordScanner> m_words;
  const StopRequested& m_stop;
  std::vector<quint16> m_ends;  // of the matching records; kUnknownEnd for the others
  std::atomic<std::size_t> m_next{0};
  std::atomic<bool> m_abandoned{false};
  std::atomic<bool> m_failed{false};
  std::mutex m_errorMutex;
  std::optional<durable::Error> m_error;
};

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

  Sifting sifting(reader, candidates ? recordsOf(*candidates, reader.records()) : wholeFile(reader.records()),
                  std::move(words), stop);
  std::vector<std::thread> helpers;
  const int threads = threadCount(options, sifting.blocks());
  for (int i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back([&sifting] { sifting.work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  sifting.work();
  for (std::thread& helper : helpers)
    helper.join();
  return sifting.outcome();
}

}  // namespace finder
