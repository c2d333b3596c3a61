// Start-up and memory of the program under a real X server (Xvfb): the time
// from starting it to its open dialog on screen, against a bare Qt window
// that shows a file dialog first, and its resident memory with a notebook of
// 1000 notes open. Run it as
//
//   jotterly-startup <jotterly> <bare-dialog> [runs]
//
// It starts its own Xvfb, and stops it at the end.

#include <xcb/xcb.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& part : command)
    argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return -1;
  return pid;
}

void stop(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// Waits for the first top-level window to be mapped; seconds, or -1.
double waitForFirstWindow(xcb_connection_t* x, const Clock::time_point& started, double timeout) {
  while (std::chrono::duration<double>(Clock::now() - started).count() < timeout) {
    xcb_generic_event_t* event = xcb_poll_for_event(x);
    if (!event) {
      usleep(200);
      continue;
    }
    const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
    std::free(event);
    if (mapped)
      return std::chrono::duration<double>(Clock::now() - started).count();
  }
  return -1;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

long residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0)
      return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

void writeNotebook(const std::string& path, int notes) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> record(10052, ' ');
  for (int n = 1; n <= notes; ++n) {
    record[0] = static_cast<char>(n & 0xff);
    record[1] = static_cast<char>(n >> 8);
    std::string title = "[1] Note number " + std::to_string(n);
    std::memcpy(record.data() + 2, "12/22/26  ", 10);
    std::memset(record.data() + 12, ' ', 10000);
    std::memcpy(record.data() + 12, "Some text of the note.", 22);
    std::memset(record.data() + 10012, ' ', 40);
    std::memcpy(record.data() + 10012, title.data(), title.size());
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <jotterly> <bare-dialog> [runs]\n", argv[0]);
    return 2;
  }
  const std::string jotterly = argv[1], bare = argv[2];
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;

  const std::string display = ":" + std::to_string(90 + getpid() % 100);
  const pid_t server = spawn({"/usr/bin/Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
  if (server < 0) {
    std::fprintf(stderr, "Xvfb could not start\n");
    return 1;
  }
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("QT_QPA_PLATFORM");
  xcb_connection_t* x = nullptr;
  for (int tries = 0; tries < 100; ++tries) {
    x = xcb_connect(display.c_str(), nullptr);
    if (!xcb_connection_has_error(x))
      break;
    xcb_disconnect(x);
    x = nullptr;
    usleep(50000);
  }
  if (!x) {
    std::fprintf(stderr, "no connection to Xvfb\n");
    stop(server);
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(x);

  const auto timeStart = [&](const std::vector<std::string>& command) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
      const Clock::time_point started = Clock::now();
      const pid_t pid = spawn(command);
      const double shown = waitForFirstWindow(x, started, 10.0);
      stop(pid);
      while (xcb_generic_event_t* stale = xcb_poll_for_event(x))
        std::free(stale);
      if (shown > 0)
        times.push_back(shown);
    }
    return times.empty() ? -1.0 : median(times);
  };

  timeStart({bare});  // warm the caches for both
  const double baseline = timeStart({bare});
  const double program = timeStart({jotterly});
  std::printf("start-up to the open dialog: %.1f ms, bare Qt window with a file dialog %.1f ms: ratio %.2f (goal at most 1.3)\n",
              program * 1000, baseline * 1000, program / baseline);

  char folder[] = "/tmp/jotterly-startup-XXXXXX";
  if (mkdtemp(folder)) {
    const std::string notebook = std::string(folder) + "/thousand.jtf";
    writeNotebook(notebook, 1000);
    const Clock::time_point started = Clock::now();
    const pid_t pid = spawn({jotterly, notebook});
    waitForFirstWindow(x, started, 10.0);
    usleep(500000);  // let it settle, showing the last note
    const long kib = residentKiB(pid);
    stop(pid);
    std::printf("resident memory with 1000 notes open: %.1f MiB, goal 40 MiB: ratio %.2f (goal below 1)\n", kib / 1024.0,
                kib / 1024.0 / 40.0);
    unlink(notebook.c_str());
    rmdir(folder);
  }
  xcb_disconnect(x);
  stop(server);
  return 0;
}
