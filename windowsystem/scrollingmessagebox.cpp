#include "scrollingmessagebox.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QStyle>

#include <algorithm>

namespace windowsystem {

ScrollingMessageBox::ScrollingMessageBox(QWidget* parent, const QString& title, const QString& text,
                                         bool information, QDialogButtonBox::StandardButtons buttons,
                                         QDialogButtonBox::StandardButton defaultButton, const QRect& available)
    : QDialog(parent) {
  setWindowTitle(title);
  auto* grid = new QGridLayout(this);

  if (information) {
    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(size, size));
    grid->addWidget(icon, 0, 0, Qt::AlignTop);
  }

  // A read-only text view rather than a label: it lays out only what is in
  // view, breaks words longer than a line, and lets the text be selected and
  // copied.
  auto* view = new QPlainTextEdit(this);
  view->setObjectName(QStringLiteral("text"));
  view->setReadOnly(true);
  view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  view->setFrameShape(QFrame::NoFrame);
  QPalette colours = view->palette();
  colours.setColor(QPalette::Base, colours.color(QPalette::Window));
  view->setPalette(colours);
  view->setPlainText(text);
  grid->addWidget(view, 0, 1);

  auto* box = new QDialogButtonBox(buttons, this);
  box->setCenterButtons(style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
  grid->addWidget(box, 1, 0, 1, 2);
  connect(box, &QDialogButtonBox::clicked, this,
          [this, box](QAbstractButton* pressed) { done(box->standardButton(pressed)); });
  if (QPushButton* initial = box->button(defaultButton)) {
    initial->setDefault(true);
    initial->setFocus();
  }

  // About 80 characters a line; two thirds of the screen's height leave room
  // for the window frame, which is not known before the box is shown.
  const int lineWidth = QFontMetrics(view->font()).averageCharWidth() * 80;
  resize(std::min(available.width() * 3 / 4, lineWidth + 100), available.height() * 2 / 3);
  setMaximumSize(available.size());
}

}  // namespace windowsystem
