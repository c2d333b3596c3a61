#include "listbox.h"

#include <QKeyEvent>

namespace windowsystem {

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

}  // namespace windowsystem
