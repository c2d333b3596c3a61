#include "listbox.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace windowsystem {

namespace {

// Tells assistive technology of a change to the entry at row, which is its
// child number: the list hides no rows.
void announce(QListView* list, QAccessible::Event type, const QModelIndex& index) {
  if (!QAccessible::isActive() || !index.isValid())
    return;
  QAccessibleEvent event(list, type);
  event.setChild(index.row());
  QAccessible::updateAccessibility(&event);
}

}  // namespace

ListBox::ListBox(QWidget* parent) : QListView(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setUniformItemSizes(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void ListBox::setModel(QAbstractItemModel* model) {
  QListView::setModel(model);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &ListBox::itemSelectionChanged);
}

void ListBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    emit deleteKeyPressed();
    return;
  }
  QListView::keyPressEvent(event);
}

int ListBox::count() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int ListBox::currentRow() const {
  if (!selectionModel())
    return -1;
  const QModelIndexList selected = selectionModel()->selectedRows();
  return selected.isEmpty() ? -1 : selected.first().row();
}

void ListBox::setCurrentRow(int row, QItemSelectionModel::SelectionFlags flags) {
  if (!model() || row < 0 || row >= count())
    return;
  selectionModel()->setCurrentIndex(model()->index(row, 0, rootIndex()), flags);
}

QString ListBox::itemText(int row) const {
  return model() ? model()->index(row, 0, rootIndex()).data(Qt::DisplayRole).toString() : QString();
}

// Geometry: with every entry h pixels high, entry r covers the contents from
// r * h down to (r + 1) * h, as wide as the wider of an entry and the viewport.

// A reset of the list or a change of its font asks for a layout later; what
// needs the geometry before then has it done now, as QListView does.
void ListBox::settle() const { const_cast<ListBox*>(this)->executeDelayedItemsLayout(); }

int ListBox::rows() const { return model() && model()->columnCount(rootIndex()) > 0 ? count() : 0; }

QModelIndex ListBox::entry(int row) const {
  return row >= 0 && row < rows() ? model()->index(row, modelColumn(), rootIndex()) : QModelIndex();
}

QSize ListBox::entrySize() const {
  if (!m_entrySize.isValid() && rows() > 0) {
    const QModelIndex sample = entry(rows() - 1);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    if (const QAbstractItemDelegate* delegate = itemDelegateForIndex(sample))
      m_entrySize = delegate->sizeHint(option, sample);
  }
  return m_entrySize;
}

int ListBox::rowHeight() const { return std::max(1, entrySize().height()); }

int ListBox::rowAt(int contentsY) const {
  if (contentsY < 0)
    return -1;
  const int row = contentsY / rowHeight();
  return row < rows() ? row : -1;
}

int ListBox::rowsPerPage() const { return viewport()->height() / rowHeight(); }

int ListBox::horizontalOffset() const {
  const QScrollBar* bar = horizontalScrollBar();
  return isRightToLeft() ? bar->maximum() - bar->value() : bar->value();
}

int ListBox::verticalOffset() const {
  const int value = verticalScrollBar()->value();
  return scrollsPerItem() ? value * rowHeight() : value;
}

QRect ListBox::visualRect(const QModelIndex& index) const {
  settle();
  if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn() || index.row() >= rows())
    return {};
  const int height = rowHeight();
  const int width = std::max(entrySize().width(), viewport()->width());
  return {-horizontalOffset(), index.row() * height - verticalOffset(), width, height};
}

QModelIndex ListBox::indexAt(const QPoint& point) const {
  settle();
  const QModelIndex index = entry(rowAt(point.y() + verticalOffset()));
  return visualRect(index).contains(point) ? index : QModelIndex();
}

QRegion ListBox::visualRegionForSelection(const QItemSelection& selection) const {
  settle();
  QRegion region;
  const QRect shown = viewport()->rect();
  for (const QItemSelectionRange& range : selection) {
    if (!range.isValid() || range.parent() != rootIndex())
      continue;
    const QRect rect = visualRect(entry(range.top())).united(visualRect(entry(range.bottom())));
    if (shown.intersects(rect))
      region += rect;
  }
  return region;
}

void ListBox::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  settle();
  if (!selectionModel())
    return;
  const QRect area = rect.normalized().translated(horizontalOffset(), verticalOffset());
  const auto within = [this](int y) { return std::clamp(y / rowHeight(), 0, rows() - 1); };
  QItemSelection selection;
  if (rows() > 0 && area.bottom() >= 0 && area.top() < rows() * rowHeight()) {
    if (rect.width() == 1 && rect.height() == 1) {
      // A press: the entry under it.
      selection.select(entry(within(area.top())), entry(within(area.top())));
    } else if (state() == DragSelectingState) {
      selection.select(entry(within(area.top())), entry(within(area.bottom())));
    } else {
      // From one entry to another, by keys or a shift click: both ends must be entries.
      const int first = rowAt(area.top());
      const int last = rowAt(area.bottom());
      if (first >= 0 && last >= 0)
        selection.select(entry(first), entry(last));
    }
  }
  selectionModel()->select(selection, command);
}

