#pragma once

#include "error.h"
#include "query.h"

#include <QList>
#include <QString>

#include <functional>

namespace finder {

// Each thread reads this many records at once (about 314 KiB), and asks
// whether to stop before every such block.
inline constexpr int kBlockRecords = 32;

struct SearchOptions {
  // How many threads read and sift the file; 0 takes one per processor, up
  // to four (more gain nothing once the copying from the page cache is the
  // limit).
  int threads = 0;
};

// Records of a notes file, in file order.
struct Matches {
  QList<int> positions;  // 1-based
  // For each position, how many bytes of its content are text, the spaces
  // that fill out the field left out; a search fills it in. When matches are
  // searched again only that much of each content is read. Empty: not known,
  // whole records are read.
  QList<quint16> contentEnds;
};

struct Found {
  Matches matches;
  bool abandoned = false;  // stopped on request; matches is then empty
};

// Asked between blocks of records; true abandons the search. It may be
// called from several threads at once.
using StopRequested = std::function<bool()>;

// The notes of the file at path that the query matches: records whose num is
// above 0 and whose title or content holds each word. An empty query matches
// every note. With candidates only those records are read and checked: the
// matches of an earlier search of the same, unchanged file, by a query that
// this one narrows (see Query::narrows), or any positions the caller knows
// to be the only ones that can match.
[[nodiscard]] durable::Result<Found> search(const QString& path, const Query& query,
                                              const Matches* candidates = nullptr, const StopRequested& stop = {},
                                              const SearchOptions& options = {});

}  // namespace finder
