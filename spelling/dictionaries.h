#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The Hunspell dictionaries installed on the system: pairs of NAME.aff and
// NAME.dic in one folder, /usr/share/hunspell, or the folder that
// JOTTERLY_DICTIONARY_FOLDER names (the tests use their own). Debian makes
// one dictionary answer to several names through symbolic links (de_DE and
// de_AT, fr and fr_CA): those are one language here, named by the file the
// links lead to, and each of its names still counts for the user's language.
namespace spelling {

struct Dictionary {
  QString code;       // "en_US": the stored choice names it
  QString name;       // "English (United States)": the menu shows it
  QStringList codes;  // every name it is installed under, code first
  QString affix;      // the .aff file
  QString words;      // the .dic file

  bool operator==(const Dictionary&) const = default;
};

QString dictionaryFolder();

// By name, as the menu lists them.
QList<Dictionary> installedDictionaries(const QString& folder);

// The language name shown for a dictionary code; the code itself where Qt
// knows no language by it.
QString languageName(const QString& code);

// The codes of the dictionaries that suit the user's languages (most wanted
// first, as QLocale::uiLanguages() gives them): for the first language any
// dictionary serves, the one of the same country, else the first of the same
// language. Nothing where none suits. The C locale is taken as American
// English, the language of the program's own texts.
QStringList dictionariesForLanguages(const QList<Dictionary>& installed, const QStringList& uiLanguages);

}  // namespace spelling
