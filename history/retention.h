#pragma once

#include <QString>

// How much history is kept, from the user's settings file
// ($XDG_CONFIG_HOME/jotterly/jotterly.conf, else ~/.config/...):
//
//   [history]
//   daysToKeep=30        kept notes older than this are removed; 0 keeps all
//   minimumFreePercent=5 nothing is kept that would leave less of the disk free
namespace history {

struct Retention {
  static constexpr int kDaysToKeep = 30;
  static constexpr int kMinimumFreePercent = 5;

  int daysToKeep = kDaysToKeep;
  int minimumFreePercent = kMinimumFreePercent;

  // The settings as they are now; the defaults for what is not set, not a
  // number or out of range (days below 0, a percentage outside 0 to 100).
  static Retention load();
  // The file they are read from; empty without a config folder.
  static QString settingsFile();
};

}  // namespace history
