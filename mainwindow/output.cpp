// The shown note as a web page or on paper. Both read what the two boxes hold
// at that moment, typed and unsaved text included, and never the notes file.

#include "mainfrm.h"

#include "filedialog.h"
#include "htmlpage.h"
#include "messagebox.h"
#include "pagecredits.h"
#include "printjob.h"
#include "textboxes.h"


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
  track(waitFor([path = *path, page = output::htmlpage(title, content, output::programCredits())] {
          return output::writehtmlpage(path, page);
        }).then(this, [this](const durable::Status& written) {
    // No message follows a page that was written, unless the system could
    // not confirm that it is safely on disk.
    (void)reportChange(written, QStringLiteral("The HTML page was written."));
  }));
}

// The print runs on a thread of its own, so that a print server that does
// not answer never holds up the window. One print at a time: meanwhile the
// print commands are off and the window shows a busy cursor.
void mainfrm::printnote() {
  static const QString kPrintJob = QStringLiteral("printJob");
  if (findChild<output::PrintJob*>(kPrintJob, Qt::FindDirectChildrenOnly))
    return;
  const auto showPrinting = [this](bool printing) {
    m_printing = printing;
    showCommandStates();
  };

  auto* job = new output::PrintJob(txttitle->text(), txtcontent->text(), output::programCredits(), this);
  job->setObjectName(kPrintJob);
  connect(job, &output::PrintJob::finished, this, [this, job, showPrinting](const std::optional<QString>& failure) {
    showPrinting(false);
    // Unnamed at once: the message box below runs before the job is deleted.
    job->setObjectName(QString());
    job->deleteLater();
    if (failure)
      MessageBox::show(this, *failure);
  });
  showPrinting(true);
  job->start();
}
