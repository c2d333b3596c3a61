// The list box works out its entries' geometry from their row instead of
// laying out every row: it must still scroll, hit, move, select and paint as
// a QListView with uniform item sizes does, and never visit every row.

#include "listbox.h"

#include <QAccessible>
#include <QLineEdit>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

#include <memory>

using windowsystem::ListBox;

namespace {

// Both "%1" places take the same five-digit, zero-padded number, counted from 1: row 0 gives
// "00001  Entry number 00001". Up to row 99998 the texts thus have equal length, which fits the
// uniform item sizes the reference works with.
QStringList entries(int count) {
  QStringList texts;
  for (int row = 0; row < count; ++row)
    texts.append(QStringLiteral("%1  Entry number %1").arg(row + 1, 5, 10, QLatin1Char('0')));
  return texts;
}

// The list box and the QListView it must behave like, side by side in one
// window (so that both paint as active or inactive alike) over one model.
struct Pair {
  Pair(int count, QSize size, QAbstractItemView::ScrollMode mode) : model(entries(count)) {
    // First in the focus chain, so that the window gives it the focus when shown.
    elsewhere.setParent(&window);
    // With uniform sizes QListView takes one entry's size for all of them, the same simplification
    // the list box makes, so the two are comparable.
    reference.setUniformItemSizes(true);
    // QListView has no focus frame; everything else must be alike.
    list.setFocusFrameShown(false);
    int left = 0;
    // The views stand side by side with a gap of 100: for a width of 300 the list box is at x = 0,
    // the reference at x = 400, and the window becomes 800 wide. Both get identical settings in
    // the same order, so a later difference comes from the class alone.
    for (QListView* view : {static_cast<QListView*>(&list), &reference}) {
      view->setParent(&window);
      view->setVerticalScrollMode(mode);
      view->setModel(&model);
      view->setGeometry(QRect(QPoint(left, 0), size));
      left += size.width() + 100;
    }
    elsewhere.move(0, size.height() + 50);
    window.resize(left, size.height() + 100);
    window.show();
    window.activateWindow();
    // Keyboard focus takes effect only in an active window, so the wait has to come before the
    // focus is handed out.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Until a test gives a view the focus, another control holds it: a key
    // sent to a view that nothing holds the focus for would give it the focus.
    elsewhere.setFocus();
  }

