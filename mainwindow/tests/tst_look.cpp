// How the main window reads: its text against its background, measured on
// the rendered window under a light and a dark palette, every caption whole
// at the desktop's font sizes, and the note on show while a menu is open.
// CTest runs this program once per scale factor of high-resolution screens
// (see CMakeLists.txt).

#include "windowfixture.h"

#include <QApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QHash>
#include <QTextItem>

#include <cmath>
#include <utility>

namespace {

// WCAG 2 relative luminance and contrast ratio.
double luminance(QRgb colour) {
  const auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

double contrast(QRgb a, QRgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString rgb(QRgb colour) { return QStringLiteral("(%1,%2,%3)").arg(qRed(colour)).arg(qGreen(colour)).arg(qBlue(colour)); }

// An area of the rendered window as a reader sees it: the background is the
// colour most of its pixels have, the text the pixel that stands out most
// from it. Ink counts the pixels that stand out at all, so an area without
// text is told from one whose text cannot be read.
struct Reading {
  QRgb background = 0;
  QRgb text = 0;
  int ink = 0;
  double ratio() const { return contrast(text, background); }
};

Reading read(const QImage& image, const QRegion& area) {
  QHash<QRgb, int> counts;
  for (const QRect& rect : area)
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      for (int x = rect.left(); x <= rect.right(); ++x)
        ++counts[image.pixel(x, y) | 0xff000000];
  Reading reading;
  int most = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) {
      most = it.value();
      reading.background = it.key();
    }
  reading.text = reading.background;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    const double ratio = contrast(it.key(), reading.background);
    if (ratio > 1.5)
      reading.ink += it.value();
    if (ratio > reading.ratio())
      reading.text = it.key();
  }
  return reading;
}

// What shows of a rectangle of a control: the siblings stacked above it
// cover their part (the design lets some controls overlap by a pixel).
QRegion unobscured(const QWidget* control, const QRect& rect) {
  QRegion shown(rect);
  const QObjectList& siblings = control->parentWidget()->children();
  for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(control)) + 1; i < siblings.size(); ++i) {
    const auto* sibling = qobject_cast<const QWidget*>(siblings[i]);
    if (sibling && sibling->isVisible())
      shown -= sibling->geometry().translated(-control->pos());
  }
  return shown;
}

// Where a region of a control lies on the window's grabbed image, in the
// image's own pixels (more than the window's at a scale factor above 1).
QRegion onImage(const QWidget* control, const QRegion& region, const QWidget* window, const QImage& image) {
  const QPoint offset = control->mapTo(window, QPoint(0, 0));
  const qreal ratio = image.devicePixelRatio();
  QRegion pixels;
  for (const QRect& rect : region) {
    const QRectF logical(rect.translated(offset));
    pixels += QRectF(logical.topLeft() * ratio, logical.size() * ratio).toAlignedRect().intersected(image.rect());
  }
  return pixels;
}

struct Area {
  QString name;
  const QWidget* control;
  QRect rect;  // in the control's coordinates
};

// Reads the areas on the rendered window; adds to failures those whose
// text does not read. Gives the readings by the areas' names.
QHash<QString, Reading> readAreas(QWidget* window, const QList<Area>& areas, QStringList& failures) {
  const QImage image = window->grab().toImage();
  QHash<QString, Reading> readings;
  for (const Area& area : areas) {
    const Reading reading = read(image, onImage(area.control, unobscured(area.control, area.rect), window, image));
    readings.insert(area.name, reading);
    if (reading.ink < 10 || reading.ratio() < 4.5)
      failures << QStringLiteral("%1: text %2 on %3, %4 : 1, %5 text pixels")
                      .arg(area.name, rgb(reading.text), rgb(reading.background))
                      .arg(reading.ratio(), 0, 'f', 2)
                      .arg(reading.ink);
  }
  return readings;
}

