/*
 * Builds a column of centred labels with a coloured rule under the first, and draws a rounded
 * border around it. The constructor makes all the children once, with the panel as their parent,
 * so Qt deletes them along with it. The border is no child but is painted afresh in each paint
 * event.
 */
#include "welcomepanel.h"

#include "author.h"
#include "designlook.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QColor kBorder(0x80, 0x00, 0x00);
const QColor kRule(0x00, 0x00, 0xFF);

QLabel* centredLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

WelcomePanel::WelcomePanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("abtframe"));
  // QFrame's own frame is off because paintEvent draws the border.
  setFrameShape(QFrame::NoFrame);
  designlook::styleWelcomePanel(this);

  auto* name = centredLabel(QString::fromUtf8(resources::kProductName), this);
  name->setObjectName(QStringLiteral("welcomeName"));
  QFont nameFont = name->font();
  nameFont.setPointSize(18);
  name->setFont(nameFont);

  auto* rule = new QFrame(this);
  rule->setObjectName(QStringLiteral("welcomeRule"));
  rule->setFixedSize(160, 4);
  // Without this the rule would not fill itself with the Window colour set below.
  rule->setAutoFillBackground(true);
  QPalette ruleColour = rule->palette();
  ruleColour.setColor(QPalette::Window, kRule);
  rule->setPalette(ruleColour);

  auto* comments = centredLabel(QStringLiteral("Comments and suggestions can be sent to the Author."), this);
  auto* author = centredLabel(QString::fromUtf8(resources::kAuthorName), this);
  author->setObjectName(QStringLiteral("welcomeAuthor"));
  QFont authorFont = author->font();
  authorFont.setBold(true);
  author->setFont(authorFont);
  auto* contact = centredLabel(QString::fromUtf8(resources::kContactAddress), this);
  contact->setObjectName(QStringLiteral("welcomeContact"));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  // This stretch and the one at the end share the spare height, which keeps the column centred
  // vertically.
  column->addStretch();
  column->addWidget(name);
  column->addWidget(rule, 0, Qt::AlignHCenter);
  column->addSpacing(12);
  column->addWidget(comments);
  column->addWidget(author);
  column->addWidget(contact);
  column->addStretch();
}

void WelcomePanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kBorder, 2));
  painter.setBrush(Qt::NoBrush);
  // A panel of 200 by 100 gets a border rectangle of 192 by 92, so the 2 pixel pen is not cut off
  // at the edges.
  painter.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 16, 16);
}