void ListBox::scrollTo(const QModelIndex& index, ScrollHint hint) {
  const QRect rect = visualRect(index);
  if (!rect.isValid())
    return;
  const QRect area = viewport()->rect();
  if (hint == EnsureVisible && area.contains(rect)) {
    viewport()->update(rect);
    return;
  }
  if (hint == EnsureVisible) {
    if (rect.top() < area.top())
      hint = PositionAtTop;
    else if (rect.bottom() > area.bottom())
      hint = PositionAtBottom;
    else
      return;
  }
  QScrollBar* bar = verticalScrollBar();
  if (scrollsPerItem()) {
    const int row = index.row();
    const int shown = std::clamp(rowsPerPage(), 1, row + 1);
    switch (hint) {
      case PositionAtTop: bar->setValue(row); break;
      case PositionAtBottom: bar->setValue(row - shown + 1); break;
      case PositionAtCenter: bar->setValue(row - shown / 2); break;
      case EnsureVisible: break;
    }
    return;
  }
  switch (hint) {
    case PositionAtTop: bar->setValue(bar->value() + rect.top()); break;
    case PositionAtBottom: bar->setValue(bar->value() + std::min(rect.top(), rect.bottom() - area.height() + 1)); break;
    case PositionAtCenter: bar->setValue(bar->value() + rect.top() - (area.height() - rect.height()) / 2); break;
    case EnsureVisible: break;
  }
}

QModelIndex ListBox::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
  settle();
  const int count = rows();
  if (count == 0)
    return {};
  const QModelIndex current = currentIndex();
  if (!current.isValid())
    return entry(0);
  const int row = current.row();
  // A page moves to the last entry that still shares the view with this one.
  const int page = rowHeight() >= viewport()->height() ? 1 : std::max(0, rowsPerPage() - 1);
  switch (cursorAction) {
    case MoveUp:
    case MovePrevious: return entry(std::max(0, row - 1));
    case MoveDown:
    case MoveNext: return entry(std::min(count - 1, row + 1));
    case MovePageUp: return entry(std::max(0, row - page));
    case MovePageDown: return entry(std::min(count - 1, row + page));
    case MoveHome: return entry(0);
    case MoveEnd: return entry(count - 1);
    case MoveLeft:
    case MoveRight: return current;
  }
  return current;
}

void ListBox::scrollContentsBy(int dx, int dy) {
  if (scrollsPerItem())
    dy *= rowHeight();
  viewport()->scroll(isRightToLeft() ? -dx : dx, dy);
}

void ListBox::updateGeometries() {
  QScrollBar* vertical = verticalScrollBar();
  QScrollBar* horizontal = horizontalScrollBar();
  const int count = rows();
  if (geometry().isEmpty() || count == 0) {
    horizontal->setRange(0, 0);
    vertical->setRange(0, 0);
  } else {
    const QSize size = entrySize();
    const int height = rowHeight();
    const QSize contents(size.width(), count * height);
    // Inside the frame, with no scroll bars taken off.
    const QSize room = contentsRect().marginsRemoved(viewportMargins()).size();

    horizontal->setSingleStep(size.width());
    horizontal->setPageStep(viewport()->width());
    const bool verticalWanted = contents.height() > room.height();
    const bool horizontalWanted =
        contents.width() > room.width() - (verticalWanted ? vertical->width() : 0);
    // Both bars shown as needed can keep switching each other on: the range
    // is 0 unless this one is really needed.
    const bool bothAsNeeded = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
                              horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
    if ((bothAsNeeded && !horizontalWanted) || horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
      horizontal->setRange(0, 0);
    else
      horizontal->setRange(0, contents.width() - viewport()->width());

    if (scrollsPerItem()) {
      // Steps of one entry; at the end the last entry is at the bottom.
      const int page = contents.height() <= viewport()->height() ? count + 1 : rowsPerPage();
      vertical->setSingleStep(1);
      vertical->setPageStep(page);
      vertical->setRange(0, std::max(0, count - page));
    } else {
      vertical->setSingleStep(height);
      vertical->setPageStep(viewport()->height());
      const bool horizontalShown = contents.width() > room.width();
      const bool wanted = contents.height() > room.height() - (horizontalShown ? horizontal->height() : 0);
      vertical->setRange(0, bothAsNeeded && !wanted ? 0 : contents.height() - viewport()->height());
    }
  }
  // Past QListView's own, which would size the contents from its layout.
  QAbstractItemView::updateGeometries();
  // The scroll bars' new ranges show or hide them only once events are
  // handled; QListView places them at once, so that a scroll right after a
  // reset sees the viewport as it will be. Setting the margins again does so.
  setViewportMargins(viewportMargins());
}

QSize ListBox::viewportSizeHint() const {
  settle();
  if (rows() == 0)
    return QAbstractItemView::viewportSizeHint();
  return {entrySize().width(), rows() * rowHeight()};
}

void ListBox::doItemsLayout() {
  // Nothing to lay out: the entries' size is taken anew, and the scroll bars
  // and viewport follow it.
  m_entrySize = QSize();
  QAbstractItemView::doItemsLayout();
}

void ListBox::reset() {
  m_entrySize = QSize();
  m_hover = QPersistentModelIndex();
  QListView::reset();
}

bool ListBox::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
      m_hover = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
      break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
      m_hover = QPersistentModelIndex();
      break;
    default:
      break;
  }
  return QListView::viewportEvent(event);
}

