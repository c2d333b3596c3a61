/*
 * Shows a merge plan as a grouped list of changes and lets the user settle its conflicts before
 * accepting it. Choosing an item runs chosen(), which sets up the choice buttons and asks the
 * loader for the note texts; showNotes() fills them in once the future finishes. A click on a
 * choice runs resolve(), which writes the resolution into the window's own plan and refreshes the
 * item's text and the note count. An index into m_plan.changes ties these steps together, in the
 * list items, m_items and m_shown, so the changes must keep their order and number once the list
 * is filled.
 */
#include "mergewindow.h"

#include "codepage.h"
#include "noterec.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

using merge::Change;
using merge::Resolution;

namespace {

// Holds an item's index into the plan's changes. Group captions carry no such data, which is how
// chosen() tells them from changes.
constexpr int kChangeRole = Qt::UserRole + 1;

// A kind left out of the table below would get no list item, and its changes would keep a null in
// m_items.
struct Group {
  Change::Kind kind;
  const char* caption;
};

// The list's groups, in the order the window shows them.
constexpr Group kGroups[] = {
    {Change::Kind::Conflict, "Conflicts"},
    {Change::Kind::AddedInCopy, "Added from the copy"},
    {Change::Kind::ChangedInCopy, "Changed in the copy"},
    {Change::Kind::DeletedInCopy, "Deleted in the copy"},
    {Change::Kind::Different, "Different in the two files"},
    {Change::Kind::OnlyInCopy, "Only in the copy"},
    {Change::Kind::OnlyHere, "Only in this file"},
};

// A label is the creation date's bytes followed directly by the title's, as readNotes() packs
// them, so the title starts at kCreatedSize.
QString label(const merge::FileNotes& notes, int index) {
  const auto& bytes = notes.labels[static_cast<std::size_t>(index)];
  const QString date = notesfile::withoutTrailingSpaces(notesfile::codepage::decode(bytes.data(), notesfile::layout::kCreatedSize));
  const QString title = notesfile::withoutTrailingSpaces(
      notesfile::codepage::decode(bytes.data() + notesfile::layout::kCreatedSize, notesfile::layout::kTitleSize));
  return date + QStringLiteral("  ") + title;
}

// Where one side deleted the note, only the resolution that stands for the deletion is tested.
// With ChangedHereDeletedInCopy, KeepCopy gives "deleting it", while KeepThis and KeepBoth both
// give "keeping it".
QString resolutionText(const Change& change) {
  switch (change.conflict) {
    case Change::Conflict::ChangedOnBoth:
      switch (change.resolution) {
        case Resolution::KeepThis: return QStringLiteral("keeping this machine's note");
        case Resolution::KeepCopy: return QStringLiteral("keeping the copy's note");
        case Resolution::KeepBoth: return QStringLiteral("keeping both");
      }
      break;
    case Change::Conflict::ChangedHereDeletedInCopy:
      return change.resolution == Resolution::KeepCopy ? QStringLiteral("deleting it") : QStringLiteral("keeping it");
    case Change::Conflict::DeletedHereChangedInCopy:
      return change.resolution == Resolution::KeepThis ? QStringLiteral("leaving it deleted") : QStringLiteral("keeping it");
  }
  return {};
}

}  // namespace

