#pragma once

#include "notesfile.h"

#include <QAbstractListModel>

#include <vector>

// The listed notes of a notes file, in file order, one row each. A row keeps
// the bytes the listing read and decodes them only when it is shown, so
// listing 32767 notes costs a copy of 52 bytes a note and nothing more.
class NotesModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    PositionRole = Qt::UserRole + 1,  // int: the record position
    KeyRole,                          // QByteArray: num, created and title as on disk
    TitleRole,                        // QString: the title without its fill
  };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  void reset(std::vector<notesfile::ListedNote> notes);
  const notesfile::ListedNote& at(int row) const { return m_notes.at(static_cast<std::size_t>(row)); }
  int count() const { return static_cast<int>(m_notes.size()); }

  // The row of the note listed at position with the given key, or -1.
  int rowOf(int position, const QByteArray& key) const;
  // The row of the note a change would be about, where it is listed as the
  // check's record (all its bytes, or its listed fields) lists it, or -1.
  int rowOf(const notesfile::RecordCheck& check) const;

 private:
  std::vector<notesfile::ListedNote> m_notes;
};
