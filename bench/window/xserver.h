#pragma once

// What the window benchmarks share: starting and stopping the programs they
// time, and an X server of their own.

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace benchwindow {

// Starts command[0] (a path) with the rest as its arguments; -1 when it
// cannot start.
pid_t spawn(const std::vector<std::string>& command, const posix_spawn_file_actions_t* actions = nullptr);

// Ends a started program and waits for it. Never for a pid of 0 or below:
// kill() would signal the whole process group, or every process the user
// may signal.
void stop(pid_t pid);

struct Server {
  pid_t pid = -1;
  std::string display;  // ":N"
};

// Starts Xvfb (found on PATH), which picks a display no other server holds
// and writes its number to the pipe given with -displayfd once it accepts
// connections. Gives no server (pid -1), having said why, when it could not
// start, ended without a number or sent none within the time.
Server startServer();

}  // namespace benchwindow
