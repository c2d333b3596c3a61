/*
 * Turns toolbar numbers and button values into icons, with one table tying each toolbar number to
 * a theme name and a fallback file.
 */
#include "pictures.h"

#include <QString>

#include <array>

namespace resources {
namespace {

struct ToolbarPicture {
  const char* themeName;  // the freedesktop icon name of the same meaning
  const char* file;
};

// Index 0 is picture number 1.
constexpr std::array<ToolbarPicture, kToolbarPictureCount> kToolbarPictures{{
    {"document-print", ":/pictures/toolbar-1-print.svg"},
    {"text-html", ":/pictures/toolbar-2-make-html.svg"},
    {"document-open", ":/pictures/toolbar-3-open-file.svg"},
    {"document-edit", ":/pictures/toolbar-4-edit.svg"},
    {"document-new", ":/pictures/toolbar-5-new-note.svg"},
    {"application-exit", ":/pictures/toolbar-6-exit.svg"},
    {"edit-delete", ":/pictures/toolbar-7-remove.svg"},
    {"help-about", ":/pictures/toolbar-8-about.svg"},
}};

}  // namespace

QIcon windowIcon() {
  return QIcon(QStringLiteral(":/pictures/jotterly.svg"));
}

QIcon toolbarPicture(int number) {
  if (number < 1 || number > kToolbarPictureCount)
    return QIcon();
  // Numbers count from 1 and the table from 0, so number 8 reads entry 7. The check above keeps
  // the index inside the table.
  const ToolbarPicture& picture = kToolbarPictures[number - 1];
  return QIcon::fromTheme(QString::fromLatin1(picture.themeName),
                          QIcon(QString::fromLatin1(picture.file)));
}

QIcon buttonPicture(Button button) {
  switch (button) {
    case Button::Save:
      return QIcon(QStringLiteral(":/pictures/button-save.svg"));
    case Button::Cancel:
      return QIcon(QStringLiteral(":/pictures/button-cancel.svg"));
    case Button::Update:
      return QIcon(QStringLiteral(":/pictures/button-update.svg"));
  }
  // Only a value outside the three enumerators gets here. Leaving out a default label lets the
  // compiler warn when a new button has no case.
  return QIcon();
}

}  // namespace resources
