// Typing into a note while another process writes 2 GB to the same file
// system, under a real X server (Xvfb): the time from a key press to the
// window's next painting, at the 99th percentile, against the same typing
// without the writer, timed in turns in the same run. Run it as
//
//   jotterly-typingbench <jotterly> [rounds]
//
// The keys come through the X server's XTEST extension, in bursts of 10
// with a pause of a little over two seconds between bursts: the program
// keeps the typing as a draft once it rests for two seconds, so each burst
// begins while a draft is being written. The notes file, the drafts and the
// writer's file lie in one temporary folder ($TMPDIR, else /tmp): put it on
// the file system to measure.
//
// The painting is the first damage the X server reports on the main window
// after the key press: any painting needs the window's thread, so a thread
// held up anywhere shows as a late painting. It starts its own Xvfb on a
// display it finds free, and stops it at the end.

#include "xserver.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <fcntl.h>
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
#include <string>
#include <vector>

extern char** environ;

namespace {

using benchwindow::Server;
using benchwindow::spawn;
using benchwindow::startServer;
using benchwindow::stop;
using Clock = std::chrono::steady_clock;

constexpr int kKeysABurst = 10;
constexpr int kBurstsARound = 8;
constexpr auto kBetweenKeys = std::chrono::milliseconds(30);
constexpr auto kRest = std::chrono::milliseconds(2100);  // the draft is kept after 2000 ms
constexpr long long kWriterBytes = 2LL << 30;
constexpr double kGoalMilliseconds = 16;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "jotterly-typingbench: %s\n", what.c_str());
  std::exit(1);
}

void writeOneNote(const std::string& path) {
  std::vector<char> record(10052, ' ');
  record[0] = 1;
  record[1] = 0;
  std::memcpy(record.data() + 2, "12/22/26  ", 10);
  std::memcpy(record.data() + 12, "A note.", 7);
  std::memcpy(record.data() + 10012, "[1] A note", 10);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size()) || close(fd) != 0)
    fail("could not write " + path);
}

// Another process writing 2 GB, 1 MiB a write, and flushing it, as a copy
// or a backup does; again and again over the same file until it is
// stopped, so that the disk is busy with it all the while the keys come.
pid_t startWriter(const std::string& path) {
  const pid_t pid = fork();
  if (pid != 0)
    return pid;
  std::vector<char> block(1 << 20, 'x');
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  while (fd >= 0) {
    for (long long written = 0; written < kWriterBytes; written += static_cast<long long>(block.size()))
      if (pwrite(fd, block.data(), block.size(), written) != static_cast<ssize_t>(block.size()))
        _exit(1);
    fdatasync(fd);
  }
  _exit(1);
}

class Keyboard {
 public:
  explicit Keyboard(xcb_connection_t* x) : m_x(x) {
    const xcb_setup_t* setup = xcb_get_setup(x);
    m_first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping =
        xcb_get_keyboard_mapping_reply(x, xcb_get_keyboard_mapping(x, setup->min_keycode, count), nullptr);
    if (!mapping)
      fail("no keyboard mapping");
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
    m_perCode = mapping->keysyms_per_keycode;
    m_syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(mapping));
    std::free(mapping);
  }

  xcb_keycode_t code(xcb_keysym_t sym) const {
    for (std::size_t i = 0; i < m_syms.size(); ++i)
      if (m_syms[i] == sym)
        return static_cast<xcb_keycode_t>(m_first + i / m_perCode);
    fail("no key for keysym " + std::to_string(sym));
  }

  void press(xcb_keysym_t sym) { fake(XCB_KEY_PRESS, code(sym)); }
  void release(xcb_keysym_t sym) { fake(XCB_KEY_RELEASE, code(sym)); }
  void tap(xcb_keysym_t sym) {
    press(sym);
    release(sym);
  }

 private:
  void fake(uint8_t type, xcb_keycode_t keycode) {
    xcb_test_fake_input(m_x, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(m_x);
  }

  xcb_connection_t* m_x;
  xcb_keycode_t m_first = 0;
  int m_perCode = 1;
  std::vector<xcb_keysym_t> m_syms;
};

constexpr xcb_keysym_t kAltL = 0xffe9, kReturn = 0xff0d, kTab = 0xff09;

class Watch {
 public:
  Watch(xcb_connection_t* x, uint8_t damageEvents) : m_x(x), m_damage(damageEvents) {}

