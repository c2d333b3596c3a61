#pragma once

#include <QFuture>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "diskqueue.h"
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
class DelayedProgress;
class EarlierCopiesWindow;
class KeptNotesWindow;
class TypingSession;

namespace finder {
class NoteFinder;
struct FindResult;
}  // namespace finder
class NoteFilter;

namespace merge {
struct MergePlan;
}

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
//
// The window never waits for the disk: what its handlers do with files runs
// on the disk queue, and each handler goes on from there once the job is
// done, in the same order as if it had waited. Meanwhile the window keeps
// painting and answering, with its commands off (see changes.cpp).
class mainfrm : public QMainWindow {
  Q_OBJECT

 public:
  // Runs the refresh before the window first shows; with no file chosen yet,
  // that asks for one. A start file is taken as if it had been chosen in the
  // open dialog; where it cannot be used, the refresh says why and the open
  // dialog comes as usual.
  explicit mainfrm(const QString& startFile = QString(), QWidget* parent = nullptr);
  ~mainfrm() override;

  // Shows the window once that first refresh is done: the file listed, or
  // what is said about it answered first, as when the refresh waited. Once.
  void showWhenOpened(std::function<void()> then = {});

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
  // The history of the file in use (historycommands.cpp).
  void undoChange();       // Undo Delete, Undo Update
  void showKeptNotes();    // Deleted and Earlier Notes...
  void openEarlierCopy();  // Open Earlier Copy...
  void mergeConflictingCopy();  // mergecommands.cpp
  // Keeps what is being typed, as the session ends.
  void keepUnsavedTyping();

  // Whether a change, a listing or other file work of the window is under
  // way: its commands are off until it is done.
  bool changeUnderWay() const;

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

  // Changes under way (changes.cpp). A flow is a handler's work from its
  // first job on the disk queue to its last step; its future finishes then.
  void createChangeIndicator();
  QFuture<void> track(QFuture<void> flow);
  template <typename Job>
  auto waitFor(Job&& job);  // runs job on the disk queue, as part of a flow
  void beginChange();
  void endChange();
  void afterChanges();
  void showCommandStates();
  void showToolbarStates();    // commands.cpp
  void showReadOnlyReasons();  // commands.cpp
  bool eventWhileChanging(QObject* watched, QEvent* event) const;

  // The file in use (filecommands.cpp).
  bool hasFileInUse() const { return m_notebook->hasFile(); }
  QFuture<void> refresh();
  void showFileOrWelcome();
  void newfile();
  void showRecentFiles(const QStringList& files);
  void openRecent(const QString& path);
  QFuture<void> copyFileInUse();
  void showSelectedNote();
  void showNote(const durable::Result<notesfile::noterec>& read);
  void Toolbar1ButtonClick(QAction* button);
  void runCommand(void (mainfrm::*command)());

  // Editing (editing.cpp).
  void cmdsaveClick();
  void cmdchangesClick();
  void cmdcancelClick();
  QFuture<void> saveNote();
  QFuture<void> updateNote();
  QFuture<void> afterStoring(const durable::Status& stored, const QString& done);
  QFuture<void> deleteNote();
  void setBoxesLocked(bool locked);
  int selectedIndex() const;
  int selectedNote() const;  // the notebook's row of the selected entry, -1
  void selectEntry(int row);
  QFuture<void> reselectAfterFailure();
  bool warnIfTooBig();
  bool acceptsLostCharacters(const QStringList& lost);
  int nextPosition() const;

  // Unsaved typing kept as a draft by the window's typing session (drafts.cpp).
  void createDraftKeeping();
  QByteArray recordOf(int note) const;
  void beginTyping();
  void dropTyping();
  QString followFileInUse();
  QString keepingNotice() const;
  bool typingAtStake() const;
  QFuture<void> keepTypingFirst();
  QFuture<void> waitForTyping(QFuture<durable::Status> kept);
  bool mayLetTypingGo();
  QFuture<void> afterKeepingTyping(std::function<QFuture<void>()> then);
  void restoreTyping(const QString& draftId);

  // The history of the file in use (historycommands.cpp).
  void createHistory();
  void showHistoryCommandStates(bool idle, bool writable);
  QFuture<void> undoNote();
  void tellHistoryProblem(Notebook::HistoryPart part, const QString& message);
  void followFileForHistory();
  void closeHistoryWindows();

  // Finding notes (findnotes.cpp).
  void createFindField();
  void focusFindField();
  bool handleFindFieldKey(QKeyEvent* event);
  void findAsTyped(const QString& text);
  void showFound(const finder::FindResult& result);
  void applyFilter(const std::optional<QList<int>>& positions);
  void filterListedNotes();
  void showStatus();

  // Conflict copies of the file in use (mergecommands.cpp).
  void createMergeCommands();
  void showMergeCommandState();
  QString mergeNotice() const;
  void showMergeWindow(std::shared_ptr<const merge::MergePlan> plan);
  QFuture<void> mergeAsPlanned(merge::MergePlan plan);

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
  QAction* m_undo = nullptr;
  QAction* m_keptnotes = nullptr;
  QAction* m_earliercopy = nullptr;
  QAction* m_mergecopy = nullptr;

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
  // What this window types and has typed, and what its find field asks for.
  TypingSession* m_typing = nullptr;
  // The notebook's notes as List1 shows them: all, or those found.
  NoteFilter* m_shownNotes = nullptr;
  QLineEdit* m_findfield = nullptr;
  finder::NoteFinder* m_finder = nullptr;
  QString m_statusNotice;  // what the status bar said at opening
  QString m_spellingNotice;  // spelling's problems, told once
  QString m_keepingShown;  // what it says of typing that could not be kept

  QPointer<QWidget> m_about;

  // The history's windows, of the file they were opened on, and what the
  // status bar said of the history: each part once for each file.
  QPointer<KeptNotesWindow> m_keptNotesWindow;
  QPointer<EarlierCopiesWindow> m_earlierCopiesWindow;
  QString m_historyFile;
  QString m_historyNotice;
  QList<Notebook::HistoryPart> m_historyTold;

  // Changes under way and what waits for their end.
  int m_changes = 0;       // flows under way
  int m_diskWaits = 0;     // jobs of the window's own flows on the disk queue
  bool m_printing = false;
  bool m_fileShown = false;  // the file in use as the last refresh showed it
  QString m_readOnlyShown;   // why it cannot be changed, as the last refresh found
  bool m_outsideChangeWaiting = false;
  bool m_closeWhenDone = false;
  bool m_ending = false;  // being destroyed: flows cut short end nothing
  DelayedProgress* m_progress = nullptr;
  std::optional<QStringList> m_recentFiles;  // as the last refresh found them
  QFuture<void> m_opening;  // the first refresh, tracked

  bool m_selectContentPlaceholder = false;  // New Note: the first focus selects it
  bool m_showingRestored = false;  // a restored typing is being put on show
  bool m_typingLetGo = false;      // closing: what could not be kept may go
  bool m_noHomeTold = false;       // that no drafts can be kept was said
};

template <typename Job>
auto mainfrm::waitFor(Job&& job) {
  using Outcome = std::invoke_result_t<Job>;
  ++m_diskWaits;
  showCommandStates();
  return DiskQueue::instance().run(std::forward<Job>(job), this, [this](Outcome outcome) {
    --m_diskWaits;
    showCommandStates();
    return outcome;
  });
}
