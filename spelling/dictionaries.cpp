/*
 * Finds the Hunspell dictionaries in a folder and picks one for the user's languages. The scan
 * groups the .dic names by the real file they lead to, so that linked names become one entry,
 * which keeps the other names in its codes. The choice then matches the user's languages against
 * those codes. No state is kept between calls: the caller hands the scanned list on.
 */
#include "dictionaries.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMap>

#include <algorithm>

namespace spelling {

QString dictionaryFolder() {
  const QString chosen = qEnvironmentVariable("JOTTERLY_DICTIONARY_FOLDER");
  return chosen.isEmpty() ? QStringLiteral("/usr/share/hunspell") : chosen;
}

QString languageName(const QString& code) {
  const QLocale locale(code);
  // QLocale falls back to the C locale for a code it does not know, so that result means there is
  // no name to show.
  if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
    return code;
  const QString language = QLocale::languageToString(locale.language());
  // Only a code that names a country gets it: "fr" is French, whatever
  // country Qt would guess for it.
  if (!code.contains(QLatin1Char('_')) && !code.contains(QLatin1Char('-')))
    return language;
  return QStringLiteral("%1 (%2)").arg(language, QLocale::territoryToString(locale.territory()));
}

QList<Dictionary> installedDictionaries(const QString& folder) {
  const QDir dir(folder);
  // The real .dic file behind each name, and the names that lead to it.
  QMap<QString, QStringList> namesOf;
  for (const QFileInfo& words : dir.entryInfoList({QStringLiteral("*.dic")}, QDir::Files | QDir::Readable, QDir::Name)) {
    const QString code = words.completeBaseName();
    if (!QFileInfo(dir.filePath(code + QStringLiteral(".aff"))).isFile())
      continue;
    const QString real = words.canonicalFilePath();
    // canonicalFilePath() gives an empty path for a file that does not exist, such as one removed
    // since the listing.
    if (!real.isEmpty())
      namesOf[real].append(code);
  }
  QList<Dictionary> found;
  for (auto it = namesOf.cbegin(); it != namesOf.cend(); ++it) {
    QStringList codes = it.value();
    const QString realName = QFileInfo(it.key()).completeBaseName();
    // With de_AT.dic a link to de_DE.dic, codes is de_AT, de_DE and realName is de_DE, so the
    // entry becomes de_DE with the codes de_DE, de_AT. Where the real file's name is not in the
    // list, the first name stands for it.
    const QString code = codes.contains(realName) ? realName : codes.first();
    codes.removeAll(code);
    codes.prepend(code);
    found.append(Dictionary{code, languageName(code), codes, dir.filePath(code + QStringLiteral(".aff")),
                            dir.filePath(code + QStringLiteral(".dic"))});
  }
  std::sort(found.begin(), found.end(), [](const Dictionary& a, const Dictionary& b) {
    return a.name.localeAwareCompare(b.name) < 0 || (a.name == b.name && a.code < b.code);
  });
  return found;
}

namespace {

QString languageOf(const QString& code) { return code.section(QLatin1Char('_'), 0, 0).toLower(); }

}  // namespace

QStringList dictionariesForLanguages(const QList<Dictionary>& installed, const QStringList& uiLanguages) {
  for (QString wanted : uiLanguages) {
    wanted.replace(QLatin1Char('-'), QLatin1Char('_'));
    if (wanted == QLatin1String("C") || wanted == QLatin1String("POSIX"))
      wanted = QStringLiteral("en_US");
    // "de_Latn_DE" and "sr_Cyrl" carry a script; dictionaries are named
    // by language and country only.
    const QStringList parts = wanted.split(QLatin1Char('_'));
    const QString language = parts.first().toLower();
    // Only a last part of two characters counts as a country: "de_Latn_DE" gives de_DE, while
    // "sr_Cyrl" gives plain sr.
    const QString country = parts.size() > 1 && parts.last().size() == 2 ? parts.last().toUpper() : QString();
    const QString exact = country.isEmpty() ? language : language + QLatin1Char('_') + country;
    for (const Dictionary& dictionary : installed)
      if (dictionary.codes.contains(exact, Qt::CaseInsensitive))
        return {dictionary.code};
    // A wanted de_CH with only de_DE installed is served here. This comes before the next wanted
    // language is tried, so a language higher in the list wins even with another country.
    for (const Dictionary& dictionary : installed)
      for (const QString& code : dictionary.codes)
        if (languageOf(code) == language)
          return {dictionary.code};
  }
  return {};
}

}  // namespace spelling
