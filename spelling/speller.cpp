/*
 * Keeps the verdicts on words for the window's thread and has the slow work done elsewhere: files
 * on the disk queue, checks and suggestions on the worker's thread. start() has the settings, the
 * personal words and the list of dictionaries read, and begin() then has the chosen ones loaded.
 * From then on verdict() answers from the cache or collects the word for a batch, and signals tell
 * when answers are in. Each load gets a new generation number that goes with the requests, so that
 * answers from former dictionaries are dropped. The cache is touched in the speller's own thread,
 * so it needs no lock.
 */
#include "speller.h"

#include "checkworker.h"
#include "diskqueue.h"
#include "personaldictionary.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

namespace spelling {

// What the disk queue gathers in one go and hands to begin() in the speller's thread. Where there
// is no choice, begin() picks the languages itself.
struct Speller::Startup {
  QList<Dictionary> installed;
  std::optional<SpellingChoice> choice;
  QStringList personalWords;
  QStringList problems;
};

Speller& Speller::instance() {
  // The QPointer turns null when the application deletes the speller, so that a later call makes a
  // new one instead of using a dangling pointer.
  static QPointer<Speller> speller;
  if (!speller) {
    speller = new Speller;
    // Goes with the application, which stops its thread.
    speller->setParent(QCoreApplication::instance());
  }
  return *speller;
}

Speller::Speller() {
  m_thread.setObjectName(QStringLiteral("spelling"));
  m_worker = new CheckWorker;
  // The worker is made without a parent, as Qt does not move an object that has one to another
  // thread. Its signals then reach the speller as queued calls in the speller's thread.
  m_worker->moveToThread(&m_thread);
  connect(m_worker, &CheckWorker::loaded, this, &Speller::onLoaded);
  connect(m_worker, &CheckWorker::checked, this, &Speller::onChecked);
  connect(m_worker, &CheckWorker::suggested, this, &Speller::onSuggested);
}

Speller::~Speller() {
  // The thread must have ended before the worker is deleted, or a check still running would use a
  // deleted object.
  m_thread.quit();
  m_thread.wait();
  delete m_worker;
}

void Speller::start() {
  // Not before: the window is built and painted first.
  if (!m_thread.isRunning())
    m_thread.start();
  // A second start() before the files are read makes the first one's answer stale; the number lets
  // the continuation below tell them apart.
  const int session = ++m_session;
  m_found = false;
  m_ignored.clear();
  m_told.clear();
  m_settingsFile = spellingchoice::settingsFile();
  m_wordsFile = personaldictionary::file();
  const QString folder = dictionaryFolder();
  DiskQueue::instance()
      .run([folder, settings = m_settingsFile, words = m_wordsFile] {
        Startup startup;
        startup.installed = installedDictionaries(folder);
        startup.choice = spellingchoice::read(settings);
        if (!words.isEmpty()) {
          const auto read = personaldictionary::read(words);
          if (!read) {
            startup.problems.append(read.error().message());
          } else {
            startup.personalWords = read.value().words;
            if (const int bad = read.value().unreadableLines)
              startup.problems.append(
                  bad == 1 ? QStringLiteral("A line of %1 is not UTF-8 text: it stays in the file, but is not taken "
                                            "as a word.")
                                 .arg(words)
                           : QStringLiteral("%1 lines of %2 are not UTF-8 text: they stay in the file, but are not "
                                            "taken as words.")
                                 .arg(bad)
                                 .arg(words));
          }
        }
        return startup;
      })
      .then(this, [this, session](const Startup& startup) {
        if (session == m_session)
          begin(startup);
      });
}

void Speller::begin(const Startup& startup) {
  m_found = true;
  m_installed = startup.installed;
  m_personal = QSet<QString>(startup.personalWords.cbegin(), startup.personalWords.cend());
  if (startup.choice) {
    m_choice = *startup.choice;
  } else {
    // Where no installed dictionary suits the system's languages the list is empty, and checking
    // starts switched off.
    m_choice.languages = dictionariesForLanguages(m_installed, QLocale::system().uiLanguages());
    m_choice.check = !m_choice.languages.isEmpty();
  }
  for (const QString& problem : startup.problems)
    tell(problem);
  loadChosen();
  emit menuChanged();
}

QList<Dictionary> Speller::chosenDictionaries() const {
  QList<Dictionary> chosen;
  if (!m_choice.check)
    return chosen;
  // The result follows the order of the chosen codes. A code with no installed dictionary is
  // passed over here but stays in the choice.
  for (const QString& code : m_choice.languages)
    for (const Dictionary& dictionary : m_installed)
      if (dictionary.code == code)
        chosen.append(dictionary);
  return chosen;
}

void Speller::loadChosen() {
  const int generation = ++m_generation;
  m_verdicts.clear();
  m_asked.clear();
  m_toAsk.clear();
  m_suggestions.clear();
  m_suggesting.clear();
  // The cache was just emptied, and the worker is sent the personal words but not the ignored
  // ones: these count as right only through their entries here.
  rememberOwnWords();
  // Set before verdictsChanged() goes out: verdict() now answers Right until onLoaded(), so no
  // word is judged or asked for in between.
  m_active = false;
  const QList<Dictionary> chosen = chosenDictionaries();
  m_loading = true;
  const QStringList personal(m_personal.cbegin(), m_personal.cend());
  QMetaObject::invokeMethod(m_worker, [worker = m_worker, generation, chosen, personal] {
    worker->setDictionaries(generation, chosen, personal);
  });
  emit verdictsChanged();
}

void Speller::rememberOwnWords() {
  for (const QString& word : m_personal)
    m_verdicts.insert(word, true);
  for (const QString& word : m_ignored)
    m_verdicts.insert(word, true);
}

void Speller::onLoaded(int generation, bool ready, const QStringList& failures) {
  for (const QString& failure : failures)
    tell(failure);
  // Failures are told even for a load that a newer one has replaced, but its readiness says
  // nothing about the dictionaries now loading.
  if (generation != m_generation)
    return;
  m_loading = false;
  m_active = ready;
  emit verdictsChanged();
}

void Speller::tell(const QString& message) {
  if (m_told.contains(message))
    return;
  m_told.insert(message);
  emit problem(message);
}

// The first call for a word gives Unknown and puts it in the batch. Further calls give Unknown
// without asking again, until onChecked() has stored the verdict.
Speller::Verdict Speller::verdict(QStringView word) {
  if (!m_active)
    return Verdict::Right;
  QString key = word.toString();
  if (const auto found = m_verdicts.constFind(key); found != m_verdicts.cend())
    return *found ? Verdict::Right : Verdict::Wrong;
  if (!m_asked.contains(key)) {
    m_asked.insert(key);
    m_toAsk.append(std::move(key));
    askSoon();
  }
  return Verdict::Unknown;
}

// The words asked for while the window's thread handles one event go to the
// checker together.
void Speller::askSoon() {
  if (m_askQueued)
    return;
  m_askQueued = true;
  QMetaObject::invokeMethod(this, &Speller::askNow, Qt::QueuedConnection);
}

void Speller::askNow() {
  m_askQueued = false;
  // loadChosen() may have emptied the list since this call was queued.
  if (m_toAsk.isEmpty())
    return;
  QMetaObject::invokeMethod(m_worker, [worker = m_worker, generation = m_generation, words = std::move(m_toAsk)] {
    worker->check(generation, words);
  });
  // A list that was moved from is valid, but its content is not promised, so it is emptied for the
  // next batch.
  m_toAsk.clear();
}

void Speller::onChecked(int generation, const QStringList& right, const QStringList& wrong) {
  if (generation != m_generation)
    return;
  for (const QString& word : right)
    m_verdicts.insert(word, true);
  for (const QString& word : wrong)
    m_verdicts.insert(word, false);
  emit wordsChecked();
}

void Speller::setChecking(bool on) {
  if (on == m_choice.check)
    return;
  m_choice.check = on;
  // With no installed dictionary among the chosen there would be nothing to check with. One that
  // suits the system's languages is taken first, else the first in the list.
  if (on && chosenDictionaries().isEmpty()) {
    m_choice.languages = dictionariesForLanguages(m_installed, QLocale::system().uiLanguages());
    if (m_choice.languages.isEmpty() && !m_installed.isEmpty())
      m_choice.languages = {m_installed.first().code};
  }
  keepChoice();
}

void Speller::setChosen(const QString& code, bool chosen) {
  // While checking is off the menu shows no language chosen: the one
  // chosen then is the only one.
  if (chosen && !m_choice.check)
    m_choice.languages.clear();
  if (chosen && !m_choice.languages.contains(code))
    m_choice.languages.append(code);
  if (!chosen)
    m_choice.languages.removeAll(code);
  // With de_DE chosen and checking off, choosing fr leaves fr alone and turns checking on. Taking
  // away the last chosen language that is installed turns it off.
  if (chosen)
    m_choice.check = true;
  else if (chosenDictionaries().isEmpty())
    m_choice.check = false;
  keepChoice();
}

void Speller::keepChoice() {
  DiskQueue::instance().run([file = m_settingsFile, choice = m_choice] { spellingchoice::write(file, choice); });
  loadChosen();
  emit menuChanged();
}

void Speller::requestSuggestions(const QString& word) {
  // A word is asked for once per load: m_suggesting holds those under way, m_suggestions those
  // answered, even with an empty list.
  if (!m_active || m_suggestions.contains(word) || m_suggesting.contains(word))
    return;
  m_suggesting.insert(word);
  QMetaObject::invokeMethod(m_worker, [worker = m_worker, generation = m_generation, word] {
    worker->suggest(generation, word);
  });
}

// Nothing means there is no answer yet; an empty list means the answer held no suggestions.
std::optional<QStringList> Speller::suggestions(const QString& word) const {
  const auto found = m_suggestions.constFind(word);
  if (found == m_suggestions.cend())
    return std::nullopt;
  return *found;
}

void Speller::onSuggested(int generation, const QString& word, const QStringList& suggestions) {
  if (generation != m_generation)
    return;
  m_suggesting.remove(word);
  m_suggestions.insert(word, suggestions);
  emit suggestionsFound(word);
}

void Speller::addToDictionary(const QString& word) {
  if (word.isEmpty() || m_personal.contains(word))
    return;
  m_personal.insert(word);
  // The checker knows other forms of it too ("JOTTERLY" for "Jotterly"):
  // those are asked again.
  for (auto it = m_verdicts.begin(); it != m_verdicts.end();) {
    if (!it.value() && it.key().compare(word, Qt::CaseInsensitive) == 0) {
      // It has to leave m_asked as well: with no verdict but still marked as asked, it would not
      // be sent again and verdict() would stay at Unknown.
      m_asked.remove(it.key());
      it = m_verdicts.erase(it);
    } else {
      ++it;
    }
  }
  m_verdicts.insert(word, true);
  // Queued calls to the worker run in the order they were made, so checks sent after this one find
  // the word added.
  QMetaObject::invokeMethod(m_worker, [worker = m_worker, word] { worker->addWord(word); });
  if (!m_wordsFile.isEmpty()) {
    DiskQueue::instance()
        .run([file = m_wordsFile, word] { return personaldictionary::add(file, word); })
        .then(this, [this](const durable::Status& added) {
          if (!added.ok())
            tell(added.error().message());
        });
  }
  emit wordsAllowed();
}

void Speller::ignoreAll(const QString& word) {
  // Neither the file nor the worker learns of the word, so its other forms are still judged. It
  // outlives a change of languages, and start() forgets it.
  m_ignored.insert(word);
  m_verdicts.insert(word, true);
  emit wordsAllowed();
}

}  // namespace spelling