  // Waits for the program's first window to be mapped and painted.
  xcb_window_t waitForWindow(double timeout) {
    const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    while (Clock::now() < until) {
      xcb_generic_event_t* event = xcb_poll_for_event(m_x);
      if (!event) {
        usleep(200);
        continue;
      }
      const uint8_t type = event->response_type & 0x7f;
      if (type == XCB_CREATE_NOTIFY) {
        const xcb_window_t window = reinterpret_cast<xcb_create_notify_event_t*>(event)->window;
        xcb_damage_create(m_x, xcb_generate_id(m_x), window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(m_x);
      } else if (type == XCB_MAP_NOTIFY && m_window == XCB_NONE) {
        m_window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
      } else if (type == m_damage + XCB_DAMAGE_NOTIFY && m_window != XCB_NONE &&
                 reinterpret_cast<xcb_damage_notify_event_t*>(event)->drawable == m_window) {
        std::free(event);
        return m_window;
      }
      std::free(event);
    }
    fail("the main window did not come up");
  }

  void drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_x))
      std::free(event);
  }

  // Seconds until the next damage of the main window, or -1 after timeout.
  double untilPainted(const Clock::time_point& from, double timeout) {
    for (;;) {
      const double waited = std::chrono::duration<double>(Clock::now() - from).count();
      if (waited > timeout)
        return -1;
      xcb_generic_event_t* event = xcb_poll_for_event(m_x);
      if (!event) {
        usleep(50);
        continue;
      }
      const bool painted = (event->response_type & 0x7f) == m_damage + XCB_DAMAGE_NOTIFY &&
                           reinterpret_cast<xcb_damage_notify_event_t*>(event)->drawable == m_window;
      std::free(event);
      if (painted)
        return std::chrono::duration<double>(Clock::now() - from).count();
    }
  }

 private:
  xcb_connection_t* m_x;
  uint8_t m_damage;
  xcb_window_t m_window = XCB_NONE;
};

// One burst after another; the latency of each key in milliseconds.
void typeRound(Keyboard& keys, Watch& watch, std::vector<double>& latencies) {
  static const char kLetters[] = "the quick brown fox jumps over the lazy dog ";
  static int next = 0;
  for (int burst = 0; burst < kBurstsARound; ++burst) {
    for (int key = 0; key < kKeysABurst; ++key) {
      const char letter = kLetters[next++ % (sizeof kLetters - 1)];
      const xcb_keysym_t sym = letter == ' ' ? 0x20 : static_cast<xcb_keysym_t>(letter);
      watch.drain();
      const Clock::time_point pressed = Clock::now();
      keys.tap(sym);
      const double seconds = watch.untilPainted(pressed, 5.0);
      latencies.push_back(seconds < 0 ? 5000.0 : seconds * 1000);  // never painted: counted as 5 s
      usleep(static_cast<useconds_t>(std::chrono::duration_cast<std::chrono::microseconds>(kBetweenKeys).count()));
    }
    usleep(static_cast<useconds_t>(std::chrono::duration_cast<std::chrono::microseconds>(kRest).count()));
  }
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
  return values[at];
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <jotterly> [rounds]\n", argv[0]);
    return 2;
  }
  const std::string jotterly = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/jotterly-typing-XXXXXX";
  if (!mkdtemp(folder.data()))
    fail(std::string("no temporary folder: ") + std::strerror(errno));
  const std::string notes = folder + "/notes.jtf", writerFile = folder + "/writer.bin";
  writeOneNote(notes);
  setenv("XDG_STATE_HOME", (folder + "/state").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);

  const Server server = startServer();
  if (server.pid < 0)
    fail("Xvfb could not start");
  setenv("DISPLAY", server.display.c_str(), 1);
  unsetenv("QT_QPA_PLATFORM");
  unsetenv("WAYLAND_DISPLAY");
  xcb_connection_t* x = xcb_connect(server.display.c_str(), nullptr);
  if (xcb_connection_has_error(x)) {
    stop(server.pid);
    fail("no connection to Xvfb");
  }
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(x, &xcb_damage_id);
  const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(x, &xcb_test_id);
  if (!damage || !damage->present || !xtest || !xtest->present) {
    stop(server.pid);
    fail("the X server lacks DAMAGE or XTEST");
  }
  std::free(xcb_damage_query_version_reply(x, xcb_damage_query_version(x, 1, 1), nullptr));
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(x);

  const pid_t program = spawn({jotterly, notes});
  Watch watch(x, damage->first_event);
  const xcb_window_t window = watch.waitForWindow(15.0);
  xcb_set_input_focus(x, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  xcb_flush(x);
  usleep(500000);
  // New Note from the Edit menu, then the text box.
  Keyboard keys(x);
  keys.press(kAltL);
  keys.tap('e');
  keys.release(kAltL);
  usleep(300000);
  keys.tap(kReturn);
  usleep(300000);
  keys.tap(kTab);
  usleep(300000);

  std::vector<double> quiet, busy;
  for (int round = 0; round < rounds; ++round) {
    typeRound(keys, watch, quiet);
    const pid_t writer = startWriter(writerFile);
    typeRound(keys, watch, busy);
    stop(writer);
    unlink(writerFile.c_str());
  }
  stop(program);
  xcb_disconnect(x);
  stop(server.pid);
  std::string remove = "rm -rf '" + folder + "'";
  if (std::system(remove.c_str()) != 0)
    std::fprintf(stderr, "could not remove %s\n", folder.c_str());

  const double busyP99 = percentile(busy, 0.99), quietP99 = percentile(quiet, 0.99);
  std::printf("typing while another process writes 2 GB, key press to painting at the 99th percentile: %.1f ms "
              "(median %.1f ms, worst %.1f ms, %zu keys), without the writer %.1f ms (median %.1f ms): ratio %.2f; "
              "goal at most %.0f ms: %s\n",
              busyP99, percentile(busy, 0.5), percentile(busy, 1.0), busy.size(), quietP99, percentile(quiet, 0.5),
              busyP99 / quietP99, kGoalMilliseconds, busyP99 <= kGoalMilliseconds ? "met" : "missed");
  return busyP99 <= kGoalMilliseconds ? 0 : 2;
}
