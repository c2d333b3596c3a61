// The commands of the menus and the toolbar, each written once: its menu item,
// shortcut, toolbar caption, picture and tooltip, and what it runs.

#include "mainfrm.h"

#include "designlook.h"
#include "pictures.h"
#include "spelling.h"
#include "twips.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace {

// The number of a toolbar button's picture in the image list, 1 to 8.
const char* const kPictureProperty = "picture";
// The objectName of the menu item of a toolbar button's command.
const char* const kCommandProperty = "command";

struct Command {
  const char* name;      // the menu item's objectName
  const char* caption;   // the menu item's caption, in UTF-8
  QKeyCombination shortcut;
  const char* button;    // the toolbar button's caption; nullptr: not on the toolbar
  int picture;           // the toolbar button's picture
  const char* tip;       // the toolbar button's tooltip; nullptr: none
  void (mainfrm::*run)();
};

// In the menus' order. The toolbar's order is kToolbar's. A menu caption's
// "&" marks its access key: the letter shows underlined and the caption reads
// as before. The shortcuts leave the text boxes' own keys alone (Ctrl+E, Ctrl+D
// and Ctrl+Delete move or delete there), and Ctrl+Z and Ctrl+F free for Undo
// and the find field.
const Command kCommands[] = {
    {"m_newfile", "&New File", Qt::CTRL | Qt::Key_N, nullptr, 0, nullptr, &mainfrm::newFileCommand},
    {"m_openfile", "&Open File", Qt::CTRL | Qt::Key_O, "Open File", 3, nullptr, &mainfrm::newFileCommand},
    {"m_savefileas", "Save File &As...", Qt::CTRL | Qt::Key_S, nullptr, 0, nullptr, &mainfrm::saveFileAs},
    {"m_closefile", "&Close File", {}, nullptr, 0, nullptr, &mainfrm::closeFile},
    {"m_exit", "E&xit", Qt::CTRL | Qt::Key_Q, "Exit", 6, nullptr, &mainfrm::unload},
    {"m_mergecopy", "&Merge Conflicting Copy…", {}, nullptr, 0, nullptr, &mainfrm::mergeConflictingCopy},
    {"m_newnote", "&New Note", Qt::CTRL | Qt::SHIFT | Qt::Key_N, "New Note", 5, "Add a New Note", &mainfrm::addnew},
    {"m_editnote", "&Edit Note", Qt::Key_F2, "Edit", 4, "Edit an existing Note", &mainfrm::editnote},
    {"m_deletenote", "&Delete Note", Qt::CTRL | Qt::SHIFT | Qt::Key_Delete, "Remove", 7, "Delete an Existing entry",
     &mainfrm::remove},
    {"m_restorenote", "&Restore Unsaved Note", {}, nullptr, 0, nullptr, &mainfrm::restoreUnsavedNote},
    {"m_undo", "&Undo", Qt::CTRL | Qt::Key_Z, nullptr, 0, nullptr, &mainfrm::undoChange},
    {"m_keptnotes", "Deleted and E&arlier Notes\u2026", {}, nullptr, 0, nullptr, &mainfrm::showKeptNotes},
    {"m_earliercopy", "Open &Earlier Copy\u2026", {}, nullptr, 0, nullptr, &mainfrm::openEarlierCopy},
    {"m_makehtml", "Note -> &HTML", Qt::CTRL | Qt::SHIFT | Qt::Key_H, "Make HTML", 2,
     "Make Web Page of the selected Note", &mainfrm::makehtml},
    {"m_printnote", "&Print Note", Qt::CTRL | Qt::Key_P, "Print", 1, "Print the selected Note", &mainfrm::printnote},
    {"m_aboutjt", "&About Jotterly", Qt::Key_F1, "About JT", 8, nullptr, &mainfrm::showAbout},
};

// The toolbar's buttons by their menu item; nullptr is a separator.
const char* const kToolbar[] = {
    "m_makehtml", "m_printnote", nullptr, "m_openfile", nullptr, "m_newnote", "m_editnote", "m_deletenote",
    nullptr,      "m_aboutjt",   "m_exit", nullptr,
};

const Command* commandNamed(const char* name) {
  for (const Command& command : kCommands)
    if (qstrcmp(command.name, name) == 0)
      return &command;
  return nullptr;
}

}  // namespace