MergeWindow::MergeWindow(merge::MergePlan plan, NotesLoader loadNotes, QWidget* parent)
    : QDialog(parent), m_plan(std::move(plan)), m_loadNotes(std::move(loadNotes)) {
  setObjectName(QStringLiteral("mergewindow"));
  setWindowTitle(QStringLiteral("Merge Conflicting Copy"));
  resize(900, 600);

  m_info = new QLabel(this);
  m_info->setObjectName(QStringLiteral("lab_mergeinfo"));
  m_info->setWordWrap(true);
  const QString copyName = QFileInfo(m_plan.copyFile).fileName();
  const QString notesName = QFileInfo(m_plan.notesFile).fileName();
  // Both names go into one arg() call, which replaces the placeholders in a single pass, so a "%2"
  // within a file name is left as it is.
  if (m_plan.threeWay) {
    m_info->setText(QStringLiteral("The sync engine kept another version of %1 as \"%2\". Merging takes in what "
                                   "changed there since the two last agreed; where both changed a note, choose "
                                   "which to keep.")
                        .arg(notesName, copyName));
  } else {
    m_info->setText(QStringLiteral("The sync engine kept another version of %1 as \"%2\". This machine has no record "
                                   "of where the two parted, so merging keeps every note of either once; the notes "
                                   "they hold differently are both kept.")
                        .arg(notesName, copyName));
  }
  m_info->setAccessibleName(m_info->text());

  m_list = new QTreeWidget(this);
  m_list->setObjectName(QStringLiteral("list_changes"));
  m_list->setAccessibleName(QStringLiteral("What the merge does"));
  m_list->setHeaderHidden(true);
  m_list->setRootIsDecorated(true);
  m_list->setColumnCount(1);

  QWidget* notes = new QWidget(this);
  auto* sides = new QHBoxLayout(notes);
  sides->setContentsMargins(0, 0, 0, 0);
  m_here = makeSide(QStringLiteral("This machine's note"), QStringLiteral("this"));
  m_copy = makeSide(QStringLiteral("The copy's note"), QStringLiteral("copy"));
  sides->addWidget(m_here.frame);
  sides->addWidget(m_copy.frame);

  m_resolution = new QGroupBox(QStringLiteral("Keep"), this);
  m_resolution->setObjectName(QStringLiteral("frm_resolution"));
  m_resolution->setAccessibleName(QStringLiteral("Which note to keep"));
  m_keepThis = new QRadioButton(m_resolution);
  m_keepThis->setObjectName(QStringLiteral("opt_keepthis"));
  m_keepCopy = new QRadioButton(m_resolution);
  m_keepCopy->setObjectName(QStringLiteral("opt_keepcopy"));
  m_keepBoth = new QRadioButton(QStringLiteral("Keep both"), m_resolution);
  m_keepBoth->setObjectName(QStringLiteral("opt_keepboth"));
  m_choices = new QButtonGroup(this);
  // The button ids are the Resolution values themselves: resolve() casts a clicked id back, and
  // showResolution() finds the button to check by it.
  m_choices->addButton(m_keepThis, static_cast<int>(Resolution::KeepThis));
  m_choices->addButton(m_keepCopy, static_cast<int>(Resolution::KeepCopy));
  m_choices->addButton(m_keepBoth, static_cast<int>(Resolution::KeepBoth));
  auto* choices = new QHBoxLayout(m_resolution);
  choices->addWidget(m_keepThis);
  choices->addWidget(m_keepCopy);
  choices->addWidget(m_keepBoth);
  choices->addStretch();
  // idClicked comes from clicks and not from setChecked(), so showResolution() can check a button
  // without changing the plan.
  connect(m_choices, &QButtonGroup::idClicked, this, &MergeWindow::resolve);

  m_result = new QLabel(this);
  m_result->setObjectName(QStringLiteral("lab_result"));

  auto* buttons = new QDialogButtonBox(this);
  m_merge = buttons->addButton(QStringLiteral("Merge"), QDialogButtonBox::AcceptRole);
  m_merge->setObjectName(QStringLiteral("cmd_merge"));
  m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
  m_cancel->setObjectName(QStringLiteral("cmd_cancel"));
  m_cancel->setText(QStringLiteral("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(m_list);
  splitter->addWidget(notes);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 2);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_info);
  layout->addWidget(splitter, 1);
  layout->addWidget(m_resolution);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_result, 1);
  bottom->addWidget(buttons);
  layout->addLayout(bottom);

  fillList();
  // Connected after the list is filled, so that filling it cannot start a load.
  connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { chosen(item); });
  // Puts the choices in their disabled state, which is how they stay if the plan has no conflict
  // to open with.
  showResolution(-1);
  updateResult();
  m_merge->setDefault(true);
  // The first conflict first: it is what the user has to decide.
  for (std::size_t i = 0; i < m_plan.changes.size(); ++i) {
    if (m_plan.changes[i].isConflict()) {
      // This makes the item current, so chosen() runs and the loader is called before the
      // constructor returns. The loader must therefore be ready when it is passed in, and the
      // widgets and m_items must be set up by this point.
      showChange(static_cast<int>(i));
      break;
    }
  }
}

// The name goes into the object names: "this" gives frm_this, txt_thistitle, lab_thisdate and
// txt_thiscontent. The widgets belong to their Qt parents, so a Side is only a set of pointers and
// can be copied freely.
MergeWindow::Side MergeWindow::makeSide(const QString& caption, const QString& name) {
  Side side;
  side.frame = new QGroupBox(caption, this);
  side.frame->setObjectName(QStringLiteral("frm_") + name);
  side.frame->setAccessibleName(caption);
  side.title = new QLineEdit(side.frame);
  side.title->setObjectName(QStringLiteral("txt_") + name + QStringLiteral("title"));
  side.title->setReadOnly(true);
  side.title->setAccessibleName(caption + QStringLiteral(": title"));
  side.date = new QLabel(side.frame);
  side.date->setObjectName(QStringLiteral("lab_") + name + QStringLiteral("date"));
  side.text = new QPlainTextEdit(side.frame);
  side.text->setObjectName(QStringLiteral("txt_") + name + QStringLiteral("content"));
  side.text->setReadOnly(true);
  side.text->setAccessibleName(caption + QStringLiteral(": text"));
  auto* layout = new QVBoxLayout(side.frame);
  layout->addWidget(side.title);
  layout->addWidget(side.date);
  layout->addWidget(side.text, 1);
  return side;
}

