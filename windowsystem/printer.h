#pragma once

#include <QString>

#include <memory>
#include <optional>

class QPrinter;

namespace windowsystem {

// The text shown when the system has no printer to print on.
inline constexpr char kNoPrinterMessage[] = "No printer is available.";

// Where a document goes: the system's default printer or, while a test has
// redirected printing, that test's PDF file. A plain value, so that it can
// be taken on the window's thread when the user prints and used on the
// thread that prints.
struct PrintTarget {
  QString pdfPath;  // empty for the system's default printer
};

// Where a document printed now would go.
PrintTarget currentPrintTarget();

// The target's printer, ready for one document in high resolution. Without
// one it gives nullptr and, when whyNot is given, sets it to
// kNoPrinterMessage. Asking for the system's printer waits for the print
// server, as long as the printing system lets it (two minutes and more for
// a server that takes the request and never answers), so the window's
// thread does not ask.
std::unique_ptr<QPrinter> defaultPrinter(const PrintTarget& target, QString* whyNot = nullptr);
std::unique_ptr<QPrinter> defaultPrinter(QString* whyNot = nullptr);

// Whether the document just ended on printer reached it: nothing when it did,
// else a message for the user naming the printer and the printing system's
// reason. Ask right after QPainter::end(), on the same thread, before
// anything else prints there.
std::optional<QString> printerRefusal(const QPrinter& printer);

// The printer's name as a user knows it: the queue's name, or the output
// file when the printer writes one.
QString printerShownName(const QPrinter& printer);

// Tests only: until resetPrinterForTesting(), currentPrintTarget() is a PDF
// file at pdfPath, whatever printers the system has.
void printToPdfForTesting(const QString& pdfPath);
void resetPrinterForTesting();

}  // namespace windowsystem
