#pragma once

#include "dictionaries.h"
#include "error.h"

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QStringList>

#include <memory>

class Hunspell;

namespace spelling {

// One Hunspell dictionary, loaded. Hunspell takes and gives words in the
// dictionary's own character set (its .aff file's SET line: UTF-8, or an
// ISO 8859 or KOI8 set); the words here are Qt strings, converted at this
// boundary. A word the dictionary's set cannot hold is one it does not know.
//
// Not for two threads at once: Hunspell keeps scratch state while it checks.
class HunspellDictionary {
 public:
  // Fails, naming the file and why, where a file cannot be read, the .dic
  // file does not begin with its count of words (Hunspell would load it as
  // a dictionary that knows nothing, without a word of complaint), or its
  // character set is one this program cannot convert.
  static durable::Result<std::shared_ptr<HunspellDictionary>> load(const Dictionary& dictionary);

  ~HunspellDictionary();

  bool knows(const QString& word);
  // Hunspell's suggestions, best first, leaving out those the notes file
  // could not store.
  QStringList suggestions(const QString& word);
  // Words of the user's own: known from now on, in the forms Hunspell
  // allows (a capitalised word also in capitals).
  void add(const QString& word);
  void remove(const QString& word);

  QString encoding() const { return m_encoding; }

 private:
  HunspellDictionary() = default;
  // Nothing where the word has a character the dictionary's set lacks.
  std::optional<std::string> encoded(const QString& word);
  QString decoded(const std::string& word);

  std::unique_ptr<Hunspell> m_hunspell;
  QString m_encoding;
  bool m_utf8 = true;
  QStringEncoder m_encoder;
  QStringDecoder m_decoder;
};

// Hunspell's names of character sets, as Qt's converters know them.
QByteArray converterName(const QString& hunspellEncoding);

}  // namespace spelling
