/*
 * Lays out single records in memory at the offsets of the shared layout and writes finished byte
 * strings to disk.
 */
#include "findfixture.h"

#include "recordlayout.h"

#include <QFile>

namespace findfixture {

using namespace notesfile::layout;

QByteArray record(qint16 num, QByteArrayView content, QByteArrayView title, QByteArrayView created) {
  QByteArray bytes(static_cast<qsizetype>(kRecordSize), ' ');
  // The unsigned copy keeps the byte split well defined for negatives: -3 becomes 0xFFFD, stored
  // as FD FF.
  const auto value = static_cast<quint16>(num);
  bytes[0] = static_cast<char>(value & 0xFF);
  bytes[1] = static_cast<char>(value >> 8);
  const auto put = [&bytes](std::size_t offset, std::size_t width, QByteArrayView text) {
    // Longer text is cut to its field, so neighbouring fields stay intact.
    const qsizetype n = std::min(text.size(), static_cast<qsizetype>(width));
    bytes.replace(static_cast<qsizetype>(offset), n, text.first(n).toByteArray());
  };
  put(kCreatedOffset, kCreatedSize, created);
  put(kContentOffset, kContentSize, content);
  put(kTitleOffset, kTitleSize, title);
  return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // Flushing makes buffered write errors count.
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace findfixture
