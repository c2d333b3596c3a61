#include "designlook.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QToolBar>
#include <QWidget>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace designlook {

namespace {

constexpr double kWindowPointSize = 8.25;
// The toolbar's captions are a little smaller, so that "Make HTML" fits
// its button of 1005 twips with room to spare.
constexpr double kToolbarPointSize = 8.0;
constexpr double kNotePointSize = 9.75;

const QColor kListBackground(210, 216, 182);
const QColor kNoteInfoBackground(224, 224, 224);
const QColor kText(Qt::black);
const QColor kTextOnHighlight(Qt::white);

// Half a point above the WCAG 2 minimum of 4.5 : 1 for text of this size:
// the antialiased thin strokes of small text never quite reach pure white.
constexpr double kHighlightContrast = 5.0;

// WCAG 2 relative luminance and contrast ratio.
double luminance(const QColor& colour) {
  const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// In every colour group, so the colours hold in an inactive window and in a
// disabled control alike.
void setColours(QWidget* control, std::initializer_list<std::pair<QPalette::ColorRole, QColor>> colours) {
  QPalette palette = control->palette();
  for (const auto& [role, colour] : colours)
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      palette.setColor(group, role, colour);
  control->setPalette(palette);
}

QWidget* control(QWidget* area, const char* name) {
  auto* found = area->findChild<QWidget*>(QLatin1String(name));
  Q_ASSERT(found);
  return found;
}

}  // namespace

// The design's family where it is installed, else Liberation Sans, which has
// Arial's widths, close to the design's; the font configuration's usual
// stand-in for an unknown name (DejaVu Sans on Debian) is much wider, and
// would no longer fit the design's places.
QFont designFont(double pointSize, bool bold) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(pointSize);
  font.setBold(bold);
  return font;
}

QColor readableHighlight(const QPalette& palette) {
  QColor colour = palette.color(QPalette::Active, QPalette::Highlight).toHsl();
  colour.setAlpha(255);
  while (contrast(colour, kTextOnHighlight) < kHighlightContrast && colour.lightness() > 0)
    colour.setHsl(colour.hslHue(), colour.hslSaturation(), colour.lightness() - 1);
  return colour.toRgb();
}

void styleNotesArea(QWidget* mainframe) {
  // The buttons, the status bar and the labels not named below.
  mainframe->setFont(designFont());

  // Bold white on the highlight colour. Selected text shows inverted, the
  // highlight colour on white: the usual selection colours would be the
  // box's own.
  QWidget* title = control(mainframe, "txttitle");
  title->setFont(designFont(kWindowPointSize, true));
  const QColor highlight = readableHighlight(title->palette());
  setColours(title, {{QPalette::Base, highlight},
                     {QPalette::Text, kTextOnHighlight},
                     {QPalette::Highlight, kTextOnHighlight},
                     {QPalette::HighlightedText, highlight}});

  setColours(control(mainframe, "lab_noteinfo"),
             {{QPalette::Window, kNoteInfoBackground}, {QPalette::WindowText, kText}});

  QFont noteFont(QStringLiteral("Arial"));
  noteFont.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  noteFont.setStyleHint(QFont::SansSerif);
  noteFont.setPointSizeF(kNotePointSize);
  control(mainframe, "txtcontent")->setFont(noteFont);

  QWidget* header = control(mainframe, "lab_notes");
  header->setFont(designFont(kWindowPointSize, true));
  setColours(header, {{QPalette::Window, kListBackground}, {QPalette::WindowText, kText}});

  // Fixed pitch, so the titles line up behind their dates.
  QWidget* list = control(mainframe, "List1");
  QFont entryFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  entryFont.setPointSizeF(kWindowPointSize);
  list->setFont(entryFont);
  setColours(list, {{QPalette::Base, kListBackground},
                    {QPalette::Text, kText},
                    {QPalette::Highlight, highlight},
                    {QPalette::HighlightedText, kTextOnHighlight}});

  control(mainframe, "labdate")->setFont(designFont(kWindowPointSize, true));
}

void styleToolbar(QToolBar* toolbar) { toolbar->setFont(designFont(kToolbarPointSize)); }

void styleWelcomePanel(QWidget* panel) { panel->setFont(designFont()); }

}  // namespace designlook