  // The order of the members matters. They are destroyed from the last to the first, so the views
  // and the line edit leave the window before it goes and it never deletes them as its children;
  // the model outlives both views.
  QStringListModel model;
  QWidget window;
  QLineEdit elsewhere;
  ListBox list;
  QListView reference;
};

// Everything of a view's state that the user can see or reach.
QString describe(QListView& view, const QList<int>& rows) {
  // Each fact becomes one line of the text, in a fixed order, so that compare() can match two
  // descriptions line by line and name the first one that differs.
  QStringList parts;
  for (const QScrollBar* bar : {view.verticalScrollBar(), view.horizontalScrollBar()})
    parts << QStringLiteral("bar %1 in %2..%3 page %4 step %5 %6")
                 .arg(bar->value())
                 .arg(bar->minimum())
                 .arg(bar->maximum())
                 .arg(bar->pageStep())
                 .arg(bar->singleStep())
                 .arg(bar->isVisibleTo(&view) ? QStringLiteral("shown") : QStringLiteral("hidden"));
  // Rows outside the model are allowed: the model gives an invalid index for them, and both views
  // must then report the same rectangle.
  for (const int row : rows) {
    const QRect rect = view.visualRect(view.model()->index(row, 0));
    parts << QStringLiteral("row %1 at %2,%3 %4x%5").arg(row).arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
  }
  const QSize shown = view.viewport()->size();
  // Probes a grid of points that reaches past the viewport on all four sides. For a height of 20
  // the values of y are -3, 4, 11 and 18. A point that hits no entry is written as row -1, so
  // misses are compared as well as hits.
  for (int y = -3; y < shown.height() + 3; y += 7)
    for (const int x : {-1, 0, shown.width() / 2, shown.width() - 1, shown.width()})
      parts << QStringLiteral("(%1,%2)->%3").arg(x).arg(y).arg(view.indexAt(QPoint(x, y)).row());
  parts << QStringLiteral("current %1").arg(view.currentIndex().row());
  return parts.join(QLatin1Char('\n'));
}

// Only the viewport is grabbed, which leaves the scroll bars and the outer frame out of the
// picture; describe() covers the bars by their values.
QImage picture(QListView& view) { return view.viewport()->grab().toImage(); }

// The test macros return from this function only: after a mismatch the test counts as failed, but
// the caller goes on with its next step. `when` names the step in the message.
void compare(Pair& pair, const QList<int>& rows, const char* when) {
  // Views put off part of their layout and scroll bar updates to the event loop, so pending events
  // are handled before anything is read.
  QCoreApplication::processEvents();
  const QString list = describe(pair.list, rows);
  const QString reference = describe(pair.reference, rows);
  // The texts are split only once they are known to differ. value() gives an empty string past the
  // end, so a shorter reference description is still reported instead of read out of range.
  if (list != reference) {
    const QStringList a = list.split(QLatin1Char('\n'));
    const QStringList b = reference.split(QLatin1Char('\n'));
    for (qsizetype k = 0; k < a.size(); ++k)
      if (a[k] != b.value(k))
        QFAIL(qPrintable(QStringLiteral("%1: the list box has %2 where QListView has %3").arg(QLatin1String(when), a[k], b.value(k))));
  }
  // As painted without the focus and with it.
  for (const bool focused : {false, true}) {
    // Only one widget can hold the focus, so each view gets it just before its own picture is
    // taken. In the first pass the line edit keeps it for both pictures.
    pair.elsewhere.setFocus();
    if (focused)
      pair.list.setFocus();
    const QImage list = picture(pair.list);
    if (focused)
      pair.reference.setFocus();
    const QImage reference = picture(pair.reference);
    // Handing the focus back leaves both views without it, the state in which the caller's next
    // step expects them.
    pair.elsewhere.setFocus();
    QVERIFY2(list == reference, qPrintable(QStringLiteral("%1: the list box paints otherwise%2")
                                               .arg(QLatin1String(when), focused ? QStringLiteral(" with the focus") : QString())));
  }
}

// A model that counts how often the view asks it for an index.
class CountingModel : public QAbstractListModel {
 public:
  explicit CountingModel(int rows) : m_rows(rows) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
  // Counts calls from the test itself as well as from the view. The base class does the range
  // check and returns an invalid index for a row outside the model.
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
    ++asked;
    return QAbstractListModel::index(row, column, parent);
  }
  // Roles other than the display text get an empty value, so font, size and colours fall back to
  // the view's defaults.
  QVariant data(const QModelIndex& index, int role) const override {
    return role == Qt::DisplayRole ? QVariant(QStringLiteral("entry %1").arg(index.row())) : QVariant();
  }
  // Announced as a reset, not as inserted rows, so an attached view has to work out its geometry
  // anew for the full count.
  void grow(int rows) {
    beginResetModel();
    m_rows = rows;
    endResetModel();
  }
  // Mutable because index() is const; a test sets it to zero where its measurement begins.
  mutable int asked = 0;

 private:
  int m_rows;
};

}  // namespace

class ListBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void scrollsAndHitsAsQListView_data();
  void scrollsAndHitsAsQListView();
  void keysMoveAsInQListView_data();
  void keysMoveAsInQListView();
  void clickSelectsTheEntryUnderIt();
  void aLongListIsNotVisitedRowByRow();
  void entriesStayAccessible();
  void focusFrameShowsWhereTheFocusIs_data();
  void focusFrameShowsWhereTheFocusIs();
};

