/*
 * Runs the program's modal dialogs (file, message and choice) and its twips conversion under Qt
 * Test, mostly from tables of rows. A modal dialog holds its caller until it closes, so a test
 * that shows a real one first sets a zero timer; the timer's code then runs inside the dialog's
 * event loop, looks at it, and ends it by key, click or reject. Other tests show nothing: they
 * queue answers beforehand and afterwards read what was recorded. Those queues and switches are
 * static and outlive a single test, as do the environment and the working folder, so tests that
 * change them also put them back or move them on.
 */
#include "choicedialog.h"
#include "filedialog.h"
#include "messagebox.h"
#include "twips.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QWidget>

#include <functional>

using windowsystem::ChoiceDialog;
using windowsystem::CommonDialog;
using windowsystem::MessageBox;

// Qt Test calls the private slots as test functions. A slot ending in _data runs before the one it
// is named after and fills its table, so the two names must be changed together: without its
// table, a QFETCH finds no data.
class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void filterBecomesQtsForm_data();
  void filterBecomesQtsForm();
  void dialogKeepsItsSettingsAndReportsCancel();
  void openDialogStartsInTheDocumentsFolder_data();
  void openDialogStartsInTheDocumentsFolder();
  void aTypedNameTakesTheFiltersExtension_data();
  void aTypedNameTakesTheFiltersExtension();
  void realMessageBoxAnswers_data();
  void realMessageBoxAnswers();
  void enterGivesTheDefaultAnswer_data();
  void enterGivesTheDefaultAnswer();
  void escapeGivesTheCautiousAnswer_data();
  void escapeGivesTheCautiousAnswer();
  void scriptedBoxRecordsItsDefault();
  void boxFitsTheScreen_data();
  void boxFitsTheScreen();
  void aChoiceTakesTheChosenLine_data();
  void aChoiceTakesTheChosenLine();
  void aScriptedChoiceRecordsItsLines();
  void twipsFollowTheScreensResolution_data();
  void twipsFollowTheScreensResolution();
};

void DialogsTest::filterBecomesQtsForm_data() {
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QString>("qt");
  QTest::newRow("notes") << "Jotterly Files(*.jtf)|*.jtf" << "Jotterly Files(*.jtf) (*.jtf)";
  // The description says *.html, the pattern is *.htm: Qt filters by the last
  // parentheses and shows what stands before them.
  QTest::newRow("web page") << "HTML Files(*.html)|*.htm" << "HTML Files(*.html) (*.htm)";
  // Without a bar there is no separate pattern to put in parentheses, so the filter has to come
  // through unchanged.
  QTest::newRow("no bar") << "Text (*.txt)" << "Text (*.txt)";
}

void DialogsTest::filterBecomesQtsForm() {
  QFETCH(QString, filter);
  QFETCH(QString, qt);
  QCOMPARE(CommonDialog::qtNameFilter(filter), qt);
}

void DialogsTest::dialogKeepsItsSettingsAndReportsCancel() {
  QWidget owner;
  CommonDialog dialog(&owner);
  QCOMPARE(dialog.objectName(), QStringLiteral("CommonDialog1"));
  dialog.setFlags(CommonDialog::kHideReadOnly);
  dialog.setFilter(QStringLiteral("HTML Files(*.html)|*.htm"));
  // The answers are used up in the order queued: the path goes to showSave() and std::nullopt,
  // which stands for Cancel, to showOpen().
  CommonDialog::queueAnswer(QStringLiteral("/tmp/page"));
  CommonDialog::queueAnswer(std::nullopt);
  QCOMPARE(dialog.showSave(), std::optional<QString>(QStringLiteral("/tmp/page")));
  QCOMPARE(dialog.fileName(), QStringLiteral("/tmp/page"));
  QCOMPARE(dialog.showOpen(), std::nullopt);
  QCOMPARE(dialog.fileName(), QStringLiteral("/tmp/page"));  // Cancel changes nothing
  const auto uses = CommonDialog::takeUses();
  QCOMPARE(uses.size(), 2);
  QCOMPARE(uses[1].form, CommonDialog::Form::Open);
  QCOMPARE(uses[1].filter, QStringLiteral("HTML Files(*.html)|*.htm"));
  // Compared with the bare number, so a change to the value of kHideReadOnly shows up here.
  QCOMPARE(uses[1].flags, 4);
  // The open form is recorded with the name the save before it left in the dialog, not with an
  // empty one.
  QCOMPARE(uses[1].fileName, QStringLiteral("/tmp/page"));
}

