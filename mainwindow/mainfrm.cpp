#include "mainfrm.h"

#include "afterfirstpaint.h"
#include "filedialog.h"
#include "pictures.h"
#include "textboxes.h"
#include "twips.h"
#include "welcomepanel.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace {

const QColor kListBackground(210, 216, 182);

// The number of a toolbar button's picture in the image list, 1 to 8.
const char* const kPictureProperty = "picture";
const QColor kNoteInfoBackground(224, 224, 224);

QToolButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& tip) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setText(caption);
  button->setToolTip(tip);
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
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

  createActions();
  createMenus();
  createToolBar();
  createWelcomePanel();
  createNotesArea();
  applyDesignLayout();

  if (!startFile.isEmpty()) {
    lab_usefile->setText(startFile);
    fileselect_check->setChecked(true);
  }
  refresh();
  if (!startFile.isEmpty() && !hasFileInUse())
    newFileCommand();
  // After the first painting, so that neither the open dialog at start nor
  // the first sight of the window waits for the icon theme and the picture
  // plugins (about 10 ms); the buttons keep their size without pictures.
  runAfterFirstPaint(this, [this] { loadPictures(); });
}

void mainfrm::loadPictures() {
  setWindowIcon(resources::windowIcon());
  for (QAction* button : Toolbar1->actions()) {
    const int picture = button->property(kPictureProperty).toInt();
    if (picture > 0)
      button->setIcon(resources::toolbarPicture(picture));
  }
  cmdsave->setIcon(resources::buttonPicture(resources::Button::Save));
  cmdcancel->setIcon(resources::buttonPicture(resources::Button::Cancel));
  cmdchanges->setIcon(resources::buttonPicture(resources::Button::Update));
}

mainfrm::~mainfrm() = default;

void mainfrm::createActions() {
  const auto action = [this](const char* name, const QString& caption, const QKeySequence& shortcut,
                             void (mainfrm::*command)()) {
    auto* item = new QAction(caption, this);
    item->setObjectName(QLatin1String(name));
    item->setShortcut(shortcut);
    connect(item, &QAction::triggered, this, command);
    return item;
  };
  m_newfile = action("m_newfile", QStringLiteral("New File"), QKeySequence(Qt::CTRL | Qt::Key_N), &mainfrm::newFileCommand);
  m_openfile = action("m_openfile", QStringLiteral("Open File"), QKeySequence(Qt::CTRL | Qt::Key_O), &mainfrm::newFileCommand);
  m_savefileas = action("m_savefileas", QStringLiteral("Save File As..."), QKeySequence(Qt::CTRL | Qt::Key_S), &mainfrm::saveFileAs);
  m_closefile = action("m_closefile", QStringLiteral("Close File"), {}, &mainfrm::closeFile);
  m_exit = action("m_exit", QStringLiteral("Exit"), QKeySequence(Qt::CTRL | Qt::Key_Q), &mainfrm::unload);
  m_newnote = action("m_newnote", QStringLiteral("New Note"), {}, &mainfrm::addnew);
  m_editnote = action("m_editnote", QStringLiteral("Edit Note"), {}, &mainfrm::editnote);
  m_deletenote = action("m_deletenote", QStringLiteral("Delete Note"), {}, &mainfrm::remove);
  m_makehtml = action("m_makehtml", QStringLiteral("Note -> HTML"), {}, &mainfrm::makehtml);
  m_printnote = action("m_printnote", QStringLiteral("Print Note"), {}, &mainfrm::printnote);
  m_aboutjt = action("m_aboutjt", QStringLiteral("About Jotterly"), QKeySequence(Qt::Key_F1), &mainfrm::showAbout);
}

void mainfrm::createMenus() {
  const auto menu = [this](const char* name, const QString& caption, const QList<QAction*>& items) {
    QMenu* created = menuBar()->addMenu(caption);
    created->setObjectName(QLatin1String(name));
    created->addActions(items);
    return created;
  };
  m_file = menu("m_file", QStringLiteral("&File"), {m_newfile, m_openfile, m_savefileas, m_closefile, m_exit});
  m_edit = menu("m_edit", QStringLiteral("&Edit"), {m_newnote, m_editnote, m_deletenote});
  m_options = menu("m_options", QStringLiteral("&Options"), {m_makehtml, m_printnote});
  m_help = menu("m_help", QStringLiteral("&Help"), {m_aboutjt});
}

