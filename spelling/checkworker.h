#pragma once

#include "dictionaries.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <deque>
#include <memory>

namespace spelling {

class HunspellDictionary;

// The Hunspell side of the checking, on a thread of its own: it loads the
// chosen dictionaries, checks the words it is asked about and finds
// suggestions. Hunspell takes 2 to 60 microseconds to check a word and 10
// to 250 milliseconds to suggest, and loading a dictionary takes some 40
// milliseconds: none of it may hold up the window.
//
// Every request carries the generation of the dictionaries it was asked
// for, and so does every answer: an answer for dictionaries since replaced
// is dropped by the asker. Checking runs in slices of a few milliseconds,
// so that a request for suggestions does not wait behind a long list of
// words.
class CheckWorker : public QObject {
  Q_OBJECT

 public:
  CheckWorker();
  ~CheckWorker() override;

  // Loads what is not loaded yet, lets go of what is no longer chosen, and
  // adds the personal words to each. Answers with loaded().
  void setDictionaries(int generation, const QList<Dictionary>& chosen, const QStringList& personalWords);
  void check(int generation, const QStringList& words);
  void suggest(int generation, const QString& word);
  void addWord(const QString& word);

 signals:
  // The dictionaries that could not be loaded, each in a message that names
  // its file and why. ready: at least one dictionary was loaded.
  void loaded(int generation, bool ready, const QStringList& failures);
  void checked(int generation, const QStringList& right, const QStringList& wrong);
  void suggested(int generation, const QString& word, const QStringList& suggestions);

 private:
  void checkSome();

  struct Loaded {
    Dictionary dictionary;
    std::shared_ptr<HunspellDictionary> hunspell;
    QSet<QString> personal;  // the personal words it was given
  };
  std::vector<Loaded> m_loaded;
  int m_generation = 0;
  std::deque<QString> m_toCheck;
  bool m_checkQueued = false;
};

// Up to max suggestions from lists of several dictionaries, taking each
// list's best in turn, so that a word that might be in either language gets
// the best of both; each once, never the word itself.
QStringList mergedSuggestions(const QList<QStringList>& lists, const QString& word, int max);

}  // namespace spelling