namespace {

const QString kNotes = QStringLiteral("Jotterly Files(*.jtf)|*.jtf");
const QString kAllFiles = QStringLiteral("All Files(*)|*");

// A home of the test's own, with no folder names of the desktop's
// (user-dirs.dirs): the documents folder is ~/Documents.
struct Home {
  // The members are initialised before this body runs, so home and config already hold the old
  // values when the variables are overwritten. The config folder is named but not created.
  Home() {
    qputenv("HOME", QFile::encodeName(dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
  }
  ~Home() {
    qputenv("HOME", home);
    // qgetenv() gives a null array for a variable that was not set. Such a variable is removed
    // again, since setting it to an empty value would not be the same state.
    if (config.isNull())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", config);
  }
  QString path(const QString& name) const { return dir.filePath(name); }

  QByteArray home = qgetenv("HOME");
  QByteArray config = qgetenv("XDG_CONFIG_HOME");
  // Destroyed after the destructor's body, so the environment points back to the old home before
  // this folder is deleted.
  QTemporaryDir dir;
};

// Shows Qt's own dialog and runs drive on it once it is up; drive ends it.
std::optional<QString> showQtDialog(CommonDialog& dialog, bool open, const std::function<void(QFileDialog*)>& drive,
                                   const QString& startFolder = QString()) {
  // The switch is static, so it is cleared again after the call; otherwise later tests would get
  // Qt's dialog too. startFolder counts only for the open form: showSave() is called without it.
  CommonDialog::setUseQtDialog(true);
  const QMetaObject::Connection connection =
      QObject::connect(&dialog, &CommonDialog::aboutToShow, &dialog, [drive](QFileDialog* shown) {
        // aboutToShow comes before the dialog is up, so drive waits for the first turn of the
        // dialog's event loop. With shown as the timer's context, the call is dropped should the
        // dialog be destroyed first.
        QTimer::singleShot(0, shown, [drive, shown] { drive(shown); });
      });
  std::optional<QString> chosen = open ? dialog.showOpen(kAllFiles, startFolder) : dialog.showSave();
  // Without this, a later dialog shown by the same CommonDialog would run the old drive again,
  // whose captured references may point to variables that are gone.
  QObject::disconnect(connection);
  CommonDialog::setUseQtDialog(false);
  return chosen;
}

}  // namespace

void DialogsTest::openDialogStartsInTheDocumentsFolder_data() {
  QTest::addColumn<bool>("documentsExist");
  QTest::addColumn<QString>("asked");     // relative to the home; empty: none
  QTest::addColumn<QString>("expected");  // relative to the home
  QTest::newRow("no folder asked for") << true << QString() << "Documents";
  QTest::newRow("the last file's folder") << true << "notes" << "notes";
  QTest::newRow("an asked folder that is gone") << true << "gone" << "Documents";
  // An empty expected name stands for the home itself, the last resort when Documents does not
  // exist either.
  QTest::newRow("no documents folder") << false << QString() << "";
}

// Where no file was used before, the open dialog starts in the user's
// documents folder, not the working folder.
void DialogsTest::openDialogStartsInTheDocumentsFolder() {
  QFETCH(bool, documentsExist);
  QFETCH(QString, asked);
  QFETCH(QString, expected);
  Home home;
  QVERIFY(QDir(home.dir.path()).mkpath(QStringLiteral("notes")));
  if (documentsExist)
    QVERIFY(QDir(home.dir.path()).mkpath(QStringLiteral("Documents")));
  // The working folder is made a different one from Documents, so a dialog that fell back to the
  // working folder would show "notes" and fail the rows that expect "Documents".
  QVERIFY(QDir::setCurrent(home.path(QStringLiteral("notes"))));
  const QString expectedFolder = QDir::cleanPath(home.path(expected));

  QWidget owner;
  CommonDialog dialog(&owner);
  dialog.setFilter(kNotes);
  const QString askedFolder = asked.isEmpty() ? QString() : home.path(asked);
  QString shownFolder;
  const auto chosen = showQtDialog(
      dialog, true,
      [&](QFileDialog* shown) {
        // The folder has to be read while the dialog is open. Rejecting it then ends showOpen()
        // with no file, which the first check after the call confirms.
        shownFolder = shown->directory().absolutePath();
        shown->reject();
      },
      askedFolder);
  QCOMPARE(chosen, std::nullopt);
  QCOMPARE(shownFolder, expectedFolder);

  // A test's queued answer records the same folder.
  CommonDialog::queueAnswer(std::nullopt);
  (void)dialog.showOpen(kAllFiles, askedFolder);
  // value(0) gives a default entry when nothing was recorded, so a missing record fails the
  // comparison instead of reading past the end of the list.
  QCOMPARE(CommonDialog::takeUses().value(0).startFolder, expectedFolder);
  // Leaves the home's notes folder before Home is destroyed, so that the process does not stay in
  // a deleted folder.
  QDir::setCurrent(QDir::tempPath());
}

void DialogsTest::aTypedNameTakesTheFiltersExtension_data() {
  QTest::addColumn<bool>("open");
  QTest::addColumn<bool>("allFiles");  // the "All Files" filter chosen
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("expected");
  QTest::newRow("a new name") << true << false << "mynotes" << "mynotes.jtf";
  QTest::newRow("a name with its own extension") << true << false << "mynotes.txt" << "mynotes.txt";
  // "plain" is created by the test, so this name already means a file; adding .jtf would turn it
  // into another one that does not exist.
  QTest::newRow("an existing file without one") << true << false << "plain" << "plain";
  QTest::newRow("under All Files") << true << true << "mynotes" << "mynotes";
  QTest::newRow("a name ending in a dot") << true << false << "mynotes." << "mynotes.";
  QTest::newRow("the save form") << false << false << "mynotes" << "mynotes";
}

// A new notes file typed as "mynotes" is made as mynotes.jtf, so that the
// dialog's own filter shows it next time; a name under "All Files" is meant
// as typed.
void DialogsTest::aTypedNameTakesTheFiltersExtension() {
  QFETCH(bool, open);
  QFETCH(bool, allFiles);
  QFETCH(QString, typed);
  QFETCH(QString, expected);
  QTemporaryDir folder;
  QFile existing(folder.filePath(QStringLiteral("plain")));
  QVERIFY(existing.open(QIODevice::WriteOnly));
  existing.close();

  QWidget owner;
  CommonDialog dialog(&owner);
  dialog.setFilter(kNotes);
  // This name puts the dialog in the temporary folder, so the bare names typed below are expected
  // to resolve there. start.jtf itself is never created.
  dialog.setFileName(folder.filePath(QStringLiteral("start.jtf")));
  const auto chosen = showQtDialog(dialog, open, [&](QFileDialog* shown) {
    if (allFiles)
      shown->selectNameFilter(CommonDialog::qtNameFilter(kAllFiles));
    // fileNameEdit is the object name of the name field inside Qt's own dialog; a native dialog
    // would have no such child. The dialog is made the active window first because keyboard focus
    // takes effect only there.
    auto* name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QApplication::setActiveWindow(shown);
    name->setFocus();
    name->setText(typed);
    QTest::keyClick(name, Qt::Key_Return);
  });
  QCOMPARE(chosen.value_or(QStringLiteral("(cancelled)")), folder.filePath(expected));
  QCOMPARE(dialog.fileName(), folder.filePath(expected));
}

void DialogsTest::realMessageBoxAnswers_data() {
  QTest::addColumn<int>("buttons");
  QTest::addColumn<int>("press");
  QTest::addColumn<int>("answer");
  QTest::addColumn<QStringList>("captions");
  const int yesNo = int(MessageBox::Buttons::YesNo);
  const int discardCancel = int(MessageBox::Buttons::DiscardCancel);
  // Yes and No as the desktop names them; Discard and Cancel as this box does.
  QTest::newRow("Yes") << yesNo << int(QMessageBox::Yes) << int(MessageBox::Answer::Yes) << QStringList();
  QTest::newRow("No") << yesNo << int(QMessageBox::No) << int(MessageBox::Answer::No) << QStringList();
  // Kept in alphabetical order, because the captions read from the box are sorted before they are
  // compared.
  const QStringList discard{QStringLiteral("Cancel"), QStringLiteral("Discard")};
  QTest::newRow("Discard") << discardCancel << int(QMessageBox::Discard) << int(MessageBox::Answer::Discard) << discard;
  QTest::newRow("Cancel") << discardCancel << int(QMessageBox::Cancel) << int(MessageBox::Answer::Cancel) << discard;
}

void DialogsTest::realMessageBoxAnswers() {
  QFETCH(int, buttons);
  QFETCH(int, press);
  QFETCH(int, answer);
  QFETCH(QStringList, captions);
  QString title, text;
  QStringList shownCaptions;
  // Set before show(), which does not return until the box is closed. The captured locals stay
  // valid, as the timer fires while show() is still running in this function.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box);
    title = box->windowTitle();
    text = box->text();
    for (const QAbstractButton* button : box->buttons())
      shownCaptions << button->text().remove(QLatin1Char('&'));
    QTest::mouseClick(box->button(static_cast<QMessageBox::StandardButton>(press)), Qt::LeftButton);
  });
  const auto given = MessageBox::show(nullptr, QStringLiteral("Delete Note?"), static_cast<MessageBox::Buttons>(buttons));
  QCOMPARE(int(given), answer);
  QCOMPARE(title, QStringLiteral("Jotterly"));
  QCOMPARE(text, QStringLiteral("Delete Note?"));
  // The Yes and No rows give no captions and skip this check, since the desktop words those
  // buttons. Sorting makes the check independent of the button order, which also differs between
  // desktops.
  if (!captions.isEmpty()) {
    shownCaptions.sort();
    QCOMPARE(shownCaptions, captions);
  }
}

