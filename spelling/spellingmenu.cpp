#include "spellingmenu.h"

#include "speller.h"

namespace spelling {

SpellingMenu::SpellingMenu(Speller& speller, QWidget* parent)
    : QMenu(QStringLiteral("&Spelling"), parent), m_speller(speller) {
  setObjectName(QStringLiteral("m_spelling"));
  connect(&speller, &Speller::menuChanged, this, &SpellingMenu::rebuild);
  rebuild();
}

void SpellingMenu::rebuild() {
  clear();
  QAction* check = addAction(QStringLiteral("&Check Spelling"));
  check->setObjectName(QStringLiteral("m_checkspelling"));
  check->setCheckable(true);
  const bool any = !m_speller.installed().isEmpty();
  // Until the dictionaries have been looked for (right after the window's
  // first painting) there is nothing to choose yet.
  check->setEnabled(m_speller.dictionariesFound() && any);
  check->setChecked(any && m_speller.checking());
  // Queued: the menu is rebuilt as the choice changes, under this action.
  connect(check, &QAction::toggled, this, [this](bool on) {
    QMetaObject::invokeMethod(this, [this, on] { m_speller.setChecking(on); }, Qt::QueuedConnection);
  });
  if (!m_speller.dictionariesFound())
    return;
  addSeparator();
  if (!any) {
    QAction* none = addAction(QStringLiteral("No dictionaries installed"));
    none->setObjectName(QStringLiteral("m_nodictionaries"));
    none->setEnabled(false);
    return;
  }
  for (const Dictionary& dictionary : m_speller.installed()) {
    // A name is shown as it is: an "&" in it marks no access key.
    QAction* language = addAction(QString(dictionary.name).replace(QLatin1Char('&'), QLatin1String("&&")));
    language->setObjectName(QStringLiteral("m_spelling_") + dictionary.code);
    language->setCheckable(true);
    language->setChecked(m_speller.checking() && m_speller.isChosen(dictionary.code));
    connect(language, &QAction::toggled, this, [this, code = dictionary.code](bool on) {
      QMetaObject::invokeMethod(this, [this, code, on] { m_speller.setChosen(code, on); }, Qt::QueuedConnection);
    });
  }
}

}  // namespace spelling
