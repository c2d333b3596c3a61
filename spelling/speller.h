#pragma once

#include "dictionaries.h"
#include "spellingchoice.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <optional>

namespace spelling {

class CheckWorker;

// The program's spell checking: which dictionaries are installed, which the
// user chose, the words the user added or ignored, and what is known of
// each word's spelling. One for the program, on the window's thread; the
// dictionaries themselves live on the checker's thread (CheckWorker), and
// the installed dictionaries, the choice and the personal words are read
// and written on the disk queue. So nothing here waits: a word not checked
// yet is Unknown, and wordsChecked() follows once it is.
//
// A word is right when any chosen dictionary knows it, when the user added
// it to the personal dictionary, or when the user said to ignore it (for
// the rest of the session).
class Speller : public QObject {
  Q_OBJECT

 public:
  static Speller& instance();

  // Finds the dictionaries, reads the choice and the personal words, then
  // loads the chosen dictionaries: all off the window's thread, so run it
  // once the window is on the screen. Run again, as a new window starts, it
  // begins anew from what is on disk, and forgets the ignored words.
  void start();
  // How many times it was started, and whether the last start has found
  // the dictionaries and loaded the chosen ones.
  int starts() const { return m_session; }
  bool settled() const { return m_found && !m_loading; }

  enum class Verdict { Right, Wrong, Unknown };
  // Checking is on and there is a dictionary to check with.
  bool active() const { return m_active; }
  // Right while checking is off.
  Verdict verdict(QStringView word);

  bool dictionariesFound() const { return m_found; }
  const QList<Dictionary>& installed() const { return m_installed; }
  bool checking() const { return m_choice.check; }
  bool isChosen(const QString& code) const { return m_choice.languages.contains(code); }
  // Turning checking on with no language chosen chooses the user's own (or
  // the first installed); choosing a language turns checking on (with that
  // language alone, where it was off), and leaving none chosen turns it off.
  // The choice is kept.
  void setChecking(bool on);
  void setChosen(const QString& code, bool chosen);

  // Asks for suggestions; suggestionsFound(word) follows, after which
  // suggestions(word) has them.
  void requestSuggestions(const QString& word);
  std::optional<QStringList> suggestions(const QString& word) const;

  void addToDictionary(const QString& word);
  void ignoreAll(const QString& word);

 signals:
  // Any verdict may have changed: check everything again.
  void verdictsChanged();
  // Some words that were Unknown have a verdict now.
  void wordsChecked();
  // Some words that were Wrong are right now (added or ignored).
  void wordsAllowed();
  void suggestionsFound(const QString& word);
  // The installed dictionaries or the choice changed.
  void menuChanged();
  // What went wrong, for the status bar; each problem once in a session.
  void problem(const QString& message);

 private:
  Speller();
  ~Speller() override;

  struct Startup;
  void begin(const Startup& startup);
  QList<Dictionary> chosenDictionaries() const;
  void loadChosen();
  void keepChoice();
  void rememberOwnWords();
  void askSoon();
  void askNow();
  void tell(const QString& message);

  void onLoaded(int generation, bool ready, const QStringList& failures);
  void onChecked(int generation, const QStringList& right, const QStringList& wrong);
  void onSuggested(int generation, const QString& word, const QStringList& suggestions);

  QThread m_thread;
  CheckWorker* m_worker = nullptr;

  int m_session = 0;
  int m_generation = 0;  // of the dictionaries asked for last
  bool m_found = false;
  bool m_loading = false;
  bool m_active = false;

  QString m_settingsFile;
  QString m_wordsFile;
  QList<Dictionary> m_installed;
  SpellingChoice m_choice;
  QSet<QString> m_personal;
  QSet<QString> m_ignored;

  // Verdicts of this generation; the personal and ignored words are in it
  // as right.
  QHash<QString, bool> m_verdicts;
  QSet<QString> m_asked;
  QStringList m_toAsk;
  bool m_askQueued = false;
  QHash<QString, QStringList> m_suggestions;
  QSet<QString> m_suggesting;
  QSet<QString> m_told;
};

}  // namespace spelling
