#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace windowsystem {

// A modal dialog that offers a list of lines to choose one from, with a
// button that takes the chosen line and Cancel. The first line starts
// chosen; Enter or a double click takes the chosen line, Escape takes none.
// Without a title of its own it shows the program's title.
//
// A test can script it as the message boxes are scripted: while scripting
// is on, each use is recorded instead of shown and answered with the next
// queued answer (none, as Cancel, when nothing is queued).
class ChoiceDialog {
 public:
  // The index of the line taken, or nothing.
  static std::optional<int> choose(QWidget* parent, const QString& title, const QString& text,
                                   const QStringList& lines, const QString& takeCaption);

  struct Shown {
    QString title;
    QString text;
    QStringList lines;
  };

  // Tests only.
  static void setScripted(bool scripted);
  static void queueAnswer(std::optional<int> answer);
  static QList<Shown> takeShown();
};

}  // namespace windowsystem