void mainfrm::createActions() {
  for (const Command& command : kCommands) {
    auto* item = new QAction(QString::fromUtf8(command.caption), this);
    item->setObjectName(QLatin1String(command.name));
    item->setShortcut(QKeySequence(command.shortcut));
    connect(item, &QAction::triggered, this, [this, run = command.run] { runCommand(run); });
  }
  const auto find = [this](const char* name) { return findChild<QAction*>(QLatin1String(name), Qt::FindDirectChildrenOnly); };
  m_newfile = find("m_newfile");
  m_openfile = find("m_openfile");
  m_savefileas = find("m_savefileas");
  m_closefile = find("m_closefile");
  m_exit = find("m_exit");
  m_newnote = find("m_newnote");
  m_editnote = find("m_editnote");
  m_deletenote = find("m_deletenote");
  m_makehtml = find("m_makehtml");
  m_printnote = find("m_printnote");
  m_aboutjt = find("m_aboutjt");
  m_restorenote = find("m_restorenote");
  m_undo = find("m_undo");
  m_keptnotes = find("m_keptnotes");
  m_earliercopy = find("m_earliercopy");
}

void mainfrm::runCommand(void (mainfrm::*command)()) { (this->*command)(); }

void mainfrm::createMenus() {
  const auto menu = [this](const char* name, const QString& caption, const QList<QAction*>& items) {
    QMenu* created = menuBar()->addMenu(caption);
    created->setObjectName(QLatin1String(name));
    created->addActions(items);
    return created;
  };
  m_file = menu("m_file", QStringLiteral("&File"), {m_newfile, m_openfile});
  m_recentfiles = m_file->addMenu(QStringLiteral("&Recent Files"));
  m_recentfiles->setObjectName(QStringLiteral("m_recentfiles"));
  m_file->addActions({m_savefileas, m_closefile, m_exit, m_earliercopy});
  m_edit = menu("m_edit", QStringLiteral("&Edit"), {m_newnote, m_editnote, m_deletenote, m_restorenote, m_undo, m_keptnotes});
  m_edit->setToolTipsVisible(true);  // why an item is off
  m_options = menu("m_options", QStringLiteral("&Options"), {m_makehtml, m_printnote});
  spelling::addSpellingMenu(m_options);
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
  designlook::styleToolbar(Toolbar1);

  const QSize buttonSize(windowsystem::twipsToPixels(1005, this), windowsystem::twipsToPixels(540, this));
  for (const char* name : kToolbar) {
    if (!name) {
      Toolbar1->addSeparator();
      continue;
    }
    const Command* command = commandNamed(name);
    QAction* button = Toolbar1->addAction(QLatin1String(command->button));
    button->setProperty(kPictureProperty, command->picture);
    button->setProperty(kCommandProperty, QLatin1String(command->name));
    // A tooltip of its own where the button has one; none otherwise.
    button->setToolTip(command->tip ? QLatin1String(command->tip) : QString());
    if (QWidget* widget = Toolbar1->widgetForAction(button)) {
      widget->setFixedSize(buttonSize);
      widget->setAccessibleName(QLatin1String(command->button));
    }
  }
  connect(Toolbar1, &QToolBar::actionTriggered, this, &mainfrm::Toolbar1ButtonClick);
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
  // Its icon is the icon theme's first look-up, which alone costs some 6 ms;
  // the field keeps its width either way.
  m_findfield->setClearButtonEnabled(true);
}

// The toolbar runs a command by the caption of the clicked button; a caption
// that is no command's does nothing.
void mainfrm::Toolbar1ButtonClick(QAction* button) {
  const QString caption = button->text();
  for (const Command& command : kCommands) {
    if (command.button && caption == QLatin1String(command.button)) {
      runCommand(command.run);
      return;
    }
  }
}

// A toolbar button is on when its menu item is.
void mainfrm::showToolbarStates() {
  for (QAction* button : Toolbar1->actions()) {
    const QString name = button->property(kCommandProperty).toString();
    if (name.isEmpty())
      continue;
    if (const auto* item = findChild<QAction*>(name, Qt::FindDirectChildrenOnly))
      button->setEnabled(item->isEnabled());
  }
}

// The commands that change the file say in their tooltips why they are off
// while it cannot be written.
void mainfrm::showReadOnlyReasons() {
  const QString reason =
      m_readOnlyShown.isEmpty() ? QString() : QStringLiteral("The notes file is read-only: ") + m_readOnlyShown + QLatin1Char('.');
  const auto withReason = [&reason](const QString& tip) {
    return reason.isEmpty() ? tip : tip.isEmpty() ? reason : tip + QLatin1Char('\n') + reason;
  };
  for (QAction* item : {m_newnote, m_editnote, m_deletenote, m_restorenote})
    item->setToolTip(reason);  // none: the caption, as before
  for (QAction* button : Toolbar1->actions()) {
    const Command* command = commandNamed(button->property(kCommandProperty).toByteArray().constData());
    if (command && (command->run == &mainfrm::addnew || command->run == &mainfrm::editnote || command->run == &mainfrm::remove))
      button->setToolTip(withReason(QLatin1String(command->tip)));
  }
  cmdsave->setToolTip(withReason(QStringLiteral("Save")));
  cmdchanges->setToolTip(withReason(QStringLiteral("Update now!")));
}
