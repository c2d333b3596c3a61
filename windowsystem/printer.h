#pragma once

#include <QString>

#include <memory>
#include <optional>

class QPrinter;

namespace windowsystem {

// The text shown when the system has no printer to print on.
inline constexpr char kNoPrinterMessage[] = "No printer is available.";

// The system's default printer, ready for one document in high resolution.
// Without one it gives nullptr and, when whyNot is given, sets it to
// kNoPrinterMessage. While a test has redirected printing, the printer
// writes that test's PDF file instead.
std::unique_ptr<QPrinter> defaultPrinter(QString* whyNot = nullptr);

// Whether the document just ended on printer reached it: nothing when it did,
// else a message for the user naming the printer and the printing system's
// reason. Ask right after QPainter::end(), before anything else prints.
std::optional<QString> printerRefusal(const QPrinter& printer);

// The printer's name as a user knows it: the queue's name, or the output
// file when the printer writes one.
QString printerShownName(const QPrinter& printer);

// Tests only: until resetPrinterForTesting(), defaultPrinter() gives printers
// that write a PDF file at pdfPath, whatever the system has.
void printToPdfForTesting(const QString& pdfPath);
void resetPrinterForTesting();

}  // namespace windowsystem
