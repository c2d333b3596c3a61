#pragma once

// The fonts and colours the main window's design gives its controls.
//
// The window's places are fixed in twips, so its texts must keep the sizes
// the places were drawn for: the design's controls take the design's fonts,
// not the desktop's, and a bigger desktop font cannot cut them. A larger
// window as a whole comes from the screen's scale factor, which enlarges
// places and fonts alike. The text box of the note keeps its own Arial.
//
// A control the design gives a fixed background also gets a fixed text
// colour and selection colours that read on it, so that a dark desktop
// palette does not put light text on the design's light backgrounds.

class QColor;
class QFont;
class QPalette;
class QToolBar;
class QWidget;

namespace designlook {

// The window's font, "MS Sans Serif" 8.25 pt, or the stand-in with its
// widths where it is not installed.
QFont designFont(double pointSize = 8.25, bool bold = false);

// The palette's highlight colour, darkened where needed until white text on
// it has a contrast ratio of at least 5 : 1; hue and saturation are kept.
QColor readableHighlight(const QPalette& palette);

// For the notes area, once its controls (found by their names) are built.
void styleNotesArea(QWidget* mainframe);

// For the toolbar, before or after its buttons are added.
void styleToolbar(QToolBar* toolbar);

// For the welcome panel, before its labels are built (they take its font).
void styleWelcomePanel(QWidget* panel);

}  // namespace designlook