void ListBoxTest::scrollsAndHitsAsQListView_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<QSize>("size");
  QTest::addColumn<QAbstractItemView::ScrollMode>("mode");
  // Registers each shape under both scroll modes, which count differently: per item the vertical
  // bar moves in entries, per pixel in pixels. The seven shapes below make fourteen rows.
  const auto add = [](const char* name, int count, QSize size) {
    QTest::newRow(qPrintable(QStringLiteral("%1, per item").arg(QLatin1String(name)))) << count << size << QAbstractItemView::ScrollPerItem;
    QTest::newRow(qPrintable(QStringLiteral("%1, per pixel").arg(QLatin1String(name)))) << count << size << QAbstractItemView::ScrollPerPixel;
  };
  add("empty", 0, QSize(200, 150));
  add("one entry", 1, QSize(200, 150));
  add("fits the view", 5, QSize(300, 150));
  add("a few more than fit", 12, QSize(300, 150));
  add("many", 1000, QSize(300, 211));
  add("narrower than an entry", 1000, QSize(90, 160));
  add("lower than an entry", 50, QSize(200, 12));
}

void ListBoxTest::scrollsAndHitsAsQListView() {
  QFETCH(int, count);
  QFETCH(QSize, size);
  QFETCH(QAbstractItemView::ScrollMode, mode);
  Pair pair(count, size, mode);
  // The first two, the middle and the last two rows. Short lists give repeats and rows out of
  // range on purpose: a count of 0 gives 0, 1, 0, -2 and -1.
  const QList<int> rows = {0, 1, count / 2, count - 2, count - 1};
  compare(pair, rows, "as shown");
  const QList<QAbstractItemView::ScrollHint> hints = {QAbstractItemView::EnsureVisible, QAbstractItemView::PositionAtTop,
                                                      QAbstractItemView::PositionAtBottom, QAbstractItemView::PositionAtCenter};
  // Jumps between the ends, the middle and rows near the ends, so that scrolling goes both ways. A
  // count of 12 gives 11, 0, 6, 3 and 8; a count of 0 leaves no valid target and the loop does
  // nothing.
  for (const int target : {count - 1, 0, count / 2, 3, count - 4}) {
    if (target < 0 || target >= count)
      continue;
    // The position is not reset between hints, so each one starts where the last one left the
    // view. EnsureVisible comes first, while the view still stands at the previous target.
    for (const QAbstractItemView::ScrollHint hint : hints) {
      for (QListView* view : {static_cast<QListView*>(&pair.list), &pair.reference})
        view->scrollTo(pair.model.index(target), hint);
      compare(pair, rows, qPrintable(QStringLiteral("scrolled to %1 with hint %2").arg(target).arg(int(hint))));
    }
  }
  for (QListView* view : {static_cast<QListView*>(&pair.list), &pair.reference}) {
    // Where the entries fit the width the maximum equals the minimum and this changes nothing.
    // Making an entry current afterwards also selects it, so the next comparison covers the
    // highlight.
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    view->setCurrentIndex(pair.model.index(count / 2));
  }
  compare(pair, rows, "scrolled to the right, an entry selected");
  for (QListView* view : {static_cast<QListView*>(&pair.list), &pair.reference})
    view->resize(size + QSize(40, 57));
  compare(pair, rows, "made larger");
}

void ListBoxTest::keysMoveAsInQListView_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<QSize>("size");
  QTest::newRow("many") << 1000 << QSize(300, 211);
  QTest::newRow("a few more than fit") << 12 << QSize(300, 150);
  QTest::newRow("two entries high") << 40 << QSize(300, 40);
  QTest::newRow("fits the view") << 5 << QSize(300, 150);
}

void ListBoxTest::keysMoveAsInQListView() {
  QFETCH(int, count);
  QFETCH(QSize, size);
  Pair pair(count, size, QAbstractItemView::ScrollPerItem);
  // The sequence moves on from both ends as well as towards them: PageDown after End and PageUp
  // after Home must stay in range. Left and Right are included because they may scroll sideways in
  // a list.
  const QList<Qt::Key> keys = {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Down, Qt::Key_PageUp,
                               Qt::Key_End,  Qt::Key_PageUp,   Qt::Key_Up,       Qt::Key_PageDown, Qt::Key_Home,
                               Qt::Key_PageUp, Qt::Key_Left,   Qt::Key_Right,    Qt::Key_End,  Qt::Key_PageDown};
  const QList<int> rows = {0, count - 1};
  // Comparing after every single key names the first one that leads the two apart, before later
  // moves can hide the difference.
  for (const Qt::Key key : keys) {
    QTest::keyClick(&pair.list, key);
    QTest::keyClick(&pair.reference, key);
    compare(pair, rows, qPrintable(QStringLiteral("after key %1").arg(QKeySequence(key).toString())));
  }
}