namespace {

// Runs inspect on the next box shown, once it is laid out, then closes the
// box if inspect left it open (a failed check does), so no test waits on it.
void whenShown(std::function<void(QWidget* box)> inspect) {
  QTimer::singleShot(0, [inspect] {
    QWidget* box = QApplication::activeModalWidget();
    QVERIFY(box);
    // Delivers the pending layout requests now, so that inspect sees final sizes and positions
    // rather than those from before the first layout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    inspect(box);
    // A QVERIFY that fails inside inspect returns from inspect alone, so control still gets here.
    // A box that inspect did close is hidden but not yet destroyed, as the exec() this timer runs
    // in has not returned; hence the test for visibility.
    if (auto* dialog = qobject_cast<QDialog*>(box); dialog && dialog->isVisible())
      dialog->reject();
  });
}

// A note of about the given length: sentences, with a line break now and then.
QString noteText(int length) {
  // A sentence is 45 characters long, and every seventh has a line break in place of its final
  // space, so the length stays the same. For 600, 13 sentences give 585, a fourteenth gives 630,
  // and the cut brings it to 600.
  const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog. ");
  QString text;
  for (int i = 0; text.size() < length; ++i)
    text += (i % 7 == 6) ? sentence.trimmed() + QLatin1Char('\n') : sentence;
  text.truncate(length);
  return text;
}

}  // namespace

