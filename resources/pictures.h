#pragma once

// The program's pictures. Each QIcon names its compiled-in SVG and renders
// only when first painted, so asking for them at start costs next to nothing.

#include <QIcon>

namespace resources {

// The program's icon, for the main window, the About window and the desktop.
QIcon windowIcon();

// The toolbar's picture by its number, 1 to 8: 1 Print, 2 Make HTML,
// 3 Open File, 4 Edit, 5 New Note, 6 Exit, 7 Remove, 8 About. The desktop's
// icon theme is preferred where it has an icon of the same meaning; the
// bundled picture stands in for it otherwise. A number outside 1..8 gives a
// null icon.
QIcon toolbarPicture(int number);

inline constexpr int kToolbarPictureCount = 8;

// The pictures of the three buttons under the list of notes (always bundled,
// so the three read as a set).
enum class Button { Save, Cancel, Update };
QIcon buttonPicture(Button button);

}  // namespace resources