void ListBoxTest::clickSelectsTheEntryUnderIt() {
  // Scrolling to the middle first means a click must add the scroll offset to find its entry; at
  // the top, a list box that ignored the offset would still pass.
  Pair pair(1000, QSize(300, 211), QAbstractItemView::ScrollPerItem);
  for (QListView* view : {static_cast<QListView*>(&pair.list), &pair.reference})
    view->scrollTo(pair.model.index(500), QAbstractItemView::PositionAtCenter);
  const QSize shown = pair.list.viewport()->size();
  // One point just below the top edge, one in the middle and one just above the bottom edge, where
  // an entry may be cut off. A click may scroll such an entry into view, so both views are clicked
  // before they are compared.
  for (const QPoint point : {QPoint(5, 1), QPoint(shown.width() / 2, shown.height() / 2), QPoint(shown.width() - 2, shown.height() - 2)}) {
    QTest::mouseClick(pair.list.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseClick(pair.reference.viewport(), Qt::LeftButton, {}, point);
    // Rules out both -1, no entry at all, and 0, the entry that would be hit without the scroll
    // offset.
    QVERIFY(pair.list.currentRow() > 0);
    // The reference is asked for its selection, not its current entry, so the click must have
    // selected as well as moved. With nothing selected, value(0) is an invalid index with row -1.
    QCOMPARE(pair.list.currentRow(), pair.reference.selectionModel()->selectedRows().value(0).row());
    compare(pair, {pair.list.currentRow()}, "after a click");
  }
}

void ListBoxTest::aLongListIsNotVisitedRowByRow() {
  // Starts with ten rows so that the first layout and painting are over before counting begins;
  // the count then covers only the growth and what follows it.
  CountingModel model(10);
  ListBox list;
  list.setModel(&model);
  list.resize(300, 200);
  list.show();
  QCoreApplication::processEvents();
  model.asked = 0;
  model.grow(200000);
  list.setCurrentRow(199999);
  list.scrollTo(model.index(199999, 0));
  // repaint() paints at once, unlike update(), so the calls made while painting are counted before
  // the check below.
  list.viewport()->repaint();
  // Goes from row to rectangle and back from its centre to a row, at the far end of the list,
  // where an error in the height per entry would have added up the most.
  QCOMPARE(list.indexAt(list.visualRect(model.index(199999, 0)).center()).row(), 199999);
  // The limit leaves room for the visible entries and the calls made here, yet lies far below
  // 200000: a single pass over all rows would exceed it.
  QVERIFY2(model.asked < 1000, qPrintable(QStringLiteral("%1 indexes asked for").arg(model.asked)));
}

void ListBoxTest::entriesStayAccessible() {
  Pair pair(30, QSize(300, 150), QAbstractItemView::ScrollPerItem);
  // The interface belongs to Qt's accessibility cache, so the test does not delete it.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&pair.list);
  QVERIFY(list);
  QCOMPARE(list->role(), QAccessible::List);
  QCOMPARE(list->childCount(), 30);
  // Thirty entries do not fit in a height of 150, so the last one is out of sight here and must
  // still be reachable by its index.
  QCOMPARE(list->child(29)->text(QAccessible::Name), pair.model.index(29).data().toString());
  pair.list.setCurrentRow(2);
  QVERIFY(list->child(2)->state().selected);
  // childAt() takes screen coordinates, while visualRect() is relative to the viewport, hence the
  // mapping of the entry's centre.
  QCOMPARE(list->childAt(pair.list.viewport()->mapToGlobal(pair.list.visualRect(pair.model.index(2)).center()).x(),
                         pair.list.viewport()->mapToGlobal(pair.list.visualRect(pair.model.index(2)).center()).y())
               ->text(QAccessible::Name),
           pair.model.index(2).data().toString());
}

QTEST_MAIN(ListBoxTest)
#include "tst_listbox.moc"

void ListBoxTest::focusFrameShowsWhereTheFocusIs_data() {
  // `current` is the row that gets the focus frame and `selected` tells whether it is highlighted
  // too; -1 stands for no row in the empty list.
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("current");
  QTest::addColumn<bool>("selected");
  QTest::newRow("on the selected entry") << 5 << 2 << true;
  QTest::newRow("on an entry not selected") << 5 << 3 << false;
  QTest::newRow("an empty list") << 0 << -1 << false;
}

// The frame follows the keyboard focus: drawn around the focused entry (or
// the empty list) in the colour of the text on its background, and gone
// without the focus; nothing else of the picture changes.
void ListBoxTest::focusFrameShowsWhereTheFocusIs() {
  QFETCH(int, count);
  QFETCH(int, current);
  QFETCH(bool, selected);
  QStringListModel model(entries(count));
  QWidget window;
  QLineEdit elsewhere(&window);
  ListBox list(&window);
  // Fixed colours make the result independent of the desktop's theme: the frame should be black on
  // the light base or white on the dark highlight, and neither background can be mistaken for it.
  QPalette colours = list.palette();
  colours.setColor(QPalette::Base, QColor(210, 216, 182));
  colours.setColor(QPalette::Text, Qt::black);
  colours.setColor(QPalette::Highlight, QColor(0, 0, 128));
  colours.setColor(QPalette::HighlightedText, Qt::white);
  list.setPalette(colours);
  list.setModel(&model);
  list.setGeometry(0, 40, 300, 200);
  window.resize(300, 260);
  window.show();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  if (count > 0) {
    // Row 1 is selected first. ClearAndSelect then moves the selection along to row 2, while
    // NoUpdate moves only the current entry to row 3 and leaves row 1 selected, which gives a
    // focused entry without the highlight.
    list.setCurrentRow(1);
    list.selectionModel()->setCurrentIndex(model.index(current, 0),
                                           selected ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate);
  }
  elsewhere.setFocus();
  QCoreApplication::processEvents();
  // The picture without the focus is the baseline for the edge colours, the untouched entry and
  // the final comparison.
  const QImage without = picture(list);

  list.setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  QVERIFY(list.hasFocus());
  const QImage with = picture(list);
  const QRect frame = list.focusFrameRect();
  // The frame's rectangle is in viewport coordinates, like visualRect(), so it can be used
  // directly on the grabbed pictures.
  QCOMPARE(frame, count > 0 ? list.visualRect(model.index(current, 0)) : list.viewport()->rect());

  const QColor expected = selected ? Qt::white : Qt::black;
  const qreal ratio = with.devicePixelRatio();
  // The picture is measured in device pixels and the points in logical ones: at a ratio of 2 the
  // point (150, 10) is read at pixel (300, 20).
  const auto at = [ratio](const QImage& image, QPoint point) {
    return QColor(image.pixel(int(point.x() * ratio), int(point.y() * ratio)));
  };
  // Middles of edges stay clear of the corners. QRect's bottom() is top + height - 1, so this
  // point still lies on the last row of pixels inside the frame.
  const QPoint middleOfTop(frame.center().x(), frame.top());
  const QPoint middleOfBottom(frame.center().x(), frame.bottom());
  const QPoint leftEnd(frame.left(), frame.center().y());
  for (const QPoint& point : {middleOfTop, middleOfBottom, leftEnd}) {
    QCOMPARE(at(with, point), expected);
    QVERIFY2(at(without, point) != expected, "the edge had the frame's colour without the focus");
  }
  // Away from the frame the focus changes nothing.
  if (count > 0) {
    // Picks an entry that is not the current one: row 0 when row 3 is current, row 4 when row 2
    // is.
    const QRect other = list.visualRect(model.index(current == 3 ? 0 : 4, 0));
    QCOMPARE(with.copy(QRect(other.topLeft() * ratio, other.size() * ratio)),
             without.copy(QRect(other.topLeft() * ratio, other.size() * ratio)));
  }

  elsewhere.setFocus();
  QCoreApplication::processEvents();
  // Equality of the whole picture shows that losing the focus removes the frame without leaving
  // any trace.
  QCOMPARE(picture(list), without);
}
