// The shown note as a web page or on paper. Both read what the two boxes hold
// at that moment, typed and unsaved text included, and never the notes file.

#include "mainfrm.h"

#include "filedialog.h"
#include "htmlpage.h"
#include "messagebox.h"
#include "pagecredits.h"
#include "printednote.h"
#include "printer.h"
#include "textboxes.h"

#include <QPrinter>

using windowsystem::MessageBox;

void mainfrm::makehtml() {
  const QString title = txttitle->text();
  const QString content = txtcontent->text();
  MessageBox::show(this, content);

  CommonDialog1->setFlags(windowsystem::CommonDialog::kHideReadOnly);
  CommonDialog1->setFilter(QStringLiteral("HTML Files") + QStringLiteral("(*.html)|*.htm"));
  CommonDialog1->setFileName(QString());
  const std::optional<QString> path = CommonDialog1->showSave();
  if (!path)
    return;
  if (const auto status = output::writehtmlpage(*path, output::htmlpage(title, content, output::programCredits())); !status.ok())
    showError(status.error());
}

void mainfrm::printnote() {
  QString whyNot;
  const std::unique_ptr<QPrinter> printer = windowsystem::defaultPrinter(&whyNot);
  if (!printer) {
    MessageBox::show(this, whyNot);
    return;
  }
  if (auto refused = output::printnotepage(*printer, txttitle->text(), txtcontent->text(), output::programCredits()))
    MessageBox::show(this, *refused);
}
