/*
 * Serves the listed notes to views and finds the row of a note known from earlier. A lookup needs
 * both the record position and the key bytes to match, so a note that moved or whose key changed
 * gives -1, not the row of whatever stands there now.
 */
#include "notesmodel.h"

#include "recordlayout.h"

#include <algorithm>

int NotesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant NotesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count())
    return {};
  const notesfile::ListedNote& note = at(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return note.entryText();
    case PositionRole:
      return note.position;
    case KeyRole:
      return note.keyBytes();
    case TitleRole:
      return notesfile::withoutTrailingSpaces(note.title());
    default:
      return {};
  }
}

void NotesModel::reset(std::vector<notesfile::ListedNote> notes) {
  beginResetModel();
  m_notes = std::move(notes);
  endResetModel();
}

int NotesModel::rowOf(int position, const QByteArray& key) const {
  // Positions rise with the rows, so the row is found by halving.
  const auto found = std::lower_bound(m_notes.begin(), m_notes.end(), position,
                                      [](const notesfile::ListedNote& note, int p) { return note.position < p; });
  // With notes at 1, 3 and 4, a search for 2 stops at 3, so the position must be compared too.
  if (found == m_notes.end() || found->position != position || found->keyBytes() != key)
    return -1;
  return static_cast<int>(found - m_notes.begin());
}

int NotesModel::rowOf(const notesfile::RecordCheck& check) const {
  // Only a whole record is cut down to its listed key; bytes of another size are compared as the
  // key itself.
  if (check.expected.size() != static_cast<qsizetype>(notesfile::layout::kRecordSize))
    return rowOf(check.position, check.expected);
  const auto key = notesfile::listedKey(check.expected.constData());
  return rowOf(check.position, QByteArray(key.data(), static_cast<qsizetype>(key.size())));
}
