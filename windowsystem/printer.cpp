#include "printer.h"

#include <QPrinter>
#include <QPrinterInfo>

#include <cups/cups.h>

namespace windowsystem {
namespace {

// Empty while the system's printer is used.
QString& pdfPathForTesting() {
  static QString path;
  return path;
}

QString refusalMessage(const QPrinter& printer, const QString& reason) {
  QString text = QStringLiteral("Could not print on %1: %2").arg(printerShownName(printer), reason);
  if (!text.endsWith(QLatin1Char('.')))
    text += QLatin1Char('.');
  return text;
}

}  // namespace

std::unique_ptr<QPrinter> defaultPrinter(QString* whyNot) {
  if (!pdfPathForTesting().isEmpty()) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdfPathForTesting());
    return printer;
  }
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (!info.isNull()) {
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    if (printer->isValid())
      return printer;
  }
  if (whyNot)
    *whyNot = QString::fromLatin1(kNoPrinterMessage);
  return nullptr;
}

std::optional<QString> printerRefusal(const QPrinter& printer) {
  if (printer.printerState() == QPrinter::Error)
    return refusalMessage(printer, QStringLiteral("the printer reported an error"));
  // Qt hands a document to a CUPS queue inside QPainter::end() and drops the
  // server's answer, so a queue that rejects jobs would lose the note without
  // a word. The client library keeps the answer to the last request of this
  // thread, and that hand-over is the last request Qt makes.
  if (printer.outputFormat() == QPrinter::NativeFormat && printer.outputFileName().isEmpty() &&
      cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
    return refusalMessage(printer, QString::fromUtf8(cupsLastErrorString()));
  return std::nullopt;
}

QString printerShownName(const QPrinter& printer) {
  if (!printer.outputFileName().isEmpty())
    return printer.outputFileName();
  return printer.printerName();
}

void printToPdfForTesting(const QString& pdfPath) { pdfPathForTesting() = pdfPath; }

void resetPrinterForTesting() { pdfPathForTesting().clear(); }

}  // namespace windowsystem
