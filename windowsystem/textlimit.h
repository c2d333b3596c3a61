#pragma once

#include <QString>
#include <QStringView>

// The arithmetic of a text box's maximum length, kept apart from the widgets
// so every way text enters a box cuts it the same way.
namespace windowsystem::textlimit {

// Turns every form of line break in text coming from outside (CR LF, lone CR,
// lone LF, U+2028, U+2029) into the "\n" that a QTextCursor makes a new
// paragraph of. Qt would keep U+2028 inside a paragraph, and the notes file
// has no byte for it.
QString withParagraphBreaks(QString text);

// The length the text will have in the notes file: a line break, written
// as "\n" or as the paragraph separator U+2029, counts two (CR LF).
qsizetype storedLength(QStringView text);

// The longest start of text whose length is at most room, counting line
// breaks as two where lineBreaksCountTwo. It never ends between the two
// halves of a surrogate pair.
QStringView fittingStart(QStringView text, qsizetype room, bool lineBreaksCountTwo);

}  // namespace windowsystem::textlimit
