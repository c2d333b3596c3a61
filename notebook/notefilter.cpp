#include "notefilter.h"

#include "notesmodel.h"

void NoteFilter::showAll() {
  if (!m_filtering)
    return;
  m_filtering = false;
  m_shown.clear();
  invalidateFilter();
}

void NoteFilter::showOnly(const QList<int>& positions) {
  m_shown.assign(notesfile::layout::kMaxNotes + 2, false);
  for (const int position : positions)
    if (position > 0 && position < static_cast<int>(m_shown.size()))
      m_shown[static_cast<std::size_t>(position)] = true;
  m_filtering = true;
  invalidateFilter();
}

bool NoteFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  if (!m_filtering || sourceParent.isValid())
    return true;
  const auto* notes = static_cast<const NotesModel*>(sourceModel());
  const int position = notes->at(sourceRow).position;
  return position > 0 && position < static_cast<int>(m_shown.size()) && m_shown[static_cast<std::size_t>(position)];
}
