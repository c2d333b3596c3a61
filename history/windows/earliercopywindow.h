#pragma once

#include "notesfile.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// One earlier copy of a notes file, read-only: its notes listed as the main
// window lists them, one shown whole, and taken back into the notes file in
// use as a new note at its end. Nothing here ever writes the copy.
class EarlierCopyWindow : public QWidget {
  Q_OBJECT

 public:
  EarlierCopyWindow(const QString& copy, const QDate& date, const QString& notesFile, QWidget* parent = nullptr);

  const QString& copy() const { return m_copy; }
  bool isBusy() const { return m_busy > 0; }

 signals:
  void notesFileChanged();
  void settled();

 private:
  void buildControls();
  void list();
  void showSelected();
  void takeBackSelected();
  void beginWork();
  void endWork();

  QString m_copy;
  QString m_notesFile;
  notesfile::NoteListing m_listing;
  QByteArray m_shown;  // the record on show, as the copy holds it
  int m_busy = 0;

  QListWidget* m_list = nullptr;
  QLineEdit* m_title = nullptr;
  QLabel* m_info = nullptr;
  QPlainTextEdit* m_text = nullptr;
  QLabel* m_status = nullptr;
  QPushButton* m_takeBack = nullptr;
  QPushButton* m_close = nullptr;
};
