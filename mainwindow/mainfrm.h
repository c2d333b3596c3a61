#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace durable {
struct Error;
}
namespace windowsystem {
class CommonDialog;
class MultiLineTextBox;
class TextBox;
}  // namespace windowsystem

// The main window is the program. Its controls hold the whole state of a
// run: the file in use (lab_usefile, "NULL" for none), whether a file has
// been chosen (fileselect_check), the notes of the file (List1, in file
// order, with the record position of each entry), the note on show or being
// typed (txttitle, txtcontent) and the editing mode (which of cmdsave,
// cmdcancel and cmdchanges are enabled).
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

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Building the window.
  void createActions();
  void createMenus();
  void createToolBar();
  void createNotesArea();
  void createWelcomePanel();
  void applyDesignLayout();
  void loadPictures();

  // The file in use (filecommands.cpp).
  QString fileInUse() const;
  bool hasFileInUse() const;
  void refresh();
  void newfile();
  void newFileCommand();
  void saveFileAs();
  void closeFile();
  void showSelectedNote();
  void showAbout();
  void unload();
  void Toolbar1ButtonClick(QAction* button);

  // Editing (editing.cpp).
  void addnew();
  void editnote();
  void remove();
  void cmdsaveClick();
  void cmdchangesClick();
  void cmdcancelClick();
  void setMode(bool save, bool cancel, bool update);
  void setBoxesLocked(bool locked);
  int selectedIndex() const;
  void selectEntry(int row);
  bool warnIfTooBig();

  // Output (output.cpp).
  void makehtml();
  void printnote();

  // The layout pass, run on every resize (layout.cpp).
  void layoutPass();
  int menuBarHeight() const;

  void showError(const durable::Error& error);

  // Menus and their items.
  QMenu* m_file = nullptr;
  QMenu* m_edit = nullptr;
  QMenu* m_options = nullptr;
  QMenu* m_help = nullptr;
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
  QListWidget* List1 = nullptr;
  QFrame* cmdframe = nullptr;
  QToolButton* cmdsave = nullptr;
  QToolButton* cmdcancel = nullptr;
  QToolButton* cmdchanges = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* labdate = nullptr;
  QLabel* lab_usefile = nullptr;
  QCheckBox* fileselect_check = nullptr;

  // The record position of each entry of List1, row for row.
  QList<int> m_positions;

  QPointer<QWidget> m_about;
};
