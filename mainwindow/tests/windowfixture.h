#pragma once

// Helpers shared by the main window's tests: notes files to start from, a
// window opened on one of them with the open dialog answered, and a look at
// its controls by their object names.
//
// The window does its file work on the disk queue and goes on once it is
// done. The fixture's looks at the window (list(), title(), mode(),
// shownTexts() ...) first let every window settle: the queue idle and no
// change under way; get<T>() looks without waiting.

#include "choicedialog.h"
#include "diskqueue.h"
#include "filedialog.h"
#include "listbox.h"
#include "mainfrm.h"
#include "messagebox.h"
#include "notesfile.h"
#include "textboxes.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>
#include <optional>

struct Note {
  qint16 num;
  QString created;
  QString title;
  QString content;
};

// Writes records exactly as given, so a test can also build files this
// program would never write (empty records, repeated numbers).
inline void writeNotesFile(const QString& path, const QList<Note>& notes) {
  QByteArray bytes;
  for (const Note& note : notes) {
    QByteArray record(notesfile::layout::kRecordSize, '\0');
    notesfile::encodeRecord(notesfile::noterec{note.num, note.created, note.content, note.title}, record.data());
    if (note.num == 0)
      record.fill('\0');
    bytes += record;
  }
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

inline QByteArray fileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return file.readAll();
}

inline QByteArray recordBytes(const QByteArray& file, int position) {
  return file.mid((position - 1) * static_cast<qsizetype>(notesfile::layout::kRecordSize),
                  notesfile::layout::kRecordSize);
}

// The titles of the notes a file lists, in file order.
inline QStringList titlesIn(const QString& path) {
  QStringList titles;
  const auto listed = notesfile::listnotes(path);
  if (!listed)
    return {QStringLiteral("unreadable: ") + listed.error().message()};
  for (const notesfile::ListedNote& note : listed.value().notes)
    titles << notesfile::withoutTrailingSpaces(note.title());
  return titles;
}

inline QList<Note> threeNotes() {
  return {{1, QStringLiteral("01/02/20"), QStringLiteral("[1] First"), QStringLiteral("one")},
          {2, QStringLiteral("03/04/21"), QStringLiteral("[1] Second"), QStringLiteral("two\r\nlines")},
          {3, QStringLiteral("05/06/22"), QStringLiteral("[1] Third"), QStringLiteral("three")}};
}

// Waits until every main window is done with what it started: each job on the
// disk queue has run, the windows have gone on from it, and none has a
// change under way.
inline void settleWindows() {
  const auto busy = [] {
    if (!DiskQueue::instance().idle())
      return true;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (const auto* window = qobject_cast<mainfrm*>(widget); window && window->changeUnderWay())
        return true;
    return false;
  };
  const QDeadlineTimer deadline(30000);
  while (busy() && !deadline.hasExpired()) {
    DiskQueue::instance().waitForIdle();
    QCoreApplication::processEvents();  // the windows go on from what was done
  }
  if (busy())
    qWarning("the windows did not settle");
}

class WindowFixture {
 public:
  WindowFixture() {
    // Drafts of unsaved typing and the recent files go to the test's own
    // state folder, settings to its own config folder.
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("state"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    windowsystem::CommonDialog::clearQueuedAnswers();
    windowsystem::MessageBox::setScripted(true);
    windowsystem::ChoiceDialog::setScripted(true);
  }
  ~WindowFixture() {
    settleWindows();
    window.reset();
    // What the window left to write (its drafts) is written before the
    // test's folder goes.
    DiskQueue::instance().waitForIdle();
    windowsystem::MessageBox::setScripted(false);
    windowsystem::ChoiceDialog::setScripted(false);
    windowsystem::CommonDialog::clearQueuedAnswers();
  }

  QString path(const QString& name = QStringLiteral("notes.jtf")) const { return dir.filePath(name); }

  // Starts the window; the open dialog at start answers with `chosen`.
  mainfrm* open(std::optional<QString> chosen) {
    windowsystem::CommonDialog::queueAnswer(std::move(chosen));
    window = std::make_unique<mainfrm>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
      qWarning("the main window was not exposed");
    settleWindows();
    windowsystem::CommonDialog::takeUses();
    return window.get();
  }

  void settle() const { settleWindows(); }

  // Starts the window on a notes file of threeNotes(); original keeps the
  // file's bytes from before the window saw it.
  mainfrm* openThreeNotes() {
    writeNotesFile(path(), threeNotes());
    original = fileBytes(path());
    return open(path());
  }

  template <typename T>
  T* get(const char* name) const {
    T* found = window->findChild<T*>(QLatin1String(name));
    if (!found)
      qWarning("no control %s", name);
    return found;
  }
  // Settled looks.
  template <typename T>
  T* look(const char* name) const {
    settleWindows();
    return get<T>(name);
  }
  QAction* action(const char* name) const { return look<QAction>(name); }
  QMenu* menu(const char* name) const { return look<QMenu>(name); }
  windowsystem::ListBox* list() const { return look<windowsystem::ListBox>("List1"); }
  windowsystem::TextBox* title() const { return look<windowsystem::TextBox>("txttitle"); }
  windowsystem::MultiLineTextBox* content() const { return look<windowsystem::MultiLineTextBox>("txtcontent"); }
  QString label(const char* name) const { return look<QLabel>(name)->text(); }
  QString status() const { return look<QStatusBar>("StatusBar1")->currentMessage(); }
  QToolButton* button(const char* name) const { return look<QToolButton>(name); }
  void click(const char* name) const {
    QTest::mouseClick(button(name), Qt::LeftButton);
    settleWindows();
  }

  QAction* toolbarButton(const QString& caption) const {
    for (QAction* action : look<QToolBar>("Toolbar1")->actions()) {
      if (action->text() == caption)
        return action;
    }
    qWarning("no toolbar button %s", qPrintable(caption));
    return nullptr;
  }

  // Save, Cancel, Update enabled?
  QString mode() const {
    const bool save = button("cmdsave")->isEnabled(), cancel = button("cmdcancel")->isEnabled(),
               update = button("cmdchanges")->isEnabled();
    if (!save && !cancel && !update && title()->isLocked() && content()->isLocked())
      return QStringLiteral("browsing");
    if (save && cancel && !update && !title()->isLocked() && !content()->isLocked())
      return QStringLiteral("adding");
    if (!save && cancel && update && !title()->isLocked() && !content()->isLocked())
      return QStringLiteral("editing");
    return QStringLiteral("mixed");
  }

  void select(int row) const {
    list()->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    settleWindows();
  }

  void typeInto(QWidget* box, const QString& text) const {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
  }

  static QStringList shownTexts() {
    settleWindows();
    return shownTextsNow();
  }
  // The same without waiting for the windows.
  static QStringList shownTextsNow() {
    QStringList texts;
    for (const auto& shown : windowsystem::MessageBox::takeShown())
      texts << shown.text;
    return texts;
  }

  QTemporaryDir dir;
  QByteArray original;
  std::unique_ptr<mainfrm> window;
};
