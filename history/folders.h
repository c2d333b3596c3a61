#pragma once

#include "error.h"

#include <QString>

namespace history {

// Makes folder and whatever of its parents is missing, each only for the
// user (0700, as the state folder should be), and flushes the folder each
// new one was made in, so that what is kept in them is found after a power
// cut. An existing folder is left as it is.
durable::Status makeFolder(const QString& folder, const QString& operation);

// Flushes a folder's entries: a file made, named or removed in it is so on
// disk once this returns.
durable::Status flushFolder(const QString& folder, const QString& operation);

}  // namespace history
