/*
 * Translates between the rows shown and the rows of the notes model, which holds the notes
 * themselves. The row mapping is rebuilt when that model resets or a filter is set, always between
 * the begin and end of this model's own reset. Without a filter the row numbers are equal on both
 * sides and no mapping is stored.
 */
#include "notefilter.h"

#include <algorithm>

NoteFilter::NoteFilter(NotesModel* notes, QObject* parent) : QAbstractListModel(parent), m_notes(notes) {
  connect(m_notes, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
  connect(m_notes, &QAbstractItemModel::modelReset, this, [this] {
    follow();
    endResetModel();
  });
}

int NoteFilter::rowCount(const QModelIndex& parent) const {
  if (parent.isValid())
    return 0;
  return m_filtering ? static_cast<int>(m_rows.size()) : m_notes->rowCount();
}

QVariant NoteFilter::data(const QModelIndex& index, int role) const {
  if (!index.isValid())
    return {};
  // A row out of range becomes -1, whose index is invalid, so the notes model answers with an
  // empty value.
  return m_notes->data(m_notes->index(toNotes(index.row()), 0), role);
}

void NoteFilter::showAll() {
  if (!m_filtering)
    return;
  beginResetModel();
  m_filtering = false;
  m_positions.clear();
  m_rows.clear();
  endResetModel();
}

void NoteFilter::showOnly(const QList<int>& positions) {
  beginResetModel();
  m_filtering = true;
  m_positions = positions;
  follow();
  endResetModel();
}

// The rows of the notes listed now whose positions were found. Both run in
// file order, so one pass over each does it.
void NoteFilter::follow() {
  m_rows.clear();
  if (!m_filtering)
    return;
  int row = 0;
  for (const int position : m_positions) {
    // Positions 2 and 5 against notes at 1, 2 and 4 give row 1 alone.
    while (row < m_notes->count() && m_notes->at(row).position < position)
      ++row;
    if (row < m_notes->count() && m_notes->at(row).position == position)
      m_rows.push_back(row);
  }
}

int NoteFilter::toNotes(int shownRow) const {
  if (shownRow < 0 || shownRow >= rowCount())
    return -1;
  return m_filtering ? m_rows[static_cast<std::size_t>(shownRow)] : shownRow;
}

int NoteFilter::fromNotes(int noteRow) const {
  if (noteRow < 0 || noteRow >= m_notes->count())
    return -1;
  if (!m_filtering)
    return noteRow;
  // The rows rise, so with rows 1 and 4 shown, note row 4 gives 1 and note row 3 gives -1.
  const auto found = std::lower_bound(m_rows.begin(), m_rows.end(), noteRow);
  return found != m_rows.end() && *found == noteRow ? static_cast<int>(found - m_rows.begin()) : -1;
}