// Enter, pressed where the keyboard focus is when the box comes up, gives the
// default answer: a stray Enter at "Delete Note?" deletes nothing.
void DialogsTest::enterGivesTheDefaultAnswer_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("buttons");
  QTest::addColumn<bool>("givesDefault");
  QTest::addColumn<int>("defaultAnswer");
  QTest::addColumn<int>("answer");
  const int yesNo = int(MessageBox::Buttons::YesNo);
  const int yes = int(MessageBox::Answer::Yes);
  const int no = int(MessageBox::Answer::No);
  // The short text comes up in a QMessageBox and the 9000 characters in the scrolling box, so the
  // same answers are demanded of both.
  for (const auto& [kind, text] : {std::pair{"short", QStringLiteral("Delete Note?")},
                                   std::pair{"long", noteText(9000)}}) {
    // The yes here is a filler that is not passed on when givesDefault is false. Being the
    // opposite of the expected answer, it would show if it were used.
    QTest::addRow("%s, no default given", kind) << text << yesNo << false << yes << no;
    QTest::addRow("%s, default No", kind) << text << yesNo << true << no << no;
    QTest::addRow("%s, default Yes", kind) << text << yesNo << true << yes << yes;
    QTest::addRow("%s, OK box", kind) << text << int(MessageBox::Buttons::Ok) << false << yes
                                     << int(MessageBox::Answer::Ok);
    const int discardCancel = int(MessageBox::Buttons::DiscardCancel);
    const int discard = int(MessageBox::Answer::Discard);
    const int cancel = int(MessageBox::Answer::Cancel);
    // show() then falls back on its default argument, No, which this box does not have, so the box
    // starts on its last choice, Cancel.
    QTest::addRow("%s, Discard/Cancel, no default given", kind) << text << discardCancel << false << yes << cancel;
    QTest::addRow("%s, Discard/Cancel, default Discard", kind) << text << discardCancel << true << discard << discard;
  }
}

