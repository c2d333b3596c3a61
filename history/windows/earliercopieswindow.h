#pragma once

#include "dailycopies.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class EarlierCopyWindow;
class QLabel;
class QPushButton;
class QTreeWidget;

// "Earlier Copies": the daily copies of a notes file, newest first (date,
// size, number of notes), each of which opens read-only in a window of its
// own.
class EarlierCopiesWindow : public QWidget {
  Q_OBJECT

 public:
  explicit EarlierCopiesWindow(const QString& notesFile, QWidget* parent = nullptr);

  bool isBusy() const { return m_busy > 0; }
  void reload();
  // The copy chosen, in a window of its own; it closes with this one.
  EarlierCopyWindow* openSelected();

 signals:
  // Notes were taken back from a copy into the notes file.
  void notesFileChanged();
  void settled();

 private:
  void buildControls();
  void fill(const QList<history::EarlierCopy>& copies);
  void beginWork();
  void endWork();

  QString m_notesFile;
  QList<history::EarlierCopy> m_copies;
  int m_busy = 0;
  QList<QPointer<EarlierCopyWindow>> m_opened;

  QTreeWidget* m_list = nullptr;
  QLabel* m_status = nullptr;
  QPushButton* m_open = nullptr;
  QPushButton* m_close = nullptr;
};
