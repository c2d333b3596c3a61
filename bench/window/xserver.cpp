/*
 * Runs child programs through posix_spawn and brings up a private Xvfb for them to draw on.
 * startServer() hands Xvfb the write end of a pipe and waits for the display number, which arrives
 * there as digits ended by a line break. On success the caller owns the process and ends it with
 * stop(); on failure startServer() has already ended or reaped the child.
 */
#include "xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace benchwindow {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

pid_t spawn(const std::vector<std::string>& command, const posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  for (const std::string& part : command)
    argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0)
    return -1;
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0)
    return;
  kill(pid, SIGTERM);
  // Reaps the child so that no zombie stays behind. This blocks for as long as the program takes
  // to act on SIGTERM.
  waitpid(pid, nullptr, 0);
}

Server startServer() {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "Xvfb could not start: no pipe for its display number: %s\n", std::strerror(errno));
    return {};
  }
  // The server's end, inherited as descriptor 3 (dup2 clears close-on-exec).
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 3);
  std::vector<std::string> command = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (std::string& part : command)
    argv.push_back(part.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this copy left open, the read below would not see the end of the pipe when the server
  // dies, and would wait out the full 15 seconds.
  close(pipeEnds[1]);
  if (spawned != 0) {
    std::fprintf(stderr, "Xvfb could not start: %s (Debian package xvfb)\n", std::strerror(spawned));
    close(pipeEnds[0]);
    return {};
  }

  std::string number;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(15);
  bool ended = false;
  while (number.empty() || number.back() != '\n') {
    // Taken anew each round, so a number that comes in parts does not extend the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd readable{pipeEnds[0], POLLIN, 0};
    if (left <= 0 || poll(&readable, 1, static_cast<int>(left)) <= 0)
      break;
    char buffer[16];
    const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
    if (got <= 0) {
      ended = true;
      break;
    }
    number.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipeEnds[0]);
  // The line break proves the number is whole: "99\n" gives ":99", while "9" alone could be the
  // start of 99.
  if (!number.empty() && number.back() == '\n' && number.find_first_not_of("0123456789\n") == std::string::npos)
    return {pid, ":" + number.substr(0, number.size() - 1)};

  // Its end of the pipe closed without a number: it is ending, if not gone.
  int status = 0;
  pid_t gone = 0;
  // Up to 100 tries of 10 ms give a closing server about a second to leave its exit status. After
  // a timeout ended is false, so the loop is skipped and stop() ends the server.
  for (int tries = 0; ended && gone == 0 && tries < 100; ++tries) {
    gone = waitpid(pid, &status, WNOHANG);
    if (gone == 0)
      usleep(10000);
  }
  if (gone != pid) {
    stop(pid);
    if (!number.empty())
      std::fprintf(stderr, "Xvfb could not start: it answered \"%s\" instead of a display number\n",
                   number.substr(0, number.find('\n')).c_str());
    else if (ended)
      std::fprintf(stderr, "Xvfb could not start: it gave no display number\n");
    else
      std::fprintf(stderr, "Xvfb could not start: it did not say which display it took within 15 s\n");
  } else if (WIFEXITED(status)) {
    std::fprintf(stderr, "Xvfb could not start: it ended with status %d\n", WEXITSTATUS(status));
  } else {
    std::fprintf(stderr, "Xvfb could not start: it ended by signal %d\n", WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }
  return {};
}

}  // namespace benchwindow
