#pragma once

#include <QListView>

class QPainter;
#include <QPersistentModelIndex>

namespace windowsystem {

// A list box over an item model: single selection, no sorting, one line of
// text an entry, all entries the same height. Selecting an entry from the
// program tells of it as a user's selection does.
//
// Where an entry lies follows from its row alone, so the geometry is worked
// out here rather than by QListView's layout: even with uniformItemSizes
// that layout visits every row (two model indexes, a hash lookup and two
// list appends each), about 2 ms for 32767 notes, more than the listing of
// the file it shows, and it runs again on every reset of the list. Scrolling,
// hit testing, the keyboard's moves, painting and the accessibility events
// behave as QListView's list mode does with uniform item sizes.
//
// While it has the keyboard focus, it frames the entry that has it (the whole
// list when it has no entries) in a line that stands out from the entry's
// background, which the styles' own focus marks do not on every colour
// scheme: the user sees where Tab has landed.
class ListBox : public QListView {
  Q_OBJECT

 public:
  explicit ListBox(QWidget* parent = nullptr);

  int count() const;
  // The selected row, -1 when none is.
  int currentRow() const;
  void setCurrentRow(int row, QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect);
  QString itemText(int row) const;

  // Whether the focus frame is drawn (by default it is).
  void setFocusFrameShown(bool shown);
  bool focusFrameShown() const { return m_focusFrame; }
  // Where the focus frame lies in the viewport while the list has the focus.
  QRect focusFrameRect() const;

  void setModel(QAbstractItemModel* model) override;

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  void doItemsLayout() override;
  void reset() override;

 signals:
  // The selected entry changed, by the user or by the program.
  void itemSelectionChanged();
  // The Delete key was pressed in the list.
  void deleteKeyPressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void updateGeometries() override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  QSize viewportSizeHint() const override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  // The size of every entry: the last one's, as QListView takes it.
  QSize entrySize() const;
  int rowHeight() const;
  int rows() const;
  // The row whose entry covers y in the contents, -1 past either end.
  int rowAt(int contentsY) const;
  // Whole entries the viewport shows at once.
  int rowsPerPage() const;
  bool scrollsPerItem() const { return verticalScrollMode() == ScrollPerItem; }
  QModelIndex entry(int row) const;
  void settle() const;
  void paintFocusFrame(QPainter& painter);

  mutable QSize m_entrySize;
  QPersistentModelIndex m_hover;
  bool m_focusFrame = true;
};

}  // namespace windowsystem
