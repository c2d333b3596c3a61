#pragma once

#include <QListView>

namespace windowsystem {

// A list box over an item model: single selection, no sorting, one line of
// text an entry, all entries the same height (so a list of 32767 entries is
// laid out without asking each one its size). Selecting an entry from the
// program tells of it as a user's selection does.
class ListBox : public QListView {
  Q_OBJECT

 public:
  explicit ListBox(QWidget* parent = nullptr);

  int count() const;
  // The selected row, -1 when none is.
  int currentRow() const;
  void setCurrentRow(int row, QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect);
  QString itemText(int row) const;

 signals:
  // The selected entry changed, by the user or by the program.
  void itemSelectionChanged();
  // The Delete key was pressed in the list.
  void deleteKeyPressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 public:
  void setModel(QAbstractItemModel* model) override;
};

}  // namespace windowsystem
