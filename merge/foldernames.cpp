/*
 * Filters a folder's raw entry names first, so only accepted ones are decoded to QString.
 */
#include "foldernames.h"

#include <QFile>

#include <dirent.h>

namespace merge {

QStringList namesIn(const QString& folder, const std::function<bool(const char* name)>& wanted) {
  QStringList names;
  DIR* dir = ::opendir(QFile::encodeName(folder).constData());
  if (!dir)
    return names;
  // The filter also sees "." and ".."; a read error ends the loop as the folder's end does.
  while (const struct dirent* entry = ::readdir(dir))
    if (wanted(entry->d_name))
      names << QFile::decodeName(entry->d_name);
  ::closedir(dir);
  return names;
}

}  // namespace merge