QString MergeWindow::itemText(int change) const {
  const Change& c = m_plan.changes[static_cast<std::size_t>(change)];
  // A note present in both files is listed under this file's date and title. The copy's label is
  // used only when here is -1, so a change needs at least one of the two indices.
  const QString name = c.here >= 0 ? label(m_plan.here, c.here) : label(m_plan.copy, c.copy);
  if (!c.isConflict())
    return name;
  return QStringLiteral("%1 (%2)").arg(name, resolutionText(c));
}

void MergeWindow::fillList() {
  // Sized up front because items are stored by change index, not in the order they are made: if
  // change 0 is an addition and change 1 a conflict, m_items[1] is set first.
  m_items.assign(m_plan.changes.size(), nullptr);
  for (const Group& group : kGroups) {
    const int count = m_plan.count(group.kind);
    if (count == 0)
      continue;
    auto* top = new QTreeWidgetItem(m_list, {QStringLiteral("%1 (%2)").arg(QLatin1String(group.caption)).arg(count)});
    // Leaving out ItemIsSelectable keeps a caption from being selected like a change, while it can
    // still be folded.
    top->setFlags(Qt::ItemIsEnabled);
    for (std::size_t i = 0; i < m_plan.changes.size(); ++i) {
      if (m_plan.changes[i].kind != group.kind)
        continue;
      auto* item = new QTreeWidgetItem(top, {itemText(static_cast<int>(i))});
      item->setData(0, kChangeRole, static_cast<int>(i));
      m_items[i] = item;
    }
    top->setExpanded(true);
  }
  if (m_plan.changes.empty())
    new QTreeWidgetItem(m_list, {QStringLiteral("The two files hold the same notes.")});
}

// An index out of range is ignored. The rest follows from the list's signal, so asking for the
// item that is already current loads nothing again.
void MergeWindow::showChange(int change) {
  if (change >= 0 && change < static_cast<int>(m_items.size()))
    m_list->setCurrentItem(m_items[static_cast<std::size_t>(change)]);
}

void MergeWindow::chosen(QTreeWidgetItem* item) {
  const QVariant change = item ? item->data(0, kChangeRole) : QVariant();
  m_shown = change.isValid() ? change.toInt() : -1;
  // Emptied before the load starts, so the previous note is not seen beside the new choice while
  // the texts are on their way.
  for (Side* side : {&m_here, &m_copy}) {
    side->title->clear();
    side->date->clear();
    side->text->clear();
  }
  showResolution(m_shown);
  // With m_shown at -1, a load still under way for an earlier choice is dropped when it arrives.
  if (m_shown < 0)
    return;
  const int asked = m_shown;
  // Passing the window as context runs the continuation in the window's thread, where widgets may
  // be touched, and keeps it from running once the window is gone. The index is captured by value
  // because m_shown may have moved on by then.
  m_loadNotes(asked).then(this, [this, asked](const durable::Result<merge::ChangeNotes>& notes) { showNotes(asked, notes); });
}

void MergeWindow::showNotes(int change, const durable::Result<merge::ChangeNotes>& notes) {
  // Loads may finish in any order: if change 2 is chosen and then change 5, a late result for 2
  // finds m_shown at 5 and is dropped.
  if (change != m_shown)
    return;  // another was chosen meanwhile
  if (!notes.ok()) {
    // The message takes the place of this machine's text; the other fields stay empty, as chosen()
    // left them.
    m_here.text->setPlainText(notes.error().message());
    return;
  }
  const Change& c = m_plan.changes[static_cast<std::size_t>(change)];
  // A side without a note says why in its date label.
  const auto fill = [](Side& side, const std::optional<notesfile::noterec>& note, const QString& none) {
    if (!note) {
      side.title->clear();
      side.date->setText(none);
      side.text->clear();
      return;
    }
    side.title->setText(notesfile::withoutTrailingSpaces(note->title));
    side.date->setText(QStringLiteral("Created on : ") + notesfile::withoutTrailingSpaces(note->created));
    side.text->setPlainText(notesfile::withoutTrailingSpaces(note->content));
  };
  // The reason matters only if this side has no note. An added note was never here; in a conflict,
  // its absence means that this machine deleted it.
  fill(m_here, notes.value().here,
       c.kind == Change::Kind::AddedInCopy || c.kind == Change::Kind::OnlyInCopy ? QStringLiteral("Not in this file")
                                                                                : QStringLiteral("Deleted on this machine"));
  fill(m_copy, notes.value().copy,
       c.kind == Change::Kind::OnlyHere ? QStringLiteral("Not in the copy") : QStringLiteral("Deleted in the copy"));
  // Set last, so that assistive tools get the date or the reason just filled in.
  for (Side* side : {&m_here, &m_copy})
    side->date->setAccessibleName(side->date->text());
}

