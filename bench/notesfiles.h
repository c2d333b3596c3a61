#pragma once

// Notes files for the benchmarks, and the page-cache states and baselines
// they are timed in. Shared by the notes file's measurements and the window's.

#include "notesfile.h"

#include <QString>

#include <array>
#include <cstddef>
#include <vector>

namespace bench {

// Writes count notes to path, perWrite records with each pwrite, and
// flushes them, so that no write-back runs while a figure is taken. One
// record a write is how Save writes; the page cache then holds the file in
// small pages.
void makeNotesFile(const QString& path, int count, int perWrite);

// Drops the file's pages from the page cache: the next read comes from disk.
void evict(const QString& path);
// Leaves the file in the page cache as reading it from disk puts it there:
// its pages are dropped and read back once. How a file got into the cache
// (written in small pieces or large, or read from disk) changes how fast a
// mapping of it is set up, so each figure names the state it is in.
void asReadFromDisk(const QString& path);

// How the file came into the page cache: written note by note, read from
// disk, or not cached at all.
enum class Cached { Written, Read, Not };

// The file of kMaxNotes notes to measure in a state: for Written one made at
// written as Save writes (one pwrite of 10052 bytes a note), which the caller
// removes; otherwise notes, for Read once read from disk, for Not as it is
// (each run then evicts it first).
QString notesCachedAs(Cached state, const QString& notes, const QString& written);

// Baseline: the whole file read into memory in 1 MiB blocks, nothing decoded.
void readEveryRecord(const QString& path);
// The same, one record of 10052 bytes at a time, as a listing once read it.
void readRecordByRecord(const QString& path);

using Key = std::array<char, notesfile::ListedNote::kKeySize>;

// Baseline: num, created and title of every record read through one mapping
// of the whole file, as listnotes once did, kept as a listing keeps them.
void scanThroughMapping(const QString& path, std::vector<Key>& keys);

// A page-aligned block of 1 MiB. The kernel copies to and from a buffer that
// sits a few bytes off a page boundary several times slower (seen: 16 bytes
// off, five times), and a baseline must not be slowed by where malloc put it.
class Block {
 public:
  Block();
  ~Block();
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  char* data() const { return m_data; }
  std::size_t size() const;

 private:
  char* m_data;
};

}  // namespace bench
