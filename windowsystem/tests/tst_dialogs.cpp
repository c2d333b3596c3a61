#include "filedialog.h"
#include "messagebox.h"
#include "twips.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

using windowsystem::CommonDialog;
using windowsystem::MessageBox;

class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void filterBecomesQtsForm_data();
  void filterBecomesQtsForm();
  void dialogKeepsItsSettingsAndReportsCancel();
  void realMessageBoxAnswers_data();
  void realMessageBoxAnswers();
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
  QCOMPARE(uses[1].flags, 4);
  QCOMPARE(uses[1].fileName, QStringLiteral("/tmp/page"));
}

void DialogsTest::realMessageBoxAnswers_data() {
  QTest::addColumn<int>("press");
  QTest::addColumn<int>("answer");
  QTest::newRow("Yes") << int(QMessageBox::Yes) << int(MessageBox::Answer::Yes);
  QTest::newRow("No") << int(QMessageBox::No) << int(MessageBox::Answer::No);
}

void DialogsTest::realMessageBoxAnswers() {
  QFETCH(int, press);
  QFETCH(int, answer);
  QString title, text;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box);
    title = box->windowTitle();
    text = box->text();
    QTest::mouseClick(box->button(static_cast<QMessageBox::StandardButton>(press)), Qt::LeftButton);
  });
  const auto given = MessageBox::show(nullptr, QStringLiteral("Delete Note?"), MessageBox::Buttons::YesNo);
  QCOMPARE(int(given), answer);
  QCOMPARE(title, QStringLiteral("Jotterly"));
  QCOMPARE(text, QStringLiteral("Delete Note?"));
}

void DialogsTest::twipsFollowTheScreensResolution_data() {
  QTest::addColumn<double>("twips");
  QTest::addColumn<int>("pixels");
  QTest::newRow("one pixel") << 15.0 << 1;
  QTest::newRow("an inch") << 1440.0 << 96;
  QTest::newRow("rounds to nearest") << 10600.0 << 707;
}

void DialogsTest::twipsFollowTheScreensResolution() {
  QFETCH(double, twips);
  QFETCH(int, pixels);
  QCOMPARE(windowsystem::logicalDpi(), 96.0);  // the offscreen screen
  QCOMPARE(windowsystem::twipsToPixels(twips), pixels);
  QCOMPARE(windowsystem::pixelsToTwips(pixels), pixels * 15.0);
}

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
