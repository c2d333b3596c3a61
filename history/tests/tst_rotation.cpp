// Which daily copies stay: 7 daily, 4 weekly and 3 monthly, counted by the
// days, weeks and months that have copies.

#include "rotation.h"

#include <QTest>

using history::copiesToKeep;

namespace {

QList<QDate> daysFrom(QDate first, QDate last) {
  QList<QDate> days;
  for (QDate day = first; day <= last; day = day.addDays(1))
    days << day;
  return days;
}

QDate d(int month, int day) { return QDate(2024, month, day); }

}  // namespace

class RotationTest : public QObject {
  Q_OBJECT

 private slots:
  void theCopiesKept_data();
  void theCopiesKept();
};

void RotationTest::theCopiesKept_data() {
  QTest::addColumn<QList<QDate>>("dates");
  QTest::addColumn<QList<QDate>>("kept");

  // Wednesday 8 May to Wednesday 15 May: the 8th is the newest of nothing.
  QTest::newRow("the eighth day removes the oldest daily copy")
      << daysFrom(d(5, 8), d(5, 15)) << daysFrom(d(5, 9), d(5, 15));
  // Sunday 5 May is the newest copy of its week.
  QTest::newRow("the last copy of a week stays as its weekly copy")
      << daysFrom(d(5, 5), d(5, 13)) << QList<QDate>{d(5, 5)} + daysFrom(d(5, 7), d(5, 13));
  QTest::newRow("a month of days and a few months before")
      << QList<QDate>{d(2, 10), d(3, 20), d(4, 15), d(4, 30)} + daysFrom(d(5, 1), d(5, 31))
      << QList<QDate>{d(3, 20), d(4, 30), d(5, 12), d(5, 19)} + daysFrom(d(5, 25), d(5, 31));
  QTest::newRow("a notebook left alone keeps its copies")
      << QList<QDate>{d(1, 1), d(3, 1), d(6, 1)} << QList<QDate>{d(1, 1), d(3, 1), d(6, 1)};
  QTest::newRow("none") << QList<QDate>{} << QList<QDate>{};
  QTest::newRow("across a new year")
      << daysFrom(QDate(2023, 12, 20), QDate(2024, 1, 3))
      // Weeks: 1 Jan (Monday) to 3 Jan, 25-31 Dec, 18-24 Dec. Months: January, December.
      << QList<QDate>{QDate(2023, 12, 24)} + daysFrom(QDate(2023, 12, 28), QDate(2024, 1, 3));
}

void RotationTest::theCopiesKept() {
  QFETCH(QList<QDate>, dates);
  QFETCH(QList<QDate>, kept);
  std::sort(kept.begin(), kept.end(), std::greater<>());
  std::reverse(dates.begin(), dates.end());  // in whatever order the folder lists them
  QCOMPARE(copiesToKeep(dates), kept);
}

QTEST_GUILESS_MAIN(RotationTest)
#include "tst_rotation.moc"
