#pragma once

#include <QString>

namespace fuzzsupport {

// The path of a file named `name` in a scratch folder of this process's own,
// made on the first call and removed with what it holds when the process
// exits (a target that crashes leaves it, beside the input that did it).
// Ends the process when no folder can be made.
QString scratchFile(const QString& name);

}  // namespace fuzzsupport