void DialogsTest::enterGivesTheDefaultAnswer() {
  QFETCH(QString, text);
  QFETCH(int, buttons);
  QFETCH(bool, givesDefault);
  QFETCH(int, defaultAnswer);
  QFETCH(int, answer);
  bool closedByEnter = false;
  whenShown([&](QWidget* box) {
    QWidget* focus = box->focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key_Return);
    // Closing hides the box at once, so its visibility right after the key tells whether Enter did
    // it.
    closedByEnter = !box->isVisible();
  });
  const auto kind = static_cast<MessageBox::Buttons>(buttons);
  const auto given = givesDefault
                         ? MessageBox::show(nullptr, text, kind, MessageBox::Icon::None, QString(),
                                            static_cast<MessageBox::Answer>(defaultAnswer))
                         : MessageBox::show(nullptr, text, kind);
  // Needed beside the answer: a box that ignored Enter would be rejected by whenShown and give
  // Escape's answer, which is also what the rows expecting No or Cancel want.
  QVERIFY(closedByEnter);
  QCOMPARE(int(given), answer);
}

void DialogsTest::escapeGivesTheCautiousAnswer_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("buttons");
  QTest::addColumn<int>("defaultAnswer");
  QTest::addColumn<int>("answer");
  for (const auto& [kind, text] : {std::pair{"short", QStringLiteral("Discard it?")},
                                   std::pair{"long", noteText(9000)}}) {
    // The default is the answer that acts, so Escape's answer and the default differ and cannot be
    // mistaken for each other.
    QTest::addRow("%s, Yes/No", kind) << text << int(MessageBox::Buttons::YesNo) << int(MessageBox::Answer::Yes)
                                      << int(MessageBox::Answer::No);
    QTest::addRow("%s, Discard/Cancel", kind) << text << int(MessageBox::Buttons::DiscardCancel)
                                              << int(MessageBox::Answer::Discard) << int(MessageBox::Answer::Cancel);
  }
}

// Escape never gives the answer that acts, even where that is the default.
void DialogsTest::escapeGivesTheCautiousAnswer() {
  QFETCH(QString, text);
  QFETCH(int, buttons);
  QFETCH(int, defaultAnswer);
  QFETCH(int, answer);
  bool closed = false;
  whenShown([&](QWidget* box) {
    QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
    closed = !box->isVisible();
  });
  const auto given = MessageBox::show(nullptr, text, static_cast<MessageBox::Buttons>(buttons), MessageBox::Icon::None,
                                      QString(), static_cast<MessageBox::Answer>(defaultAnswer));
  QVERIFY(closed);
  QCOMPARE(int(given), answer);
}

void DialogsTest::scriptedBoxRecordsItsDefault() {
  MessageBox::setScripted(true);
  QCOMPARE(MessageBox::show(nullptr, QStringLiteral("Delete Note?"), MessageBox::Buttons::YesNo),
           MessageBox::Answer::No);
  QCOMPARE(MessageBox::show(nullptr, QStringLiteral("Sure?"), MessageBox::Buttons::YesNo, MessageBox::Icon::None,
                            QString(), MessageBox::Answer::Yes),
           MessageBox::Answer::No);  // nothing queued: No, whatever the default
  QCOMPARE(MessageBox::show(nullptr, QStringLiteral("Copied")), MessageBox::Answer::Ok);
  // Taken before scripting is switched off, because setScripted() clears the record as well as the
  // queue.
  const auto shown = MessageBox::takeShown();
  MessageBox::setScripted(false);
  QCOMPARE(shown.size(), 3);
  QCOMPARE(shown[0].defaultAnswer, MessageBox::Answer::No);
  QCOMPARE(shown[1].defaultAnswer, MessageBox::Answer::Yes);
  // No was the default argument, but an OK box has no such button, so its one answer is recorded
  // instead.
  QCOMPARE(shown[2].defaultAnswer, MessageBox::Answer::Ok);
}

