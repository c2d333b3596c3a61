/*
 * Reads a PDF back by running the Poppler command line tools and parsing what they print. The
 * functions share run(), which gives an empty string on failure and keeps the reason in one static
 * text for lastError(). words() takes the word boxes from the tool's HTML, and lines() builds on
 * it by joining words of equal height. A later success does not clear the stored reason, so it is
 * meaningful only right after a failed call.
 */
#include "printedpdf.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

namespace printedpdf {
namespace {

QString& errorText() {
  static QString text;
  return text;
}

// Blocks for up to 30 seconds. A tool that succeeds without output also gives an empty string, so
// the result alone does not tell the two apart.
QString run(const QString& tool, const QStringList& arguments) {
  QProcess process;
  process.start(tool, arguments);
  if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    errorText() = tool + QLatin1String(" failed: ") + process.errorString() + QLatin1Char(' ') +
                  QString::fromLocal8Bit(process.readAllStandardError());
    return QString();
  }
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The ampersand comes last: "&amp;lt;" has to end as "&lt;", and replacing "&amp;" first would
// turn it into "<".
QString unescaped(QString html) {
  html.replace(QLatin1String("&lt;"), QLatin1String("<"));
  html.replace(QLatin1String("&gt;"), QLatin1String(">"));
  html.replace(QLatin1String("&quot;"), QLatin1String("\""));
  html.replace(QLatin1String("&apos;"), QLatin1String("'"));
  html.replace(QLatin1String("&amp;"), QLatin1String("&"));
  return html;
}

}  // namespace

QString text(const QString& pdf) { return run("pdftotext", {"-layout", pdf, "-"}); }

QString plainText(const QString& pdf) { return run("pdftotext", {pdf, "-"}); }

QList<Word> words(const QString& pdf) {
  const QString html = run("pdftotext", {"-bbox", pdf, "-"});
  // Page tags are matched along with the words, in document order, so that each word gets the
  // number of the page tag before it, counted from 1.
  static const QRegularExpression tag(
      QStringLiteral("<page |<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">"
                     "([^<]*)</word>"));
  QList<Word> found;
  int page = 0;
  for (const QRegularExpressionMatch& match : tag.globalMatch(html)) {
    if (match.captured(0).startsWith(QLatin1String("<page"))) {
      ++page;
      continue;
    }
    const QPointF topLeft(match.captured(1).toDouble(), match.captured(2).toDouble());
    const QPointF bottomRight(match.captured(3).toDouble(), match.captured(4).toDouble());
    found.append(Word{page, QRectF(topLeft, bottomRight), unescaped(match.captured(5))});
  }
  return found;
}

QList<Line> lines(const QString& pdf) {
  QList<Word> all = words(pdf);
  std::stable_sort(all.begin(), all.end(), [](const Word& a, const Word& b) {
    if (a.page != b.page)
      return a.page < b.page;
    if (qAbs(a.box.top() - b.box.top()) > 0.5)
      return a.box.top() < b.box.top();
    return a.box.left() < b.box.left();
  });
  QList<Line> found;
  for (const Word& word : all) {
    // Only the last line is compared, which is why the words are sorted first. With a line at top
    // 100.0, a word at 100.4 joins it and one at 101.0 starts a new line.
    if (!found.isEmpty() && found.last().page == word.page && qAbs(found.last().box.top() - word.box.top()) <= 0.5) {
      Line& line = found.last();
      line.box = line.box.united(word.box);
      line.text += QLatin1Char(' ') + word.text;
      // The joining blanks are not counted: "ab" and "cd" make the text "ab cd" with 4 characters.
      line.characters += word.text.size();
    } else {
      found.append(Line{word.page, word.box, word.text, int(word.text.size())});
    }
  }
  return found;
}

QStringList fonts(const QString& pdf) {
  QStringList names;
  const QStringList rows = run("pdffonts", {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (qsizetype i = 2; i < rows.size(); ++i)  // past the heading and its rule
    names << rows.at(i).section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
  return names;
}

// Gives 0 when the tool fails or prints no page count, since an empty capture converts to 0.
int pageCount(const QString& pdf) {
  static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
  return pages.match(run("pdfinfo", {pdf})).captured(1).toInt();
}

// In points, so A4 comes out near 595 x 842; 0 x 0 when nothing matches.
QSizeF pageSize(const QString& pdf) {
  static const QRegularExpression size(QStringLiteral("^Page size:\\s+([0-9.]+) x ([0-9.]+) pts"),
                                       QRegularExpression::MultilineOption);
  const QRegularExpressionMatch match = size.match(run("pdfinfo", {pdf}));
  return QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble());
}

QImage pageImage(const QString& pdf, int page, int dpi) {
  QTemporaryDir folder;
  const QString stem = folder.filePath(QStringLiteral("page"));
  // -singlefile keeps the page number out of the file name, so the result is exactly stem plus
  // ".png". The image is loaded before the folder is deleted on return, and is null if no file was
  // written.
  run("pdftoppm", {"-png", "-r", QString::number(dpi), "-f", QString::number(page), "-l", QString::number(page),
                   "-singlefile", pdf, stem});
  return QImage(stem + QLatin1String(".png"));
}

QString lastError() { return errorText(); }

}  // namespace printedpdf
