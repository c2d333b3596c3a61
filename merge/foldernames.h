#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace merge {

// The names in a folder that wanted() takes, by their bytes, in no order;
// none where the folder cannot be read. Read by hand: Qt's listings look at
// every entry (QDir and QDirIterator alike), which in a folder of 1000 files
// costs about five times the reading of the folder itself, and the folder
// of a notes file is read at every listing.
QStringList namesIn(const QString& folder, const std::function<bool(const char* name)>& wanted);

}  // namespace merge
