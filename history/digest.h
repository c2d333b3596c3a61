#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace history {

// A 128-bit digest (XXH3) that tells a whole record from one a crash cut
// short or another program changed: not a defence against someone who
// makes two records alike on purpose, which nothing here needs, and at
// about a microsecond for a record, against 65 for SHA-256, cheap enough
// to take beside every change.
QByteArray digest(QByteArrayView bytes);

inline constexpr qsizetype kDigestSize = 16;

}  // namespace history