// However long the text, the box and its buttons lie inside the screen's
// available area (800 x 800 offscreen), and the whole text can be read: a
// short one in a plain message box, a long one scrolled to its end.
void DialogsTest::boxFitsTheScreen_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("buttons");
  QTest::addColumn<bool>("plain");    // a QMessageBox
  QTest::addColumn<bool>("scrolls");  // its end out of view at first
  // On 800 x 800 the plain box's estimate wraps at min(800 / 2, 500) - 120 = 280 pixels and allows
  // a text 400 pixels tall and 800 - 150 = 650 wide. The 200-character word is too wide for that
  // but not tall: the scrolling box breaks it over a few lines with its end in view, so both its
  // flags are false.
  const QList<std::tuple<const char*, QString, bool, bool>> texts = {
      {"short", QStringLiteral("Please select an entry to edit."), true, false},
      {"a few lines", noteText(600), true, false},
      {"a 9000-character note", noteText(9000), false, true},
      {"a 50000-character note", noteText(50000), false, true},
      {"2000 short lines", QStringLiteral("line\n").repeated(2000), false, true},
      {"a 200-character word", QString(200, QLatin1Char('w')), false, false},
      {"a 30000-character word", QString(30000, QLatin1Char('w')), false, true},
  };
  for (const auto& [name, text, plain, scrolls] : texts) {
    QTest::addRow("%s, OK", name) << text << int(MessageBox::Buttons::Ok) << plain << scrolls;
    QTest::addRow("%s, Yes/No", name) << text << int(MessageBox::Buttons::YesNo) << plain << scrolls;
  }
}

void DialogsTest::boxFitsTheScreen() {
  QFETCH(QString, text);
  QFETCH(int, buttons);
  QFETCH(bool, plain);
  QFETCH(bool, scrolls);
  bool inspected = false;
  whenShown([&](QWidget* box) {
    const QRect available = box->screen()->availableGeometry();
    QVERIFY2(available.contains(box->frameGeometry()),
             qPrintable(QStringLiteral("box %1 x %2 on a screen of %3 x %4")
                            .arg(box->frameGeometry().width())
                            .arg(box->frameGeometry().height())
                            .arg(available.width())
                            .arg(available.height())));
    const auto pushButtons = box->findChildren<QPushButton*>();
    QCOMPARE(pushButtons.size(), buttons == int(MessageBox::Buttons::Ok) ? 1 : 2);
    for (const QPushButton* button : pushButtons) {
      QVERIFY(button->isVisible());
      // A button's own position is relative to its parent, the row of buttons, so it is mapped to
      // the screen before it is compared with the box.
      const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
      QVERIFY(box->geometry().contains(onScreen));
    }
    if (plain) {
      auto* messageBox = qobject_cast<QMessageBox*>(box);
      QVERIFY(messageBox);
      QCOMPARE(messageBox->text(), text);
      inspected = true;
      return;
    }
    auto* view = box->findChild<QPlainTextEdit*>();
    QVERIFY(view);
    // The raw text separates paragraphs with U+2029, which is turned back into line breaks to
    // compare with the text given.
    QCOMPARE(view->document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')), text);
    QTextCursor end(view->document());
    end.movePosition(QTextCursor::End);
    // cursorRect() is in the viewport's coordinates and moves as the view scrolls. The end of the
    // text lies outside the viewport at first exactly where the row says it scrolls, and inside
    // once the bar is at its maximum.
    QCOMPARE(!view->viewport()->rect().contains(view->cursorRect(end)), scrolls);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QVERIFY(view->viewport()->rect().contains(view->cursorRect(end)));
    inspected = true;
  });
  MessageBox::show(nullptr, text, static_cast<MessageBox::Buttons>(buttons));
  // Also catches an inspection that never ran, which would otherwise pass without a single check.
  QVERIFY(inspected);
}

void DialogsTest::aChoiceTakesTheChosenLine_data() {
  // A row's text is also its script: steps parted by a comma and a space, carried out in order.
  // Down twice from row 0 and then the button takes row 2.
  QTest::addColumn<QString>("how");
  QTest::addColumn<int>("taken");  // -1: none
  QTest::newRow("Enter") << "Enter" << 0;
  QTest::newRow("Down, Enter") << "Down, Enter" << 1;
  QTest::newRow("the button") << "Down, Down, the button" << 2;
  QTest::newRow("a double click") << "a double click on the second" << 1;
  QTest::newRow("Escape") << "Down, Escape" << -1;
  QTest::newRow("Cancel") << "Cancel" << -1;
}

void DialogsTest::aChoiceTakesTheChosenLine() {
  QFETCH(QString, how);
  QFETCH(int, taken);
  const QStringList lines{QStringLiteral("newest"), QStringLiteral("older"), QStringLiteral("oldest")};
  QString title;
  QStringList shownLines;
  whenShown([&](QWidget* dialog) {
    title = dialog->windowTitle();
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("choices"));
    QVERIFY(list);
    // The number of Down steps in a row gives the line taken only because the list starts on its
    // first line with the keyboard focus.
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(dialog->focusWidget(), list);
    for (int row = 0; row < list->count(); ++row)
      shownLines << list->item(row)->text();
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("&Take"));
    if (how.startsWith(QLatin1String("a double click"))) {
      // visualItemRect() is in the viewport's coordinates and an item view takes its mouse events
      // there, so the clicks go to the viewport rather than to the list.
      const QRect second = list->visualItemRect(list->item(1));
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
      return;
    }
    // The last branch presses Cancel for whatever step is not named before it, so a new kind of
    // step needs a branch of its own.
    for (const QString& step : how.split(QStringLiteral(", "))) {
      if (step == QLatin1String("Down"))
        QTest::keyClick(list, Qt::Key_Down);
      else if (step == QLatin1String("Enter"))
        QTest::keyClick(list, Qt::Key_Return);
      else if (step == QLatin1String("Escape"))
        QTest::keyClick(list, Qt::Key_Escape);
      else if (step == QLatin1String("the button"))
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
      else
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    }
  });
  const std::optional<int> chosen =
      ChoiceDialog::choose(nullptr, QString(), QStringLiteral("Which one?"), lines, QStringLiteral("&Take"));
  // Rows count from 0, so -1 cannot be mistaken for a line taken.
  QCOMPARE(chosen.value_or(-1), taken);
  QCOMPARE(title, QStringLiteral("Jotterly"));
  QCOMPARE(shownLines, lines);
}

