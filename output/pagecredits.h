#pragma once

#include <QString>

namespace output {

// Who made the program, as the HTML page and the printed page credit it.
struct PageCredits {
  QString productName;     // the mail link's text on the HTML page
  QString authorName;
  QString contactAddress;  // the mail link's target

  // "<product> by <author>": the page's generator and the printed credit line.
  QString byline() const { return productName + QLatin1String(" by ") + authorName; }
};

// The program's own credits.
PageCredits programCredits();

}  // namespace output
