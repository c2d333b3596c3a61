/*
 * Obtains a current X server timestamp and uses such a time to raise and focus a window. Both jobs
 * open their own short-lived connection, which closes when the function returns, and do nothing
 * unless Qt runs on xcb and the connection succeeds. The timestamp is fetched first, possibly in
 * another process, then passed to the activation, which picks its route by whether a window
 * manager announces itself.
 */
#include "x11activation.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace x11activation {
namespace {

struct Connection {
  Connection() : connection(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection))
      return;
    // Takes the root of the first screen. After a failed connect this is skipped, so root stays
    // XCB_NONE and ok() reports false.
    root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  }
  ~Connection() { xcb_disconnect(connection); }
  bool ok() const { return root != XCB_NONE; }

  xcb_atom_t atom(const char* name) const {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                                         &std::free);
    return reply ? reply->atom : XCB_NONE;
  }

  // A window manager of the EWMH kind runs: it names its check window on
  // the root window.
  bool windowManagerRuns() const {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(connection, cookie, nullptr),
                                                                          &std::free);
    // The length is in bytes: one 32-bit window id gives 4, a missing property gives 0.
    return reply && xcb_get_property_value_length(reply.get()) == 4;
  }

  xcb_connection_t* connection;
  xcb_window_t root = XCB_NONE;
};

}  // namespace

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

quint32 serverTime() {
  if (!onX11())
    return 0;
  const Connection x;
  if (!x.ok())
    return 0;
  const xcb_window_t window = xcb_generate_id(x.connection);
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(x.connection, XCB_COPY_FROM_PARENT, window, x.root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  // Appending zero bytes still makes the server send a PropertyNotify, and that event carries its
  // time.
  xcb_change_property(x.connection, XCB_PROP_MODE_APPEND, window, x.atom("_JOTTERLY_TIME"), XCB_ATOM_STRING, 8, 0,
                      nullptr);
  // Waiting for an event does not send buffered requests, so without this flush the loop below
  // could block forever.
  xcb_flush(x.connection);
  quint32 time = 0;
  // A lost connection yields null, which ends the loop with time still 0.
  while (xcb_generic_event_t* event = xcb_wait_for_event(x.connection)) {
    // The top bit marks events sent by another client: 156 & 0x7F gives 28, PropertyNotify.
    const bool stamped = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY;
    if (stamped)
      time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
    std::free(event);
    if (stamped)
      break;
  }
  xcb_destroy_window(x.connection, window);
  xcb_flush(x.connection);
  return time;
}

void activate(const QWidget* window, quint32 time) {
  // Without a window handle, winId() would create a native window as a side effect.
  if (!onX11() || !window->windowHandle())
    return;
  const Connection x;
  if (!x.ok())
    return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(x.connection, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  if (x.windowManagerRuns()) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = x.atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 1;  // asked by an application
    message.data.data32[1] = time;
    message.data.data32[2] = XCB_NONE;
    // Sent to the root with the substructure masks, because that is where a window manager listens
    // for such requests.
    xcb_send_event(x.connection, 0, x.root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
  } else {
    xcb_set_input_focus(x.connection, XCB_INPUT_FOCUS_PARENT, id, time ? time : XCB_CURRENT_TIME);
  }
  xcb_flush(x.connection);
  // Round trip: done before the later start is told so.
  std::free(xcb_get_input_focus_reply(x.connection, xcb_get_input_focus(x.connection), nullptr));
}

}  // namespace x11activation
