#pragma once

#include <QMenuBar>

namespace windowsystem {

// A menu bar whose corner widgets are reached on the accessibility bus as
// its children, after its menus. Qt's own menu bar offers only its menus
// there, so a field in its corner (setCornerWidget) could be seen on the
// screen but never reached by a screen reader's navigation.
class MenuBar : public QMenuBar {
  Q_OBJECT

 public:
  explicit MenuBar(QWidget* parent = nullptr);
};

}  // namespace windowsystem
