/*
 * Runs a modal pick-one-line dialog and returns the chosen row, or lets a script held in one
 * function-level static stand in for the user. Each call to choose() looks at that script first
 * and builds widgets only when scripting is off. The setup calls share the same state, so
 * setScripted() has to come before queueAnswer(): it empties the queue.
 */
#include "choicedialog.h"

#include "messagebox.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QQueue>
#include <QVBoxLayout>

#include <algorithm>

namespace windowsystem {
namespace {

struct Script {
  bool on = false;
  QQueue<std::optional<int>> answers;
  QList<ChoiceDialog::Shown> shown;
};

Script& script() {
  static Script instance;
  return instance;
}

// About as wide as its longest line, within reason.
int listWidth(const QListWidget& list, const QStringList& lines) {
  const QFontMetrics metrics(list.font());
  int widest = 0;
  for (const QString& line : lines)
    widest = std::max(widest, metrics.horizontalAdvance(line));
  // With an average character width of 7 the bounds are 280 and 630: a widest line of 300 gives
  // 340, one of 700 gives 630.
  return std::clamp(widest + 40, metrics.averageCharWidth() * 40, metrics.averageCharWidth() * 90);
}

}  // namespace

std::optional<int> ChoiceDialog::choose(QWidget* parent, const QString& title, const QString& text,
                                        const QStringList& lines, const QString& takeCaption) {
  const QString caption = title.isEmpty() ? MessageBox::programTitle() : title;
  Script& scripted = script();
  // Tested before the empty-list return, so a scripted use with no lines is still recorded and
  // still takes an answer.
  if (scripted.on) {
    scripted.shown.append(Shown{caption, text, lines});
    return scripted.answers.isEmpty() ? std::nullopt : scripted.answers.dequeue();
  }
  if (lines.isEmpty())
    return std::nullopt;

  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("choicedialog"));
  dialog.setWindowTitle(caption);
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(text, &dialog);
  // QLabel otherwise guesses the format, and text that looks like markup would lose its tags.
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);
  auto* list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("choices"));
  list->setAccessibleName(text);
  list->addItems(lines);
  // Row 0 exists, since an empty list has returned above.
  list->setCurrentRow(0);
  list->setMinimumWidth(listWidth(*list, lines));
  label->setBuddy(list);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(takeCaption);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Enter in the list comes here as well as to the default button.
  QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
  list->setFocus(Qt::OtherFocusReason);

  if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0)
    return std::nullopt;
  return list->currentRow();
}

void ChoiceDialog::setScripted(bool scripted) {
  // Switching either way drops leftover answers and records, so none reach the next test.
  script().on = scripted;
  script().answers.clear();
  script().shown.clear();
}

void ChoiceDialog::queueAnswer(std::optional<int> answer) { script().answers.enqueue(answer); }

// Leaves the record empty, while the mode and the queued answers stay.
QList<ChoiceDialog::Shown> ChoiceDialog::takeShown() { return std::exchange(script().shown, {}); }

}  // namespace windowsystem
