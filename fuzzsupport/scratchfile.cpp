/*
 * Makes a scratch folder on first use, keeps its path in a function-local static and registers its
 * removal at exit; later calls only append a name.
 */
#include "scratchfile.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzsupport {
namespace {

QString& folder() {
  static QString made;
  return made;
}

void removeFolder() { QDir(folder()).removeRecursively(); }

}  // namespace

QString scratchFile(const QString& name) {
  if (folder().isEmpty()) {
    std::string pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/jotterly-fuzz-XXXXXX")).toStdString();
    // mkdtemp writes the chosen name into pattern itself, which is read back below.
    if (!mkdtemp(pattern.data())) {
      std::perror("no scratch folder for the fuzz target");
      std::abort();
    }
    folder() = QFile::decodeName(QByteArray::fromStdString(pattern));
    std::atexit(removeFolder);
  }
  return folder() + QLatin1Char('/') + name;
}

}  // namespace fuzzsupport
