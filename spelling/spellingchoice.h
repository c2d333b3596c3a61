#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Whether the user wants spelling checked, and in which languages, kept in
// the program's settings file in the user's config folder
// (~/.config/jotterly/jotterly.conf, beside the recent files).
//
// File work: run it on the disk queue.
namespace spelling {

struct SpellingChoice {
  bool check = false;
  QStringList languages;  // dictionary codes
  bool operator==(const SpellingChoice&) const = default;
};

namespace spellingchoice {

QString settingsFile();  // nothing without a config folder
// Nothing where the user has not chosen yet.
std::optional<SpellingChoice> read(const QString& settingsFile);
void write(const QString& settingsFile, const SpellingChoice& choice);

}  // namespace spellingchoice
}  // namespace spelling
