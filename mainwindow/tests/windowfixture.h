#pragma once

// Helpers shared by the main window's tests: notes files to start from, a
// window opened on one of them with the open dialog answered, and a look at
// its controls by their object names.

#include "diskqueue.h"
#include "filedialog.h"
#include "listbox.h"
#include "mainfrm.h"
#include "messagebox.h"
#include "notesfile.h"
#include "textboxes.h"

#include <QAction>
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

inline QList<Note> threeNotes() {
  return {{1, QStringLiteral("01/02/20"), QStringLiteral("[1] First"), QStringLiteral("one")},
          {2, QStringLiteral("03/04/21"), QStringLiteral("[1] Second"), QStringLiteral("two\r\nlines")},
          {3, QStringLiteral("05/06/22"), QStringLiteral("[1] Third"), QStringLiteral("three")}};
}

class WindowFixture {
 public:
  WindowFixture() {
    // Drafts of unsaved typing go to the test's own state folder.
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("state"))));
    // And the recent files to its own config folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    windowsystem::CommonDialog::clearQueuedAnswers();
    windowsystem::MessageBox::setScripted(true);
  }
  ~WindowFixture() {
    window.reset();
    // What the window left to write (its drafts) is written before the
    // test's folder goes.
    DiskQueue::instance().waitForIdle();
    windowsystem::MessageBox::setScripted(false);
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
    windowsystem::CommonDialog::takeUses();
    return window.get();
  }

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
  QAction* action(const char* name) const { return get<QAction>(name); }
  QMenu* menu(const char* name) const { return get<QMenu>(name); }
  windowsystem::ListBox* list() const { return get<windowsystem::ListBox>("List1"); }
  windowsystem::TextBox* title() const { return get<windowsystem::TextBox>("txttitle"); }
  windowsystem::MultiLineTextBox* content() const { return get<windowsystem::MultiLineTextBox>("txtcontent"); }
  QString label(const char* name) const { return get<QLabel>(name)->text(); }
  QString status() const { return get<QStatusBar>("StatusBar1")->currentMessage(); }
  QToolButton* button(const char* name) const { return get<QToolButton>(name); }
  void click(const char* name) const { QTest::mouseClick(button(name), Qt::LeftButton); }

  QAction* toolbarButton(const QString& caption) const {
    for (QAction* action : get<QToolBar>("Toolbar1")->actions()) {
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

  void select(int row) const { list()->setCurrentRow(row, QItemSelectionModel::ClearAndSelect); }

  void typeInto(QWidget* box, const QString& text) const {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
  }

  static QStringList shownTexts() {
    QStringList texts;
    for (const auto& shown : windowsystem::MessageBox::takeShown())
      texts << shown.text;
    return texts;
  }

  QTemporaryDir dir;
  QByteArray original;
  std::unique_ptr<mainfrm> window;
};
