#pragma once

#include "notesmodel.h"

#include <QAbstractListModel>
#include <QList>

#include <vector>

// The notes the list shows: every note, or only those a search found, in
// file order. The rows keep what they stand for, so every command works on
// the record of the entry chosen, whatever is filtered out.
//
// Written by hand rather than on QSortFilterProxyModel: that one builds a
// mapping of every row whenever the notes are listed, and the list's layout
// then asks it for an index of each, which measured about 2 ms of the 8 ms
// the window spends on 32767 notes. Here showing every note costs nothing.
class NoteFilter : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit NoteFilter(NotesModel* notes, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  void showAll();
  // Only the notes at these record positions.
  void showOnly(const QList<int>& positions);
  bool filtering() const { return m_filtering; }

  // Rows of the notes model and rows shown; -1 where a note is not shown.
  int toNotes(int shownRow) const;
  int fromNotes(int noteRow) const;

 private:
  void follow();

  NotesModel* m_notes;
  bool m_filtering = false;
  QList<int> m_positions;  // what showOnly() was given, kept for a new listing
  std::vector<int> m_rows;  // while filtering: the notes model's rows shown
};
