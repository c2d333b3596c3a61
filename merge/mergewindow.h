#pragma once

#include "conflictmerge.h"

#include <QDialog>
#include <QFuture>

#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

// The merge window: what a merge of a conflict copy will do (notes added
// from the copy, changed in it, deleted in it, and the conflicts), the two
// versions of the chosen note side by side, and for each conflict whether to
// keep this machine's note, the copy's or both. Merge accepts the window with
// the plan as settled (plan()); Cancel leaves everything as it was. The
// window writes nothing itself.
//
// The notes' texts are read only as they are chosen, through loadNotes,
// which must not make the window's thread wait for the disk: it gives a
// future the window continues from.
class MergeWindow : public QDialog {
  Q_OBJECT

 public:
  using NotesLoader = std::function<QFuture<durable::Result<merge::ChangeNotes>>(int change)>;

  MergeWindow(merge::MergePlan plan, NotesLoader loadNotes, QWidget* parent = nullptr);

  const merge::MergePlan& plan() const { return m_plan; }

  // Chooses a change, as a click in the list does.
  void showChange(int change);

 private:
  struct Side {
    QGroupBox* frame;
    QLineEdit* title;
    QLabel* date;
    QPlainTextEdit* text;
  };

  Side makeSide(const QString& caption, const QString& name);
  void fillList();
  void chosen(QTreeWidgetItem* item);
  void showNotes(int change, const durable::Result<merge::ChangeNotes>& notes);
  void showResolution(int change);
  void resolve(int button);
  void updateResult();
  QString itemText(int change) const;

  merge::MergePlan m_plan;
  NotesLoader m_loadNotes;
  int m_shown = -1;

  QLabel* m_info;
  QTreeWidget* m_list;
  std::vector<QTreeWidgetItem*> m_items;  // by change
  Side m_here;
  Side m_copy;
  QGroupBox* m_resolution;
  QButtonGroup* m_choices;
  QRadioButton* m_keepThis;
  QRadioButton* m_keepCopy;
  QRadioButton* m_keepBoth;
  QLabel* m_result;
  QPushButton* m_merge;
  QPushButton* m_cancel;
};
