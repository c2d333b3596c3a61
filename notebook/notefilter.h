#pragma once

#include <QList>
#include <QSortFilterProxyModel>

#include <vector>

// The notes the list shows: every note, or only those a search found, in
// file order. The rows keep what they stand for, so every command works on
// the record of the entry chosen, whatever is filtered out.
class NoteFilter : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

  void showAll();
  // Only the notes at these record positions.
  void showOnly(const QList<int>& positions);
  bool filtering() const { return m_filtering; }

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  bool m_filtering = false;
  std::vector<bool> m_shown;  // by record position
};
