#include "frmabout.h"

#include "author.h"
#include "designplace.h"
#include "drawncontrols.h"
#include "jotterly_version.h"
#include "pictures.h"
#include "twips.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

using about::TwipsRect;

namespace {

// The design's family, asked for by name. Where it is not installed, the
// font configuration's usual stand-in (DejaVu Sans on Debian) is so much
// wider that the texts no longer fit their design places and are cut off;
// Liberation Sans, with Arial's metrics, is close to the design's widths.
QFont designFont(double pointSize, bool bold = false) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
  font.setPointSizeF(pointSize);
  font.setBold(bold);
  return font;
}

constexpr double kWindowPointSize = 8.25;
constexpr double kNamePointSize = 13.5;
constexpr double kWebAddressPointSize = 9.75;

// The product name is shown in two colours: its first word-like part in
// dark red, the rest in grey.
constexpr int kNameSplit = 3;  // "Jot" + "terly"

const QColor kDarkRed(0x80, 0x00, 0x00);
const QColor kDarkGrey(0x40, 0x40, 0x40);
const QColor kDarkBlue(0x00, 0x00, 0xC0);
const QColor kBlue(0x00, 0x00, 0xFF);

void setTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

QLabel* addLabel(QWidget* window, const char* objectName, const QString& text,
                 const TwipsRect& place, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
  auto* label = new QLabel(text, window);
  label->setObjectName(QString::fromLatin1(objectName));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(alignment);
  about::placeAt(label, place);
  return label;
}

}  // namespace

frmAbout::frmAbout() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("About %1").arg(QString::fromUtf8(resources::kProductName)));
  setWindowIcon(resources::windowIcon());
  setAttribute(Qt::WA_DeleteOnClose);
  // Its labels take no focus, so the window itself has the keyboard.
  setFocusPolicy(Qt::StrongFocus);

  // White whatever the desktop's colour scheme, so the text is black on it
  // too; the highlight colour of the frame stays the desktop's.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::WindowText, Qt::black);
  setPalette(palette);
  setAutoFillBackground(true);
  setFont(designFont(kWindowPointSize));

  using windowsystem::twipsToPixels;
  setFixedSize(twipsToPixels(3960, this), twipsToPixels(3360, this));

  buildControls();

  // Deactivation by another window of the program is told by the window
  // that takes the focus, not by this one losing it: after the user has
  // been to another program this window is no longer active, yet coming
  // back to the main window must still close it.
  connect(qApp, &QGuiApplication::focusWindowChanged, this,
          &frmAbout::closeWhenAnotherWindowActivates);
}

