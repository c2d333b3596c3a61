#pragma once

// A note's date, the created field, is text: the short date form of the
// locale that saved it (or yyyy-MM-dd), as the notes file keeps it. Files
// made from notes carry it as a time as well.

#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>

namespace commandline {

// The day the field names, read in the locale's short form or as yyyy-MM-dd;
// nothing where it is neither (a date another locale wrote, any other
// text). A year of two digits is taken in the hundred years that end twenty
// years from today, as a note's date seldom lies further ahead.
std::optional<QDate> dateOfField(const QString& created, const QLocale& locale);

}  // namespace commandline