void MergeWindow::showResolution(int change) {
  // The test for -1 must come first, as it guards the index into the changes.
  const bool conflict = change >= 0 && m_plan.changes[static_cast<std::size_t>(change)].isConflict();
  m_resolution->setEnabled(conflict);
  if (!conflict) {
    m_keepThis->setText(QStringLiteral("Keep this machine's note"));
    m_keepCopy->setText(QStringLiteral("Keep the copy's note"));
    m_keepBoth->setVisible(true);
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while all three are cleared.
    m_choices->setExclusive(false);
    for (QAbstractButton* button : m_choices->buttons())
      button->setChecked(false);
    m_choices->setExclusive(true);
    return;
  }
  const Change& c = m_plan.changes[static_cast<std::size_t>(change)];
  // Where one side deleted the note there are two choices: the deletion or
  // the changed note; keeping both is keeping the changed note.
  Resolution shown = c.resolution;
  // Only the local value is mapped to a visible button. A new conflict of the kind
  // ChangedHereDeletedInCopy holds KeepBoth, so KeepThis appears checked while the plan keeps
  // KeepBoth until the user clicks; both keep the changed note.
  switch (c.conflict) {
    case Change::Conflict::ChangedOnBoth:
      m_keepThis->setText(QStringLiteral("Keep this machine's note"));
      m_keepCopy->setText(QStringLiteral("Keep the copy's note"));
      m_keepBoth->setVisible(true);
      break;
    case Change::Conflict::ChangedHereDeletedInCopy:
      m_keepThis->setText(QStringLiteral("Keep this machine's note"));
      m_keepCopy->setText(QStringLiteral("Delete it, as the copy did"));
      m_keepBoth->setVisible(false);
      if (shown == Resolution::KeepBoth)
        shown = Resolution::KeepThis;
      break;
    case Change::Conflict::DeletedHereChangedInCopy:
      m_keepThis->setText(QStringLiteral("Leave it deleted, as on this machine"));
      m_keepCopy->setText(QStringLiteral("Keep the copy's note"));
      m_keepBoth->setVisible(false);
      if (shown == Resolution::KeepBoth)
        shown = Resolution::KeepCopy;
      break;
  }
  m_choices->button(static_cast<int>(shown))->setChecked(true);
}

// The guard matters because the plan is indexed by m_shown, which is -1 while a caption or nothing
// is chosen.
void MergeWindow::resolve(int button) {
  if (m_shown < 0 || !m_plan.changes[static_cast<std::size_t>(m_shown)].isConflict())
    return;
  m_plan.changes[static_cast<std::size_t>(m_shown)].resolution = static_cast<Resolution>(button);
  // The item's text names the resolution, so it is rebuilt after the plan has changed.
  m_items[static_cast<std::size_t>(m_shown)]->setText(0, itemText(m_shown));
  updateResult();
}

void MergeWindow::updateResult() {
  const int notes = m_plan.resultCount();
  // Exactly kMaxNotes still fits. Going over it only disables Merge: settling a conflict so that
  // fewer notes are kept runs this again and can enable it.
  if (notes > notesfile::layout::kMaxNotes) {
    m_result->setText(QStringLiteral("The merged file would hold %1 notes, more than a notes file can (%2).")
                          .arg(notes)
                          .arg(notesfile::layout::kMaxNotes));
    m_merge->setEnabled(false);
  } else {
    m_result->setText(notes == 1 ? QStringLiteral("The merged file will hold 1 note.")
                                 : QStringLiteral("The merged file will hold %1 notes.").arg(notes));
    m_merge->setEnabled(true);
  }
  m_result->setAccessibleName(m_result->text());
}
