#include "mainfrm.h"

#include "afterfirstpaint.h"
#include "designlook.h"
#include "filedialog.h"
#include "listbox.h"
#include "menubar.h"
#include "notefilter.h"
#include "picturebutton.h"
#include "spelling.h"
#include "textboxes.h"
#include "twips.h"
#include "typingsession.h"
#include "welcomepanel.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace {

QToolButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& tip) {
  auto* button = new windowsystem::PictureButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setText(caption);
  button->setToolTip(tip);
  button->setAccessibleName(caption);
  button->setEnabled(false);
  return button;
}

}  // namespace

mainfrm::mainfrm(const QString& startFile, QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("mainfrm"));
  setWindowTitle(QStringLiteral("Jotterly"));

  form = new QWidget(this);
  form->setObjectName(QStringLiteral("form"));
  setCentralWidget(form);
  CommonDialog1 = new windowsystem::CommonDialog(this);
  // Its corner holds the find field, which a screen reader must reach too.
  setMenuBar(new windowsystem::MenuBar(this));

  createNotebook();
  // The file is listed while the window is built.
  if (!startFile.isEmpty())
    m_notebook->listAhead(startFile);
  createActions();
  createMenus();
  createMergeCommands();
  createToolBar();
  createFindField();
  createWelcomePanel();
  createNotesArea();
  applyDesignLayout();
  createDraftKeeping();
  createHistory();
  createChangeIndicator();
  showFileInUse();
  showCommandStates();

  if (!startFile.isEmpty()) {
    m_notebook->setFile(startFile);
    m_notebook->setFileChosen(true);
  }
  m_opening = track(refresh().then(this, [this, startFile] {
    if (!startFile.isEmpty() && !hasFileInUse())
      newFileCommand();
  }));
  // After the first painting, so that neither the open dialog at start nor
  // the first sight of the window waits for the icon theme and the picture
  // plugins (about 10 ms); the buttons keep their size without pictures.
  // The spelling dictionaries then load off the window's thread.
  runAfterFirstPaint(this, [this] {
    loadPictures();
    spelling::startSpelling();
  });
}

// The jobs still queued hand their outcome to this window, its notebook and
// its typing session: they are let finish, and what they would have told is
// dropped here, while the window is still whole.
mainfrm::~mainfrm() {
  m_ending = true;
  DiskQueue::instance().waitForIdle();
  QCoreApplication::removePostedEvents(m_notebook);
  QCoreApplication::removePostedEvents(m_typing);
  QCoreApplication::removePostedEvents(this);
}

void mainfrm::showWhenOpened(std::function<void()> then) {
  m_opening.then(this, [this, then = std::move(then)] {
    show();
    if (then)
      then();
  });
}

void mainfrm::createNotebook() {
  m_notebook = new Notebook(this);
  m_notebook->setObjectName(QStringLiteral("notebook"));
  connect(m_notebook, &Notebook::fileChanged, this, &mainfrm::showFileInUse);
  connect(m_notebook, &Notebook::modeChanged, this, &mainfrm::showMode);
  connect(m_notebook, &Notebook::changedOutside, this, &mainfrm::showChangeOutside);
  m_shownNotes = new NoteFilter(m_notebook->notes(), this);
  m_typing = new TypingSession(this);
  m_typing->setObjectName(QStringLiteral("typingsession"));
}

void mainfrm::createWelcomePanel() { abtframe = new WelcomePanel(form); }

void mainfrm::createNotesArea() {
  mainframe = new QFrame(form);
  mainframe->setObjectName(QStringLiteral("mainframe"));
  mainframe->setFrameShape(QFrame::NoFrame);
  mainframe->setAutoFillBackground(true);  // it covers the welcome panel

  txttitle = new windowsystem::TextBox(mainframe);
  txttitle->setObjectName(QStringLiteral("txttitle"));
  txttitle->setAccessibleName(QStringLiteral("Title"));
  txttitle->setUserMaxLength(30);
  spelling::checkSpelling(txttitle);

  lab_noteinfo = new QLabel(mainframe);
  lab_noteinfo->setObjectName(QStringLiteral("lab_noteinfo"));
  lab_noteinfo->setAutoFillBackground(true);

  txtcontent = new windowsystem::MultiLineTextBox(mainframe);
  txtcontent->setObjectName(QStringLiteral("txtcontent"));
  txtcontent->setAccessibleName(QStringLiteral("Note text"));
  txtcontent->setUserMaxLength(50000);
  spelling::checkSpelling(txtcontent);
  txtcontent->installEventFilter(this);

  lab_notes = new QLabel(QStringLiteral("Notes"), mainframe);
  lab_notes->setObjectName(QStringLiteral("lab_notes"));
  lab_notes->setAlignment(Qt::AlignCenter);
  lab_notes->setFrameShape(QFrame::Box);
  lab_notes->setAutoFillBackground(true);

  List1 = new windowsystem::ListBox(mainframe);
  List1->setObjectName(QStringLiteral("List1"));
  List1->setAccessibleName(QStringLiteral("Notes"));
  List1->setModel(m_shownNotes);
  connect(List1, &windowsystem::ListBox::itemSelectionChanged, this, &mainfrm::showSelectedNote);
  connect(List1, &windowsystem::ListBox::deleteKeyPressed, this, [this] {
    if (m_deletenote->isEnabled())
      remove();
  });

  cmdframe = new QFrame(mainframe);
  cmdframe->setObjectName(QStringLiteral("cmdframe"));
  cmdframe->setFrameShape(QFrame::NoFrame);
  cmdsave = makeButton(cmdframe, "cmdsave", QStringLiteral("Save"), QStringLiteral("Save"));
  cmdcancel = makeButton(cmdframe, "cmdcancel", QStringLiteral("Cancel"), QStringLiteral("Cancel Changes"));
  cmdchanges = makeButton(cmdframe, "cmdchanges", QStringLiteral("Update"), QStringLiteral("Update now!"));
  connect(cmdsave, &QToolButton::clicked, this, &mainfrm::cmdsaveClick);
  connect(cmdcancel, &QToolButton::clicked, this, &mainfrm::cmdcancelClick);
  connect(cmdchanges, &QToolButton::clicked, this, &mainfrm::cmdchangesClick);

  StatusBar1 = new QStatusBar(mainframe);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  // Each told once, after what the status bar says of the file in use.
  spelling::tellProblems(this, [this](const QString& problem) {
    m_spellingNotice += QStringLiteral("   ") + problem;
    showStatus();
  });

  labdate = new QLabel(mainframe);
  labdate->setObjectName(QStringLiteral("labdate"));
  labdate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  lab_usefile = new QLabel(QStringLiteral("NULL"), mainframe);
  lab_usefile->setObjectName(QStringLiteral("lab_usefile"));
  lab_usefile->hide();

  fileselect_check = new QCheckBox(QStringLiteral("File Select"), mainframe);
  fileselect_check->setObjectName(QStringLiteral("fileselect_check"));
  fileselect_check->hide();

  designlook::styleNotesArea(mainframe);
  mainframe->raise();
}

void mainfrm::unload() { close(); }

// Escape while a note is added or edited is Cancel. (The find field and the
// dialogs take their own Escape before it comes here.)
void mainfrm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
      m_notebook->mode() != Notebook::Mode::Browsing && cmdcancel->isEnabled()) {
    cmdcancelClick();
    return;
  }
  QMainWindow::keyPressEvent(event);
}
