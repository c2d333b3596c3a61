#pragma once

// Notes files for the finder's tests, built byte by byte so that a test can
// hold any bytes of the code page and records this program never writes.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace findfixture {

// One record: num little-endian, then created, content and title given as
// their Windows-1252 bytes, each filled out with spaces to its width.
QByteArray record(qint16 num, QByteArrayView content, QByteArrayView title = {}, QByteArrayView created = "01/02/2024");

[[nodiscard]] bool writeFile(const QString& path, const QByteArray& bytes);

}  // namespace findfixture
