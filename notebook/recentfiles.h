#pragma once

#include <QString>
#include <QStringList>

// The notes files used last, newest first, kept in the user's state folder
// ($XDG_STATE_HOME/jotterly/recent-files, else ~/.local/state/...), where the
// XDG rules keep recently used files. With no state folder (no home) none
// are kept. Where that file does not exist yet, the list an earlier version
// kept in its settings (jotterly.conf in the config folder) is read.
//
// Both read and write the disk: callers run them on the disk queue.
class RecentFiles {
 public:
  static constexpr int kKept = 8;

  // The files that still exist, newest first.
  static QStringList list();
  // Puts path first. Written whole or not at all, without a flush: a crash
  // may lose the newest entry, never the list.
  static void add(const QString& path);
  // The folder of the first of files (as list() gives them), or nothing.
  static QString lastFolder(const QStringList& files);

  // Where they are kept, and where an earlier version kept them.
  static QString file();
  static QString earlierSettingsFile();
};
