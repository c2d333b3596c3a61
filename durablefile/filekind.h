#pragma once

#include <QString>

#include <sys/stat.h>

namespace durable {

// Why a file of this kind cannot be read or written as a file of records,
// e.g. "it is a named pipe, not a regular file"; empty for a regular file.
// A folder gives the system's own reason (EISDIR).
QString notRegularReason(const struct ::stat& info);

}  // namespace durable
