#pragma once

#include "error.h"

#include <QString>

// Kept notes and daily copies are a safety net, never a reason for the disk
// to fill up: what would leave less than the set share of its file system
// free is left out, and the change it was for goes ahead without it.
namespace history {

// Whether bytes more leave at least percent of a file system of total bytes
// free, with available bytes free now.
bool leavesRoom(quint64 total, quint64 available, quint64 bytes, int percent);

// The same for the file system that holds folder. A failure names folder,
// says how little would be left, and is meant to be told, not to stop a
// change.
durable::Status roomFor(const QString& folder, qint64 bytes, int percent, const QString& operation);

}  // namespace history
