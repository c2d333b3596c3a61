#pragma once

#include <QDate>
#include <QList>

// Which daily copies of a notes file stay: those of the last 7 days that
// have one, the newest of each of the last 4 weeks that have one, and the
// newest of each of the last 3 months that have one (a copy can be all
// three). Counted by the days, weeks and months that have copies, not by
// the calendar, so that a notebook left alone for a while keeps its copies.
namespace history {

struct Rotation {
  int days = 7;
  int weeks = 4;
  int months = 3;
};

// The dates of the copies to keep, newest first, out of the dates there are.
QList<QDate> copiesToKeep(QList<QDate> dates, const Rotation& rotation = {});

}  // namespace history
