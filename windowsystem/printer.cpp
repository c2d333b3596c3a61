#include "printer.h"

#include <QPrinter>
#include <QPrinterInfo>

#include <cups/cups.h>

#include <dlfcn.h>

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

// The CUPS client library's answer to this thread's last request, where Qt's
// print support has loaded the library. It is looked up rather than linked,
// so that the program does not load the library and all it brings along
// (TLS, Kerberos, ...) at every start, only once it prints.
std::optional<std::pair<ipp_status_t, QString>> lastCupsAnswer() {
  void* library = dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (!library)
    return std::nullopt;
  using LastError = ipp_status_t (*)();
  using LastErrorString = const char* (*)();
  const auto lastError = reinterpret_cast<LastError>(dlsym(library, "cupsLastError"));
  const auto lastErrorString = reinterpret_cast<LastErrorString>(dlsym(library, "cupsLastErrorString"));
  std::optional<std::pair<ipp_status_t, QString>> answer;
  if (lastError && lastErrorString)
    answer.emplace(lastError(), QString::fromUtf8(lastErrorString()));
  dlclose(library);
  return answer;
}

}  // namespace

PrintTarget currentPrintTarget() { return PrintTarget{pdfPathForTesting()}; }

std::unique_ptr<QPrinter> defaultPrinter(const PrintTarget& target, QString* whyNot) {
  if (!target.pdfPath.isEmpty()) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(target.pdfPath);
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

std::unique_ptr<QPrinter> defaultPrinter(QString* whyNot) { return defaultPrinter(currentPrintTarget(), whyNot); }

std::optional<QString> printerRefusal(const QPrinter& printer) {
  if (printer.printerState() == QPrinter::Error)
    return refusalMessage(printer, QStringLiteral("the printer reported an error"));
  // Qt hands a document to a CUPS queue inside QPainter::end() and drops the
  // server's answer, so a queue that rejects jobs would lose the note without
  // a word. The client library keeps the answer to the last request of this
  // thread, and that hand-over is the last request Qt makes.
  if (printer.outputFormat() != QPrinter::NativeFormat || !printer.outputFileName().isEmpty())
    return std::nullopt;
  const auto answer = lastCupsAnswer();
  if (answer && answer->first > IPP_STATUS_OK_EVENTS_COMPLETE)
    return refusalMessage(printer, answer->second);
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
