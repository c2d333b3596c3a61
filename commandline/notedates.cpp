/*
 * Reads a note's created text back into a day, trying the given locale's short format before the
 * ISO form, then moves a year read from two digits into a window of one hundred years.
 */
#include "notedates.h"

namespace commandline {
namespace {

constexpr int kYearsAhead = 20;

QDate inCenturyUpToAhead(QDate date) {
  const int latest = QDate::currentDate().year() + kYearsAhead;
  while (date.year() > latest)
    date = date.addYears(-100);
  // With 2025 as the current year, latest is 2045: 1926 becomes 2026 and 1945 becomes 2045, while
  // 1946 stays.
  while (date.year() <= latest - 100)
    date = date.addYears(100);
  return date;
}

}  // namespace

std::optional<QDate> dateOfField(const QString& created, const QLocale& locale) {
  const QString text = created.trimmed();
  const QString shortForm = locale.dateFormat(QLocale::ShortFormat);
  for (const QString& format : {shortForm, QStringLiteral("yyyy-MM-dd")}) {
    QDate date = locale.toDate(text, format);
    if (!date.isValid())
      continue;
    if (format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyyy")))
      date = inCenturyUpToAhead(date);
    return date;
  }
  return std::nullopt;
}

}  // namespace commandline
