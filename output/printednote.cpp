/*
 * Lays a note out as a list of font and text items and paints them from top to bottom. Each item
 * is split into lines and each line into pieces that fit the width, while a running top edge
 * decides where a piece goes and when a page is full. Failures along the way come back at once as
 * a message naming the printer.
 */
#include "printednote.h"

#include "linewrap.h"
#include "printer.h"

#include <QFontMetricsF>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

namespace output {
namespace {

struct Item {
  QFont font;
  QString text;
};

QFont courierNew(qreal points, bool bold, bool underline) {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSizeF(points);
  font.setBold(bold);
  font.setUnderline(underline);
  return font;
}

QList<Item> itemsOf(const QString& title, const QString& content, const PageCredits& credits) {
  const QFont heading = courierNew(14, true, false);
  const QFont body = courierNew(12, false, false);
  return {
      {heading, QString(60, QLatin1Char(' '))},
      {heading, QString(60, QLatin1Char(' '))},
      // The underline runs on under the blanks, 30 characters past the title.
      {courierNew(14, true, true), title + QString(30, QLatin1Char(' '))},
      {body, content},
      {body, QStringLiteral(" ")},
      {body, QString(40, QLatin1Char('_'))},
      {courierNew(10, false, false), credits.byline()},
  };
}

QString failure(const QPrinter& printer, const QString& reason) {
  return QStringLiteral("Could not print on %1: %2.").arg(windowsystem::printerShownName(printer), reason);
}

}  // namespace

std::optional<QString> printnotepage(QPrinter& printer, const QString& title, const QString& content,
                                     const PageCredits& credits) {
  if (!printer.setPageSize(QPageSize(QPageSize::A4)))
    return failure(printer, QStringLiteral("the printer takes no A4 paper"));
  // What the print queue lists the job as.
  printer.setDocName(title.isEmpty() ? credits.productName : title);

  QPainter painter;
  if (!painter.begin(&printer))
    return failure(printer, QStringLiteral("the printer did not start the document"));

  // The painter's origin is the top left corner of the printable area, and
  // the device's size is that area's.
  const qreal width = printer.width();
  const qreal height = printer.height();
  qreal top = 0;
  for (const Item& item : itemsOf(title, content, credits)) {
    painter.setFont(item.font);
    // Measured for the printer rather than the screen, so that text sizes are in the same units as
    // width and height.
    const QFontMetricsF metrics(item.font, &printer);
    for (const QString& line : textlines(item.text)) {
      for (const QString& piece : wrapline(line, metrics, width)) {
        // With a height of 1000 and a font height of 30, a piece at 970 still fits and one at 980
        // moves on. A piece taller than the page is drawn at top 0, without a blank page before
        // it.
        if (top > 0 && top + metrics.height() > height) {
          if (!printer.newPage()) {
            printer.abort();  // no half note goes to the printer
            painter.end();
            return failure(printer, QStringLiteral("the printer did not start a new page"));
          }
          top = 0;
        }
        // drawText() takes the baseline, so the ascent is added to put the piece's upper edge at
        // top.
        painter.drawText(QPointF(0, top + metrics.ascent()), piece);
        top += metrics.height();
      }
    }
  }
  if (!painter.end())
    return failure(printer, QStringLiteral("the printer did not finish the document"));
  // The document is handed over in end(), so the refusal can be asked for only now, on the same
  // thread.
  return windowsystem::printerRefusal(printer);
}

}  // namespace output