QPalette darkPalette(const QColor& highlight) {
  QPalette dark;
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool disabled = group == QPalette::Disabled;
    const QColor text = disabled ? QColor(128, 128, 128) : QColor(Qt::white);
    dark.setColor(group, QPalette::Window, QColor(53, 53, 53));
    dark.setColor(group, QPalette::WindowText, text);
    dark.setColor(group, QPalette::Base, QColor(35, 35, 35));
    dark.setColor(group, QPalette::AlternateBase, QColor(60, 60, 60));
    dark.setColor(group, QPalette::Text, text);
    dark.setColor(group, QPalette::Button, QColor(53, 53, 53));
    dark.setColor(group, QPalette::ButtonText, text);
    dark.setColor(group, QPalette::BrightText, Qt::red);
    dark.setColor(group, QPalette::Light, QColor(80, 80, 80));
    dark.setColor(group, QPalette::Midlight, QColor(66, 66, 66));
    dark.setColor(group, QPalette::Mid, QColor(40, 40, 40));
    dark.setColor(group, QPalette::Dark, QColor(25, 25, 25));
    dark.setColor(group, QPalette::Shadow, Qt::black);
    dark.setColor(group, QPalette::Highlight, highlight);
    dark.setColor(group, QPalette::HighlightedText, Qt::white);
    dark.setColor(group, QPalette::PlaceholderText, QColor(128, 128, 128));
  }
  return dark;
}

// A paint device that keeps, of everything a control paints, only its texts
// and the box each takes (the advance, and the font's ascent and descent).
// The strings show whether a caption was drawn whole or elided; the boxes
// whether the whole text lies where the control shows it.
struct DrawnText {
  QString text;
  QRectF box;
};

class TextRecorder : public QPaintDevice {
 public:
  explicit TextRecorder(const QWidget* control) : m_control(control), m_engine(&texts) {}
  QPaintEngine* paintEngine() const override { return &m_engine; }
  QList<DrawnText> texts;

 protected:
  // The control's own resolution, so text is laid out as on screen.
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return m_control->width();
      case PdmHeight: return m_control->height();
      case PdmWidthMM: return m_control->widthMM();
      case PdmHeightMM: return m_control->heightMM();
      case PdmNumColors: return m_control->colorCount();
      case PdmDepth: return m_control->depth();
      case PdmDpiX: return m_control->logicalDpiX();
      case PdmDpiY: return m_control->logicalDpiY();
      case PdmPhysicalDpiX: return m_control->physicalDpiX();
      case PdmPhysicalDpiY: return m_control->physicalDpiY();
      case PdmDevicePixelRatio: return static_cast<int>(m_control->devicePixelRatio());
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(std::lround(m_control->devicePixelRatioF() * devicePixelRatioFScale()));
    }
    return 0;
  }

 private:
  class Engine : public QPaintEngine {
   public:
    explicit Engine(QList<DrawnText>* texts) : QPaintEngine(AllFeatures), m_texts(texts) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
      const QRectF box(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
      // Back from the device's pixels to the control's.
      const qreal ratio = painter()->device()->devicePixelRatioF();
      const QRectF onDevice = painter()->deviceTransform().mapRect(box);
      m_texts->append({item.text(), QRectF(onDevice.topLeft() / ratio, onDevice.size() / ratio)});
    }
    Type type() const override { return User; }

   private:
    QList<DrawnText>* m_texts;
  };

  const QWidget* m_control;
  mutable Engine m_engine;
};

// What of a control's text does not show: elided, or drawn beyond the area
// where the control shows text.
QStringList cut(QWidget* control, const QString& name, const QString& text) {
  TextRecorder recorder(control);
  control->render(&recorder, QPoint(), QRegion(), QWidget::DrawWindowBackground);
  const auto* frame = qobject_cast<const QFrame*>(control);
  const QRectF shown = frame ? frame->contentsRect() : control->rect();

  QStringList failures;
  QString drawn;
  for (const DrawnText& piece : recorder.texts) {
    drawn += piece.text;
    // A hundredth of a pixel for the rounding of font metrics.
    if (!shown.adjusted(-0.01, -0.01, 0.01, 0.01).contains(piece.box))
      failures << QStringLiteral("%1: \"%2\" takes %3,%4 %5x%6, shown is %7,%8 %9x%10")
                      .arg(name, piece.text)
                      .arg(piece.box.x()).arg(piece.box.y()).arg(piece.box.width()).arg(piece.box.height())
                      .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height());
  }
  if (recorder.texts.isEmpty())
    failures << QStringLiteral("%1: no text drawn").arg(name);
  // Word wrap draws a text as lines, without the blanks between them.
  const auto squeezed = [](QString s) { return s.remove(QLatin1Char(' ')).remove(QChar::LineSeparator); };
  if (!text.isNull() && squeezed(drawn) != squeezed(text))
    failures << QStringLiteral("%1: \"%2\" drawn as \"%3\"").arg(name, text, drawn);
  return failures;
}

}  // namespace

class LookTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanup();
  void textReadsOnItsBackground_data();
  void textReadsOnItsBackground();
  void nothingIsCut_data();
  void nothingIsCut();
  void anOpenMenuLeavesTheNoteOnShow_data();
  void anOpenMenuLeavesTheNoteOnShow();

 private:
  QPalette m_systemPalette;
  QFont m_systemFont;
};

void LookTest::initTestCase() {
  m_systemPalette = QApplication::palette();
  m_systemFont = QApplication::font();
  // The scale factor CTest gives really reaches the window.
  const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
  WindowFixture f;
  const mainfrm* window = f.openThreeNotes();
  QCOMPARE(window->devicePixelRatioF(), scale.isEmpty() ? 1.0 : scale.toDouble());
}

void LookTest::cleanup() {
  QApplication::setPalette(m_systemPalette);
  QApplication::setFont(m_systemFont);
}

void LookTest::textReadsOnItsBackground_data() {
  QTest::addColumn<QPalette>("palette");
  QTest::newRow("light") << m_systemPalette;
  QTest::newRow("dark") << darkPalette(QColor(42, 130, 218));
  // Light enough that white on it does not read.
  QTest::newRow("dark, light highlight") << darkPalette(QColor(61, 174, 233));
}

void LookTest::textReadsOnItsBackground() {
  QFETCH(QPalette, palette);
  QApplication::setPalette(palette);

  QStringList failures;
  {
    WindowFixture f;
    mainfrm* window = f.openThreeNotes();
    windowsystem::ListBox* list = f.list();
    QCOMPARE(list->currentRow(), 2);
    const auto entry = [list](int row) {
      const QRect rect = list->visualRect(list->model()->index(row, 0)).intersected(list->viewport()->rect());
      return QRect(list->viewport()->mapTo(list, rect.topLeft()), rect.size());
    };
    const auto inside = [&f](const char* name, int margin) {
      return f.get<QWidget>(name)->rect().adjusted(margin, margin, -margin, -margin);
    };
    auto* title = f.title();
    QHash<QString, Reading> readings = readAreas(window, {
        {QStringLiteral("List1 entry"), list, entry(0)},
        {QStringLiteral("List1 selected entry"), list, entry(2)},
        {QStringLiteral("lab_notes"), f.get<QLabel>("lab_notes"), f.get<QLabel>("lab_notes")->contentsRect()},
        {QStringLiteral("lab_noteinfo"), f.get<QWidget>("lab_noteinfo"), inside("lab_noteinfo", 0)},
        {QStringLiteral("txttitle"), title, inside("txttitle", 3)},
        {QStringLiteral("labdate"), f.get<QWidget>("labdate"), inside("labdate", 0)},
        {QStringLiteral("StatusBar1"), f.get<QWidget>("StatusBar1"), inside("StatusBar1", 2)},
    }, failures);
    // Selected text in the title box, long enough to fill it.
    QString longTitle = QStringLiteral("Selected text");
    while (title->fontMetrics().horizontalAdvance(longTitle) < 2 * title->width())
      longTitle += QStringLiteral(" fills the box");
    title->setText(longTitle);
    title->setFocus();
    title->selectAll();
    QTRY_VERIFY(title->hasFocus());
    readings.insert(readAreas(window, {{QStringLiteral("txttitle selected"), title, inside("txttitle", 3)}}, failures));
    // A selection stands out from what is not selected (the WCAG minimum
    // for parts of a control is 3 : 1).
    for (const auto& [selected, plain] : {std::pair(QStringLiteral("List1 selected entry"), QStringLiteral("List1 entry")),
                                          std::pair(QStringLiteral("txttitle selected"), QStringLiteral("txttitle"))}) {
      const double ratio = contrast(readings[selected].background, readings[plain].background);
      if (ratio < 3)
        failures << QStringLiteral("%1: %2 on %3, %4 : 1")
                        .arg(selected, rgb(readings[selected].background), rgb(readings[plain].background))
                        .arg(ratio, 0, 'f', 2);
    }
  }
  {
    WindowFixture f;
    mainfrm* window = f.open(std::nullopt);
    QList<Area> areas;
    for (const QLabel* label : f.get<QWidget>("abtframe")->findChildren<QLabel*>())
      areas.append({QStringLiteral("welcome \"%1\"").arg(label->text()), label, label->rect()});
    QVERIFY(!areas.isEmpty());
    readAreas(window, areas, failures);
  }
  QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

void LookTest::nothingIsCut_data() {
  QTest::addColumn<double>("pointSize");
  for (const double size : {9.0, 10.0, 11.0, 12.0, 13.0, 14.0})
    QTest::addRow("system font %g pt", size) << size;
}

void LookTest::nothingIsCut() {
  QFETCH(double, pointSize);
  QFont systemFont = m_systemFont;
  systemFont.setPointSizeF(pointSize);
  QApplication::setFont(systemFont);

  WindowFixture f;
  mainfrm* window = f.openThreeNotes();
  // A short date of the system longer than its ten characters is shown in
  // this form instead, so no date is wider.
  f.get<QLabel>("labdate")->setText(QStringLiteral("2026-12-22"));

  QStringList failures;
  for (QLabel* label : window->findChildren<QLabel*>())
    if (label->isVisible() && !label->text().isEmpty())
      failures << cut(label, label->objectName(), label->text());
  for (QToolButton* button : f.get<QWidget>("cmdframe")->findChildren<QToolButton*>())
    failures << cut(button, button->objectName(), button->text());
  for (QAction* action : f.get<QToolBar>("Toolbar1")->actions()) {
    if (action->isSeparator())
      continue;
    QWidget* button = f.get<QToolBar>("Toolbar1")->widgetForAction(action);
    if (!button->isVisible())
      failures << QStringLiteral("toolbar \"%1\": not shown").arg(action->text());
    else
      failures << cut(button, QStringLiteral("toolbar \"%1\"").arg(action->text()), action->text());
  }
  failures << cut(f.get<QStatusBar>("StatusBar1"), QStringLiteral("StatusBar1"), f.status());
  // The title box scrolls its text sideways; its height must take it.
  failures << cut(f.title(), QStringLiteral("txttitle"), QString());
  QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

void LookTest::anOpenMenuLeavesTheNoteOnShow_data() {
  QTest::addColumn<QByteArray>("menu");
  QTest::addColumn<int>("key");
  QTest::addColumn<bool>("recentFiles");
  QTest::newRow("File") << QByteArray("m_file") << int(Qt::Key_F) << false;
  QTest::newRow("File, Recent Files open") << QByteArray("m_file") << int(Qt::Key_F) << true;
  QTest::newRow("Edit") << QByteArray("m_edit") << int(Qt::Key_E) << false;
  QTest::newRow("Options") << QByteArray("m_options") << int(Qt::Key_O) << false;
}

// A menu opens over the notes area: File, the widest and the only one that
// starts at the window's left edge, over the left ends of the title, the
// info line and the text, where a short note's lie whole. Under it the
// window keeps the note on show, drawn as it was.
void LookTest::anOpenMenuLeavesTheNoteOnShow() {
  QFETCH(QByteArray, menu);
  QFETCH(int, key);
  QFETCH(bool, recentFiles);
  WindowFixture f;
  mainfrm* window = f.openThreeNotes();
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window));
  const QList<QWidget*> noteOnShow{f.title(), f.get<QWidget>("lab_noteinfo"), f.content()};
  QList<QImage> drawn;
  for (QWidget* shown : noteOnShow)
    drawn << shown->grab().toImage();

  QTest::keyClick(window, Qt::Key(key), Qt::AltModifier);
  QMenu* opened = f.menu(menu.constData());
  QTRY_VERIFY(opened->isVisible());
  QList<QMenu*> popups{opened};
  if (recentFiles) {
    QMenu* recent = f.menu("m_recentfiles");
    opened->setActiveAction(recent->menuAction());
    QTest::keyClick(opened, Qt::Key_Right);
    QTRY_VERIFY(recent->isVisible());
    popups.prepend(recent);
  }
  // Whatever opening it set off has run.
  QTest::qWait(50);

  QCOMPARE(f.title()->text(), QStringLiteral("[1] Third"));
  QCOMPARE(f.label("lab_noteinfo"), QStringLiteral("Created on : 05/06/22.   Size : 5 Bytes"));
  QCOMPARE(f.content()->text(), QStringLiteral("three"));
  for (qsizetype i = 0; i < noteOnShow.size(); ++i) {
    QVERIFY2(noteOnShow[i]->isVisible(), qPrintable(noteOnShow[i]->objectName()));
    QVERIFY2(noteOnShow[i]->grab().toImage() == drawn[i], qPrintable(noteOnShow[i]->objectName()));
  }
  for (QMenu* popup : popups)
    popup->close();
}

QTEST_MAIN(LookTest)
#include "tst_look.moc"
