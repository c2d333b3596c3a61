#include "mainfrm.h"

#include "frmabout.h"

// Modeless and without an owner. A second showing replaces the open window
// with a new one, as the open one would have closed on the main window's
// activation anyway.
void mainfrm::showAbout() {
  if (m_about)
    m_about->close();
  m_about = frmAbout::showNew();
}
