#pragma once

#include <QDateTime>

#include <optional>

// The time the history goes by: when a note was kept, which day's copy is
// due, how old a kept note is. Tests set it; the program uses the system's.
namespace history {

QDateTime now();

// Tests only: from now on now() gives fixed (nothing: the system's time
// again). Safe to call while other threads read the clock.
void setNowForTests(std::optional<QDateTime> fixed);

}  // namespace history