void frmAbout::buildControls() {
  const QString productName = QString::fromUtf8(resources::kProductName);

  QLabel* nameStart = addLabel(this, "Label2", productName.left(kNameSplit), {480, 120, 1095, 375});
  nameStart->setFont(designFont(kNamePointSize, true));
  setTextColour(nameStart, kDarkRed);

  // Sized to its text and set directly after the first part, so the two
  // read as one word whichever font stands in for the design's.
  QLabel* nameRest = addLabel(this, "Label3", productName.mid(kNameSplit), {1320, 120, 1170, 375});
  nameRest->setFont(designFont(kNamePointSize));
  setTextColour(nameRest, kDarkGrey);
  nameRest->adjustSize();
  nameRest->move(nameStart->x() + nameStart->fontMetrics().horizontalAdvance(nameStart->text()),
                 nameStart->y());

  m_version = addLabel(this, "lab_version", QStringLiteral("Version"), {2640, 120, 1215, 255});

  auto* nameRule = new about::HorizontalLine(this, kBlue, 4);
  nameRule->setObjectName(QStringLiteral("Line1"));
  nameRule->placeAt(360, 2640, 480);

  QLabel* comments = addLabel(this, "Label1",
                              QStringLiteral("Comments and suggestions can be sent to the Author."),
                              {360, 600, 2295, 375}, Qt::AlignHCenter | Qt::AlignTop);
  comments->setWordWrap(true);

  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("Picture1"));
  about::placeAt(picture, {2880, 720, 615, 615});
  picture->setAutoFillBackground(true);
  picture->setAlignment(Qt::AlignCenter);
  const int iconSize = windowsystem::twipsToPixels(480, this);  // 32 pixels at 96 dpi
  picture->setPixmap(resources::windowIcon().pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
  picture->setAccessibleName(productName);

  QLabel* author = addLabel(this, "Label5", QString::fromUtf8(resources::kAuthorName),
                            {360, 1080, 2295, 255}, Qt::AlignHCenter | Qt::AlignTop);
  author->setFont(designFont(kWindowPointSize, true));
  setTextColour(author, kDarkGrey);

  QLabel* contact = addLabel(this, "Label4", QString::fromUtf8(resources::kContactAddress),
                             {720, 1320, 1575, 255}, Qt::AlignHCenter | Qt::AlignTop);
  setTextColour(contact, kDarkBlue);

  auto* crossRule = new about::HorizontalLine(this, Qt::black, 1);
  crossRule->setObjectName(QStringLiteral("Line2"));
  crossRule->placeAt(120, 3840, 1800);

  QLabel* description = addLabel(
      this, "Label6",
      QStringLiteral("%1 is designed for managing your text notes in a simple and effective way. "
                     "I think it doesn't require much time to understand the software. For more "
                     "information read the jtreadme.txt file provided with the distribution. Or "
                     "get the latest version at")
          .arg(productName),
      {240, 1800, 3495, 1215}, Qt::AlignHCenter | Qt::AlignTop);
  description->setWordWrap(true);

  // Completes the description's sentence; plain text, not a link.
  QLabel* web = addLabel(this, "Label7", QString::fromUtf8(resources::kWebAddress),
                         {720, 3000, 2655, 255});
  web->setFont(designFont(kWebAddressPointSize));
  setTextColour(web, kDarkBlue);

  auto* frame = new about::HighlightFrame(this, 5);
  frame->setObjectName(QStringLiteral("Shape2"));
  about::placeAt(frame, {0, 0, 3975, 3375});
}

frmAbout* frmAbout::showNew() {
  auto* window = new frmAbout;
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

// Activate: each time the window becomes the active one.
void frmAbout::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    m_hasBeenActive = true;
    showRevision();
  }
  QWidget::changeEvent(event);
}

void frmAbout::showRevision() {
  m_version->setText(QStringLiteral("Revision %1.%2")
                         .arg(resources::kVersionMajor)
                         .arg(resources::kVersionMinor));
}

void frmAbout::showEvent(QShowEvent* event) {
  if (!event->spontaneous())
    centreOnScreen();
  QWidget::showEvent(event);
}

// The screen of the window the user was working in, usually the main window.
void frmAbout::centreOnScreen() {
  const QWidget* active = QApplication::activeWindow();
  const QScreen* screen = active && active != this ? active->screen() : QGuiApplication::primaryScreen();
  if (!screen)
    return;
  const QRect area = screen->availableGeometry();
  move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

// A click anywhere in the window closes it, on its labels and picture as
// much as on the bare surface: the labels take no mouse input, so their
// clicks reach the window, and to the user they are all one surface.
void frmAbout::mousePressEvent(QMouseEvent* event) {
  event->setAccepted(event->button() == Qt::LeftButton);
}

void frmAbout::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    close();
}

// Escape and Enter close it, as they close any message-like window; the
// window has nothing else to do with keys.
void frmAbout::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      close();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

// Deactivate: another window of the program has become the active window.
// Going to another program (no focus window of ours) leaves the window open,
// as it would leave the main window; the window only closes once the user
// comes back to another of the program's windows. Until it has been active
// it has nothing to lose, so an activation of the main window still on its
// way when this window appears does not close it.
void frmAbout::closeWhenAnotherWindowActivates(QWindow* focusWindow) {
  if (!m_hasBeenActive || !focusWindow || focusWindow == windowHandle())
    return;
  close();
}