void mainfrm::createToolBar() {
  Toolbar1 = new QToolBar(form);
  Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
  Toolbar1->setAccessibleName(QStringLiteral("Toolbar"));
  Toolbar1->setMovable(false);
  Toolbar1->setFloatable(false);
  Toolbar1->setIconSize(QSize(16, 16));
  Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // The captions fit the fixed button width in the desktop's small size.
  QFont captionFont = Toolbar1->font();
  captionFont.setPointSizeF(std::min(captionFont.pointSizeF(), 8.0));
  Toolbar1->setFont(captionFont);

  struct Button {
    const char* caption;
    int picture;  // 0 for a separator
    const char* tip;
  };
  static const Button kButtons[] = {
      {"Make HTML", 2, "Make Web Page of the selected Note"},
      {"Print", 1, "Print the selected Note"},
      {nullptr, 0, nullptr},
      {"Open File", 3, nullptr},
      {nullptr, 0, nullptr},
      {"New Note", 5, "Add a New Note"},
      {"Edit", 4, "Edit an existing Note"},
      {"Remove", 7, "Delete an Existing entry"},
      {nullptr, 0, nullptr},
      {"About JT", 8, nullptr},
      {"Exit", 6, nullptr},
      {nullptr, 0, nullptr},
  };
  const QSize buttonSize(windowsystem::twipsToPixels(1005, this), windowsystem::twipsToPixels(540, this));
  for (const Button& button : kButtons) {
    if (!button.caption) {
      Toolbar1->addSeparator();
      continue;
    }
    QAction* action = Toolbar1->addAction(QLatin1String(button.caption));
    action->setProperty(kPictureProperty, button.picture);
    // A tooltip of its own where the button has one; none otherwise.
    action->setToolTip(button.tip ? QLatin1String(button.tip) : QString());
    if (QWidget* widget = Toolbar1->widgetForAction(action)) {
      widget->setFixedSize(buttonSize);
      widget->setAccessibleName(QLatin1String(button.caption));
    }
  }
  connect(Toolbar1, &QToolBar::actionTriggered, this, &mainfrm::Toolbar1ButtonClick);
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
  QFont titleFont = txttitle->font();
  titleFont.setBold(true);
  txttitle->setFont(titleFont);
  QPalette titleColours = txttitle->palette();
  const QColor highlight = titleColours.color(QPalette::Active, QPalette::Highlight);
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    titleColours.setColor(group, QPalette::Base, highlight);
    titleColours.setColor(group, QPalette::Text, Qt::white);
  }
  txttitle->setPalette(titleColours);

  lab_noteinfo = new QLabel(mainframe);
  lab_noteinfo->setObjectName(QStringLiteral("lab_noteinfo"));
  lab_noteinfo->setAutoFillBackground(true);
  QPalette infoColours = lab_noteinfo->palette();
  infoColours.setColor(QPalette::Window, kNoteInfoBackground);
  lab_noteinfo->setPalette(infoColours);

  txtcontent = new windowsystem::MultiLineTextBox(mainframe);
  txtcontent->setObjectName(QStringLiteral("txtcontent"));
  txtcontent->setAccessibleName(QStringLiteral("Note text"));
  txtcontent->setUserMaxLength(50000);
  QFont contentFont(QStringLiteral("Arial"));
  contentFont.setPointSizeF(9.75);
  txtcontent->setFont(contentFont);

  QPalette listColours;
  listColours.setColor(QPalette::Base, kListBackground);
  listColours.setColor(QPalette::Window, kListBackground);

  lab_notes = new QLabel(QStringLiteral("Notes"), mainframe);
  lab_notes->setObjectName(QStringLiteral("lab_notes"));
  lab_notes->setAlignment(Qt::AlignCenter);
  lab_notes->setFrameShape(QFrame::Box);
  lab_notes->setAutoFillBackground(true);
  QPalette headerColours = lab_notes->palette();
  headerColours.setColor(QPalette::Window, kListBackground);
  lab_notes->setPalette(headerColours);
  QFont headerFont = lab_notes->font();
  headerFont.setBold(true);
  lab_notes->setFont(headerFont);

  List1 = new QListWidget(mainframe);
  List1->setObjectName(QStringLiteral("List1"));
  List1->setAccessibleName(QStringLiteral("Notes"));
  List1->setSelectionMode(QAbstractItemView::SingleSelection);
  List1->setSortingEnabled(false);
  List1->setUniformItemSizes(true);
  List1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  QPalette entryColours = List1->palette();
  entryColours.setColor(QPalette::Base, kListBackground);
  List1->setPalette(entryColours);
  connect(List1, &QListWidget::itemSelectionChanged, this, &mainfrm::showSelectedNote);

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

  labdate = new QLabel(mainframe);
  labdate->setObjectName(QStringLiteral("labdate"));
  labdate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont dateFont = labdate->font();
  dateFont.setBold(true);
  labdate->setFont(dateFont);

  lab_usefile = new QLabel(QStringLiteral("NULL"), mainframe);
  lab_usefile->setObjectName(QStringLiteral("lab_usefile"));
  lab_usefile->hide();

  fileselect_check = new QCheckBox(QStringLiteral("File Select"), mainframe);
  fileselect_check->setObjectName(QStringLiteral("fileselect_check"));
  fileselect_check->hide();

  setBoxesLocked(true);
  mainframe->raise();
}

void mainfrm::unload() { close(); }

void mainfrm::closeEvent(QCloseEvent* event) {
  // Unloading the main window takes the About window with it. Nothing is
  // asked and nothing is saved: notes change only through explicit commands.
  if (m_about)
    m_about->close();
  event->accept();
}
