#pragma once

#include "notesfile.h"
#include "notesmodel.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <future>
#include <optional>

class QFileSystemWatcher;
class QTimer;

// One notebook: the notes file in use, its listed notes, the note on show and
// the editing mode. The main window shows this state and asks the notebook to
// change it; nothing of it is kept in the window's controls.
//
// Every change names the record it is about as it was listed and shown, so a
// change made by another window or program in the meantime is refused rather
// than applied to the wrong note. The notebook watches its file and tells when
// another program changed it.
class Notebook : public QObject {
  Q_OBJECT

 public:
  enum class Mode { Browsing, Adding, Editing };

  explicit Notebook(QObject* parent = nullptr);
  ~Notebook() override;

  // The file in use, as it was chosen; empty when none is in use.
  const QString& path() const { return m_path; }
  bool hasFile() const { return !m_path.isEmpty(); }

  // Whether a file has been chosen; until one is, the window asks for one.
  bool fileChosen() const { return m_chosen; }
  void setFileChosen(bool chosen);

  NotesModel* notes() { return &m_notes; }
  const NotesModel* notes() const { return &m_notes; }

  Mode mode() const { return m_mode; }
  void setMode(Mode mode);

  // Takes path as the file in use; refresh() lists it.
  void setFile(const QString& path);
  // Takes path as the file in use and lists it. A file that cannot be listed
  // is not taken: the notebook then has no file in use.
  [[nodiscard]] durable::Status open(const QString& path);
  // No file in use, no notes listed.
  void close();
  // Lists the file in use again.
  [[nodiscard]] durable::Status refresh();
  // Starts listing path on a thread of its own, while the window that shows
  // it is still being built: the next refresh() of that file takes this
  // listing instead of making its own.
  void listAhead(const QString& path);

  // Reads the note of a row and keeps it as the note on show.
  [[nodiscard]] durable::Result<notesfile::noterec> show(int row);
  // Where the note on show is listed now, or -1. After another program
  // changed the file, the same note is looked for by its date and title
  // near its old place.
  int rowOfShown() const;
  // Where the note on show is listed now with the very bytes it was listed
  // with, or -1.
  int rowOfShownExactly() const;
  int shownPosition() const { return m_shownPosition; }

  // Stores a new note after the last one.
  [[nodiscard]] durable::Status add(const QString& title, const QString& text);
  // Puts a new title and text into the note of a row; refused, with nothing
  // written, when the record there is no longer the one listed and shown.
  [[nodiscard]] durable::Status update(int row, const QString& title, const QString& text);
  // Deletes the note of a row, with the same check.
  [[nodiscard]] durable::Status remove(int row);
  // Copies the file in use to target; the file in use stays.
  [[nodiscard]] durable::Status saveAs(const QString& target) const;

 signals:
  void fileChanged();  // the file in use or the chosen flag
  void modeChanged(Notebook::Mode mode);
  // Another program changed the file in use. Told while browsing; a change
  // seen while adding or editing is told when the mode returns to browsing.
  void changedOutside();

 private:
  void watch();
  void unwatch();
  void lookForOutsideChange();
  std::optional<notesfile::RecordCheck> checkFor(int row) const;
  void forgetShown();
  QByteArray shownKey() const;

  std::optional<durable::Result<notesfile::NoteListing>> takeListingAhead();

  QString m_path;
  bool m_chosen = false;
  // A listing under way, of the file at m_aheadPath.
  QString m_aheadPath;
  std::future<durable::Result<notesfile::NoteListing>> m_ahead;
  Mode m_mode = Mode::Browsing;
  NotesModel m_notes;
  notesfile::FileStamp m_stamp;  // the file as the last listing found it

  int m_shownPosition = 0;  // 0: no note on show
  QByteArray m_shownRecord;

  QFileSystemWatcher* m_watcher = nullptr;
  QTimer* m_settle = nullptr;
  bool m_outsidePending = false;
};
