/*
 * Sorts the dates newest first without repeats, then passes that one list three times, by day,
 * week and month, adding to a shared result that skips dates already in it, and sorts the result
 * again.
 */
#include "rotation.h"

#include <algorithm>
#include <functional>

namespace history {
namespace {

// Keeps the newest date of each of the first `periods` periods, going back
// from the newest date.
void keepNewestOfEach(const QList<QDate>& newestFirst, int periods, const std::function<qint64(QDate)>& periodOf,
                      QList<QDate>& kept) {
  qint64 last = 0;
  bool any = false;
  for (const QDate& date : newestFirst) {
    if (periods <= 0)
      return;
    const qint64 period = periodOf(date);
    // Dates of one period are neighbours in the sorted list, so comparing with the last period is
    // enough.
    if (any && period == last)
      continue;
    any = true;
    last = period;
    --periods;
    if (!kept.contains(date))
      kept.append(date);
  }
}

}  // namespace

QList<QDate> copiesToKeep(QList<QDate> dates, const Rotation& rotation) {
  std::sort(dates.begin(), dates.end(), std::greater<>());
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
  QList<QDate> kept;
  keepNewestOfEach(dates, rotation.days, [](QDate date) { return date.toJulianDay(); }, kept);
  keepNewestOfEach(
      dates, rotation.weeks,
      [](QDate date) {
        // The week's own year, not the date's: 30 December 2024 is in week 1 of 2025, giving
        // 202501.
        int year = 0;
        const int week = date.weekNumber(&year);
        return qint64(year) * 100 + week;
      },
      kept);
  keepNewestOfEach(dates, rotation.months, [](QDate date) { return qint64(date.year()) * 100 + date.month(); }, kept);
  std::sort(kept.begin(), kept.end(), std::greater<>());
  return kept;
}

}  // namespace history
