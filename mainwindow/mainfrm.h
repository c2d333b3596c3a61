#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <optional>

#include "draftstore.h"
#include "notebook.h"

class QAction;
class QCheckBox;
class QKeyEvent;
class QLineEdit;
class QFrame;
class QLabel;
class QMenu;
class QSortFilterProxyModel;
class QTimer;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace finder {
class NoteFinder;
struct FindResult;
}  // namespace finder
class NoteFilter;

namespace windowsystem {
class CommonDialog;
class ListBox;
class MultiLineTextBox;
class TextBox;
}  // namespace windowsystem

// The main window shows a notebook: the file in use (mirrored in the hidden
// lab_usefile, "NULL" for none, and fileselect_check), its notes (List1 over
// the notebook's model), the note on show or being typed (txttitle,
// txtcontent) and the editing mode (which of cmdsave, cmdcancel and
// cmdchanges are enabled). Its handlers ask the notebook and show what it
// answers.
class mainfrm : public QMainWindow {
  Q_OBJECT

 public:
  // Runs the refresh before the window first shows; with no file chosen yet,
  // that asks for one. A start file is taken as if it had been chosen in the
  // open dialog; where it cannot be used, the refresh says why and the open
  // dialog comes as usual.
  explicit mainfrm(const QString& startFile = QString(), QWidget* parent = nullptr);
  ~mainfrm() override;

  // The twips measure of the window's outer size: the client area below the
  // menu bar plus the frame the layout's figures were designed around.
  double outerWidthTwips() const;
  double outerHeightTwips() const;
  void setOuterSizeTwips(double width, double height);

  static constexpr double kFrameWidthTwips = 120;
  static constexpr double kFrameHeightTwips = 675;
  static constexpr double kMinWidthTwips = 9030;
  static constexpr double kMinHeightTwips = 6735;

  // The commands of the menus and the toolbar.
  void newFileCommand();  // New File and Open File
  void saveFileAs();
  void closeFile();
  void unload();  // Exit
  void addnew();
  void editnote();
  void remove();
  void makehtml();
  void printnote();
  void showAbout();
  void restoreUnsavedNote();
  // Keeps what is being typed, as the session or the program ends.
  void keepUnsavedTyping() { dropTyping(); }

  // The notebook the window shows, for what follows its file in use from
  // outside (the answers to later starts on the same file).
  const Notebook* notebook() const { return m_notebook; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Building the window.
  void createNotebook();
  void createActions();
  void createMenus();
  void createToolBar();
  void createNotesArea();
  void createWelcomePanel();
  void applyDesignLayout();
  void loadPictures();

  // What the window shows of the notebook (filecommands.cpp).
  void showFileInUse();
  void showMode(Notebook::Mode mode);
  void showChangeOutside();

  // The file in use (filecommands.cpp).
  bool hasFileInUse() const { return m_notebook->hasFile(); }
  void refresh();
  void newfile();
  void showRecentFiles();
  void openRecent(const QString& path);
  void showSelectedNote();
  void Toolbar1ButtonClick(QAction* button);
  void runCommand(void (mainfrm::*command)());

  // Editing (editing.cpp).
  void cmdsaveClick();
  void cmdchangesClick();
  void cmdcancelClick();
  void setBoxesLocked(bool locked);
  int selectedIndex() const;
  int selectedNote() const;  // the notebook's row of the selected entry, -1
  void selectEntry(int row);
  void reselectAfterFailure();
  bool warnIfTooBig();
  bool acceptsLostCharacters();

  // Unsaved typing kept as a draft (drafts.cpp).
  void createDraftKeeping();
  void beginTyping();
  bool typingChanged() const;
  Draft typingDraft() const;
  void keepTypingSoon();
  void keepTyping();
  void dropTyping();
  void forgetTyping();
  void showRestoreState();
  QString draftNotice();

  // Finding notes (findnotes.cpp).
  void createFindField();
  void focusFindField();
  bool handleFindFieldKey(QKeyEvent* event);
  void findAsTyped(const QString& text);
  void showFound(const finder::FindResult& result);
  void applyFilter(const std::optional<QList<int>>& positions);
  void filterListedNotes();
  void showStatus();

  // Output (output.cpp).

  // The layout pass, run on every resize (layout.cpp).
  void layoutPass();
  int menuBarHeight() const;

  void showError(const durable::Error& error);
  // Shows a failure; on success shows its warning, if any, after done.
  bool reportChange(const durable::Status& status, const QString& done);

  // Menus and their items.
  QMenu* m_file = nullptr;
  QMenu* m_edit = nullptr;
  QMenu* m_options = nullptr;
  QMenu* m_help = nullptr;
  QMenu* m_recentfiles = nullptr;
  QAction* m_newfile = nullptr;
  QAction* m_openfile = nullptr;
  QAction* m_savefileas = nullptr;
  QAction* m_closefile = nullptr;
  QAction* m_exit = nullptr;
  QAction* m_newnote = nullptr;
  QAction* m_editnote = nullptr;
  QAction* m_deletenote = nullptr;
  QAction* m_makehtml = nullptr;
  QAction* m_printnote = nullptr;
  QAction* m_aboutjt = nullptr;
  QAction* m_restorenote = nullptr;

  // The client area and what lies on it.
  QWidget* form = nullptr;
  QToolBar* Toolbar1 = nullptr;
  windowsystem::CommonDialog* CommonDialog1 = nullptr;
  QFrame* mainframe = nullptr;
  QFrame* abtframe = nullptr;

  // The notes area, inside mainframe.
  windowsystem::TextBox* txttitle = nullptr;
  QLabel* lab_noteinfo = nullptr;
  windowsystem::MultiLineTextBox* txtcontent = nullptr;
  QLabel* lab_notes = nullptr;
  windowsystem::ListBox* List1 = nullptr;
  QFrame* cmdframe = nullptr;
  QToolButton* cmdsave = nullptr;
  QToolButton* cmdcancel = nullptr;
  QToolButton* cmdchanges = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* labdate = nullptr;
  QLabel* lab_usefile = nullptr;
  QCheckBox* fileselect_check = nullptr;

  Notebook* m_notebook = nullptr;
  // The notebook's notes as List1 shows them: all, or those found.
  NoteFilter* m_shownNotes = nullptr;
  QLineEdit* m_findfield = nullptr;
  finder::NoteFinder* m_finder = nullptr;
  QString m_findProblem;   // why the last search failed
  QString m_statusNotice;  // what the status bar said at opening

  QPointer<QWidget> m_about;

  struct TypingStart {
    QString title, text;
  } m_typingStart;
  QTimer* m_keepTyping = nullptr;
  bool m_typingRestored = false;
  bool m_selectContentPlaceholder = false;  // New Note: the first focus selects it  // the boxes hold the draft that was restored
  QString m_toldDraftsOf;         // the file whose draft was told of at opening
};