void DialogsTest::aScriptedChoiceRecordsItsLines() {
  ChoiceDialog::setScripted(true);
  ChoiceDialog::queueAnswer(1);
  const QStringList lines{QStringLiteral("a"), QStringLiteral("b")};
  QCOMPARE(ChoiceDialog::choose(nullptr, QStringLiteral("Pick"), QStringLiteral("Which?"), lines, QStringLiteral("OK")),
           std::optional<int>(1));
  QCOMPARE(ChoiceDialog::choose(nullptr, QString(), QStringLiteral("Again?"), lines, QStringLiteral("OK")),
           std::nullopt);  // nothing queued: none taken
  const auto shown = ChoiceDialog::takeShown();
  ChoiceDialog::setScripted(false);
  QCOMPARE(shown.size(), 2);
  QCOMPARE(shown[0].title, QStringLiteral("Pick"));
  QCOMPARE(shown[0].lines, lines);
  // An empty title is recorded as the program's title, that is, as the user would have seen it.
  QCOMPARE(shown[1].title, QStringLiteral("Jotterly"));
  QCOMPARE(shown[1].text, QStringLiteral("Again?"));
}

void DialogsTest::twipsFollowTheScreensResolution_data() {
  QTest::addColumn<double>("twips");
  QTest::addColumn<int>("pixels");
  QTest::newRow("one pixel") << 15.0 << 1;
  QTest::newRow("an inch") << 1440.0 << 96;
  // At 96 dots an inch a pixel is 1440 / 96 = 15 twips. 10600 / 15 is 706.67, which cutting off
  // the fraction would make 706.
  QTest::newRow("rounds to nearest") << 10600.0 << 707;
}

void DialogsTest::twipsFollowTheScreensResolution() {
  QFETCH(double, twips);
  QFETCH(int, pixels);
  QCOMPARE(windowsystem::logicalDpi(), 96.0);  // the offscreen screen
  QCOMPARE(windowsystem::twipsToPixels(twips), pixels);
  // The way back starts from whole pixels, so it need not return the twips of the row: 707 pixels
  // give 10605, not 10600.
  QCOMPARE(windowsystem::pixelsToTwips(pixels), pixels * 15.0);
}

// Creates the QApplication the widgets need and runs the slots. As the class is declared in a
// source file, its moc code has to be included here, after the class.
QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
