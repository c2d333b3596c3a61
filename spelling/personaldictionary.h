#pragma once

#include "error.h"

#include <QString>
#include <QStringList>

// The words the user added, kept in the user's config folder
// (~/.config/jotterly/words.dic, $XDG_CONFIG_HOME), one word a line in
// UTF-8. Lines that are not UTF-8 (written by hand, or by another program in
// another character set) are left out of the words but kept in the file.
//
// File work: run it on the disk queue.
namespace spelling::personaldictionary {

// Nothing without a config folder.
QString file();

struct Words {
  QStringList words;
  int unreadableLines = 0;  // lines that are not UTF-8
};

// No file yet is no words. Fails where the file is there but cannot be read.
durable::Result<Words> read(const QString& path);

// Adds a line with word, keeping every line the file has, whatever its
// bytes, through a replacement file. A word already there is not added again.
durable::Status add(const QString& path, const QString& word);

}  // namespace spelling::personaldictionary
