#pragma once

#include <QString>
#include <QStringList>

// The notes files used last, newest first, kept in the user's config folder
// ($XDG_CONFIG_HOME/jotterly/jotterly.conf, else ~/.config/...). With no
// config folder (no home) none are kept.
class RecentFiles {
 public:
  static constexpr int kKept = 8;

  // The files that still exist, newest first.
  static QStringList list();
  static void add(const QString& path);
  // The folder of the first of files (as list() gives them), or nothing.
  static QString lastFolder(const QStringList& files);

  static QString settingsFile();
};
