// Start-up and memory of the program under a real X server (Xvfb), each
// against a bare Qt program timed in the same run:
//  - started without a file, the time until its open dialog is on screen,
//    against a bare Qt window that shows a file dialog first;
//  - started on a notes file of one note, the time until its main window is
//    on screen, against an empty Qt main window, and beside it a window of
//    the same kinds of Qt controls with nothing behind them;
//  - its resident memory with a notebook of 1000 notes open.
// "On screen" is both the window being mapped and its first painting (the
// first damage the X server reports on it): work put off until after the
// window is shown still counts where it delays the painting. Run it as
//
//   jotterly-startbench <jotterly> <bare-dialog> <bare-window> <same-controls> [runs]
//
// It starts its own Xvfb on a display the server finds free (-displayfd),
// and stops it at the end; where the server does not start, it says so and
// times nothing. The programs are started in turns, so a change in the
// machine's load falls on all of them alike.

#include "xserver.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using benchwindow::Server;
using benchwindow::spawn;
using benchwindow::startServer;
using benchwindow::stop;
using Clock = std::chrono::steady_clock;

struct Shown {
  double mapped = -1;   // seconds from the start
  double painted = -1;  // seconds from the start
};

// Watches the top-level windows of a program just started: each gets a
// damage record as it is created, before the program can draw in it, so its
// first painting cannot slip by. Ends at the first painting of a mapped
// window.
Shown waitForFirstPainting(xcb_connection_t* x, uint8_t damageEvents, const Clock::time_point& started,
                           double timeout) {
  const auto now = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };
  Shown shown;
  std::vector<xcb_window_t> mapped;
  while (now() < timeout) {
    xcb_generic_event_t* event = xcb_poll_for_event(x);
    if (!event) {
      usleep(100);
      continue;
    }
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_CREATE_NOTIFY) {
      const xcb_window_t window = reinterpret_cast<xcb_create_notify_event_t*>(event)->window;
      xcb_damage_create(x, xcb_generate_id(x), window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
      xcb_flush(x);
    } else if (type == XCB_MAP_NOTIFY) {
      mapped.push_back(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
      if (shown.mapped < 0)
        shown.mapped = now();
    } else if (type == damageEvents + XCB_DAMAGE_NOTIFY) {
      const xcb_window_t window = reinterpret_cast<xcb_damage_notify_event_t*>(event)->drawable;
      if (std::find(mapped.begin(), mapped.end(), window) != mapped.end()) {
        shown.painted = now();
        std::free(event);
        return shown;
      }
    }
    std::free(event);
  }
  return shown;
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

struct Figures {
  std::vector<double> mapped, painted;
  void add(const Shown& shown) {
    if (shown.mapped > 0 && shown.painted > 0) {
      mapped.push_back(shown.mapped);
      painted.push_back(shown.painted);
    }
  }
  bool empty() const { return painted.empty(); }
};

void report(const char* what, const Figures& program, const char* baselineName, const Figures& baseline,
            double goal) {
  if (program.empty() || baseline.empty()) {
    std::printf("%s: no window came up\n", what);
    return;
  }
  const double painted = median(program.painted), mapped = median(program.mapped);
  const double basePainted = median(baseline.painted), baseMapped = median(baseline.mapped);
  std::printf("%s: painted %.1f ms (mapped %.1f ms), %s painted %.1f ms (mapped %.1f ms): ratio %.2f painted, "
              "%.2f mapped (goal at most %.1f)\n",
              what, painted * 1000, mapped * 1000, baselineName, basePainted * 1000, baseMapped * 1000,
              painted / basePainted, mapped / baseMapped, goal);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <jotterly> <bare-dialog> <bare-window> <same-controls> [runs]\n", argv[0]);
    return 2;
  }
  const std::string jotterly = argv[1], bareDialog = argv[2], bareWindow = argv[3], sameControls = argv[4];
  const int runs = argc > 5 ? std::max(1, std::atoi(argv[5])) : 21;
  for (const std::string& program : {jotterly, bareDialog, bareWindow, sameControls}) {
    if (access(program.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "cannot run %s: %s\n", program.c_str(), std::strerror(errno));
      return 2;
    }
  }

  const Server xvfb = startServer();
  if (xvfb.pid < 0)
    return 1;
  const pid_t server = xvfb.pid;
  const std::string& display = xvfb.display;
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("QT_QPA_PLATFORM");
  // The server wrote its number once it accepts connections.
  xcb_connection_t* x = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(x)) {
    std::fprintf(stderr, "no connection to Xvfb on display %s\n", display.c_str());
    xcb_disconnect(x);
    stop(server);
    return 1;
  }
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(x, &xcb_damage_id);
  if (!damage || !damage->present) {
    std::fprintf(stderr, "the X server has no DAMAGE extension\n");
    xcb_disconnect(x);
    stop(server);
    return 1;
  }
  std::free(xcb_damage_query_version_reply(x, xcb_damage_query_version(x, 1, 1), nullptr));
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(x);

  bool spawnFailed = false;
  const auto timeStart = [&](const std::vector<std::string>& command) {
    const Clock::time_point started = Clock::now();
    const pid_t pid = spawn(command);
    if (pid < 0) {
      std::fprintf(stderr, "%s could not start\n", command[0].c_str());
      spawnFailed = true;
      return Shown{};
    }
    const Shown shown = waitForFirstPainting(x, damage->first_event, started, 10.0);
    stop(pid);
    while (xcb_generic_event_t* stale = xcb_poll_for_event(x))
      std::free(stale);
    return shown;
  };

  char folder[] = "/tmp/jotterly-startup-XXXXXX";
  if (!mkdtemp(folder)) {
    std::fprintf(stderr, "no temporary folder: %s\n", std::strerror(errno));
    xcb_disconnect(x);
    stop(server);
    return 1;
  }
  const std::string oneNote = std::string(folder) + "/one.jtf";
  writeNotebook(oneNote, 1);

  // A round of each first, to warm the caches for all of them.
  timeStart({bareDialog});
  timeStart({jotterly});
  timeStart({bareWindow});
  timeStart({jotterly, oneNote});
  timeStart({sameControls});
  if (spawnFailed) {
    unlink(oneNote.c_str());
    rmdir(folder);
    xcb_disconnect(x);
    stop(server);
    return 1;
  }
  Figures dialog, bareDialogs, window, bareWindows, controls;
  for (int run = 0; run < runs; ++run) {
    bareDialogs.add(timeStart({bareDialog}));
    dialog.add(timeStart({jotterly}));
    bareWindows.add(timeStart({bareWindow}));
    window.add(timeStart({jotterly, oneNote}));
    controls.add(timeStart({sameControls}));
  }
  report("start-up to the open dialog", dialog, "bare Qt window with a file dialog", bareDialogs, 1.1);
  report("start-up on a one-note file", window, "empty Qt main window", bareWindows, 1.5);
  if (!controls.empty() && !window.empty() && !bareWindows.empty()) {
    const double controlsPainted = median(controls.painted), emptyPainted = median(bareWindows.painted);
    std::printf("  beside it, a window of the same kinds of Qt controls with nothing behind them: painted %.1f ms, "
                "ratio %.2f against the empty Qt main window; the program against it %.2f\n",
                controlsPainted * 1000, controlsPainted / emptyPainted, median(window.painted) / controlsPainted);
  }
  unlink(oneNote.c_str());

  const std::string notebook = std::string(folder) + "/thousand.jtf";
  writeNotebook(notebook, 1000);
  const Clock::time_point started = Clock::now();
  const pid_t pid = spawn({jotterly, notebook});
  waitForFirstPainting(x, damage->first_event, started, 10.0);
  usleep(500000);  // let it settle, showing the last note
  const long kib = residentKiB(pid);
  stop(pid);
  std::printf("resident memory with 1000 notes open: %.1f MiB, goal 40 MiB: ratio %.2f (goal below 1)\n", kib / 1024.0,
              kib / 1024.0 / 40.0);
  unlink(notebook.c_str());
  rmdir(folder);
  xcb_disconnect(x);
  stop(server);
  return 0;
}
