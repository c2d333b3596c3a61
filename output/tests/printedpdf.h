#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Reads a PDF back with the poppler tools, as a reader of the printed page
// would see it. Every call runs one tool; a tool that fails gives empty
// results and says why in lastError().
namespace printedpdf {

// One word as placed on its page, in points from the page's top left corner.
struct Word {
  int page = 0;  // from 1
  QRectF box;
  QString text;
};

// One line: the words that share a page and a top edge, left to right.
struct Line {
  int page = 0;
  QRectF box;
  QString text;  // the words joined by one blank
  int characters = 0;  // the words' characters, blanks between them left out
};

QString text(const QString& pdf);        // pdftotext -layout
QString plainText(const QString& pdf);   // pdftotext, reading order
QList<Word> words(const QString& pdf);   // pdftotext -bbox
QList<Line> lines(const QString& pdf);
QStringList fonts(const QString& pdf);   // font names, as pdffonts lists them
int pageCount(const QString& pdf);       // pdfinfo
QSizeF pageSize(const QString& pdf);     // points, pdfinfo
QImage pageImage(const QString& pdf, int page, int dpi);  // pdftoppm

QString lastError();

}  // namespace printedpdf
