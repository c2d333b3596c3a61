#pragma once

#include <QMenu>

namespace spelling {

class Speller;

// Options > Spelling: "Check Spelling", then the installed languages, any
// number of them chosen at once; or, with none installed, the disabled
// "No dictionaries installed". Rebuilt whenever the speller's dictionaries
// or choice change.
class SpellingMenu : public QMenu {
  Q_OBJECT

 public:
  SpellingMenu(Speller& speller, QWidget* parent = nullptr);

 private:
  void rebuild();

  Speller& m_speller;
};

}  // namespace spelling