void ListBox::setFocusFrameShown(bool shown) {
  if (m_focusFrame == shown)
    return;
  m_focusFrame = shown;
  viewport()->update();
}

QRect ListBox::focusFrameRect() const {
  const QModelIndex current = currentIndex();
  if (rows() > 0 && current.isValid())
    return visualRect(current);
  return viewport()->rect();
}

// A line of one pixel on the entry's own edge, in the colour of the text on
// that entry's background, so it shows on a selected entry and on a plain
// one alike.
void ListBox::paintFocusFrame(QPainter& painter) {
  if (!m_focusFrame || !(hasFocus() || viewport()->hasFocus()))
    return;
  const QModelIndex current = currentIndex();
  const bool onSelected = current.isValid() && selectionModel() && selectionModel()->isSelected(current);
  const QColor colour = palette().color(QPalette::Active, onSelected ? QPalette::HighlightedText : QPalette::Text);
  painter.save();
  painter.setPen(QPen(colour, 0));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(focusFrameRect().adjusted(0, 0, -1, -1));
  painter.restore();
}

// Item views repaint only the current entry as the focus comes and goes;
// the frame of an empty list lies on the viewport's edge.
void ListBox::focusInEvent(QFocusEvent* event) {
  QListView::focusInEvent(event);
  viewport()->update(focusFrameRect());
}

void ListBox::focusOutEvent(QFocusEvent* event) {
  QListView::focusOutEvent(event);
  viewport()->update(focusFrameRect());
}

void ListBox::paintEvent(QPaintEvent* event) {
  settle();
  QPainter painter(viewport());
  const int count = rows();
  if (count == 0) {
    paintFocusFrame(painter);
    return;
  }
  QStyleOptionViewItem option;
  initViewItemOption(&option);

  const QRect area = event->rect();
  const int first = std::max(0, (area.top() + verticalOffset()) / rowHeight());
  const int last = std::min(count - 1, (area.bottom() + verticalOffset()) / rowHeight());

  const QModelIndex current = currentIndex();
  const QItemSelectionModel* selections = selectionModel();
  const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
  const QStyle::State state = option.state;
  const bool enabled = state.testFlag(QStyle::State_Enabled);
  for (int row = first; row <= last; ++row) {
    const QModelIndex index = entry(row);
    option.rect = visualRect(index);
    option.state = state;
    if (selections && selections->isSelected(index))
      option.state |= QStyle::State_Selected;
    if (enabled) {
      const bool itemEnabled = model()->flags(index).testFlag(Qt::ItemIsEnabled);
      option.state.setFlag(QStyle::State_Enabled, itemEnabled);
      option.palette.setCurrentColorGroup(itemEnabled ? QPalette::Normal : QPalette::Disabled);
    }
    if (focus && current == index) {
      option.state |= QStyle::State_HasFocus;
      if (this->state() == EditingState)
        option.state |= QStyle::State_Editing;
    }
    option.state.setFlag(QStyle::State_MouseOver, index == m_hover);
    if (alternatingRowColors()) {
      option.features.setFlag(QStyleOptionViewItem::Alternate, (row & 1) != 0);
      const QStyle::State kept = option.state;
      option.state &= ~QStyle::State_Selected;
      style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
      option.state = kept;
    }
    itemDelegateForIndex(index)->paint(&painter, option, index);
  }
  paintFocusFrame(painter);
}

void ListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QAbstractItemView::currentChanged(current, previous);
  if (hasFocus())
    announce(this, QAccessible::Focus, current);
}

void ListBox::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  announce(this, QAccessible::SelectionAdd, selected.indexes().value(0));
  announce(this, QAccessible::SelectionRemove, deselected.indexes().value(0));
  QAbstractItemView::selectionChanged(selected, deselected);
}

}  // namespace windowsystem
