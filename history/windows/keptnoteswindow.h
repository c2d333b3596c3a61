#pragma once

#include "keptnote.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// "Deleted and Earlier Notes": the notes deleted from a notes file or
// replaced in it, newest first (when, what happened, date and title, first
// words), one of them shown whole, put back or removed for good. Its file
// work runs on the disk queue; the window only shows it.
class KeptNotesWindow : public QWidget {
  Q_OBJECT

 public:
  explicit KeptNotesWindow(const QString& notesFile, QWidget* parent = nullptr);

  const QString& notesFile() const { return m_notesFile; }
  // Whether work on the disk is under way; the buttons wait for it.
  bool isBusy() const { return m_busy > 0; }

  // Lists the kept notes again.
  void reload();

 signals:
  // A note was put back into the notes file.
  void notesFileChanged();
  // Work on the disk ended and the window shows its outcome.
  void settled();

 private:
  void buildControls();
  void fill(const QList<history::KeptNote>& notes);
  void showSelected();
  void restoreSelected();
  void removeSelected();
  const history::KeptNote* selected() const;
  void beginWork();
  void endWork();
  void updateButtons();

  QString m_notesFile;
  QList<history::KeptNote> m_notes;
  int m_busy = 0;

  QLabel* m_heading = nullptr;
  QTreeWidget* m_list = nullptr;
  QLineEdit* m_title = nullptr;
  QLabel* m_info = nullptr;
  QPlainTextEdit* m_text = nullptr;
  QLabel* m_where = nullptr;   // where Restore would put the note shown
  QLabel* m_status = nullptr;  // what the last command did
  QPushButton* m_restore = nullptr;
  QPushButton* m_remove = nullptr;
  QPushButton* m_close = nullptr;
};
