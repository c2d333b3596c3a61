/*
 * Builds the program's own credits by decoding the UTF-8 constants of author.h into QStrings.
 */
#include "pagecredits.h"

#include "author.h"

namespace output {

PageCredits programCredits() {
  return PageCredits{QString::fromUtf8(resources::kProductName), QString::fromUtf8(resources::kAuthorName),
                     QString::fromUtf8(resources::kContactAddress)};
}

}  // namespace output
