#include "nudger/screens_linux.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace nudger {
namespace {

// X monitors have no camera housing and no safe area, so only the number is
// real: the XID of the monitor's first output, when it has one.
class MonitorScreen : public Screen {
 public:
  explicit MonitorScreen(NumberEntry number) : number_(number) {}

  double top_inset() override { return 0; }
  std::optional<Rect> top_left_area() override { return std::nullopt; }
  std::optional<Rect> top_right_area() override { return std::nullopt; }
  NumberEntry number() override { return number_; }

 private:
  NumberEntry number_;
};

struct Disconnect {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// XCB hands out replies and errors allocated with malloc.
struct Free {
  void operator()(void* block) const { std::free(block); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

// A reply, or nothing when the server answered with an error or the
// connection broke; XCB reports both as values and never prints or exits.
template <typename Reply, typename Cookie>
Owned<Reply> reply(xcb_connection_t* connection, Cookie cookie,
                   Reply* (*wait)(xcb_connection_t*, Cookie, xcb_generic_error_t**)) {
  xcb_generic_error_t* error = nullptr;
  Owned<Reply> answer(wait(connection, cookie, &error));
  const Owned<xcb_generic_error_t> dropped(error);
  if (error != nullptr) return nullptr;
  return answer;
}

xcb_screen_t* screen_of(xcb_connection_t* connection, int number) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (; it.rem > 0; xcb_screen_next(&it), --number) {
    if (number == 0) return it.data;
  }
  return nullptr;
}

// Monitors arrived with RandR 1.5.
bool has_monitors(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_randr_id);
  if (extension == nullptr || !extension->present) return false;
  const auto version =
      reply(connection, xcb_randr_query_version(connection, 1, 5), &xcb_randr_query_version_reply);
  return version && (version->major_version > 1 ||
                     (version->major_version == 1 && version->minor_version >= 5));
}

}  // namespace

std::optional<ScreenList> x_monitor_screens() {
  int screen_number = 0;
  const std::unique_ptr<xcb_connection_t, Disconnect> connection(
      xcb_connect(nullptr, &screen_number));
  if (xcb_connection_has_error(connection.get()) != 0) return std::nullopt;
  const xcb_screen_t* screen = screen_of(connection.get(), screen_number);
  if (screen == nullptr || !has_monitors(connection.get())) return std::nullopt;

  const auto monitors =
      reply(connection.get(), xcb_randr_get_monitors(connection.get(), screen->root, 1),
            &xcb_randr_get_monitors_reply);
  if (!monitors) return std::nullopt;

  ScreenList screens;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem > 0;
       xcb_randr_monitor_info_next(&it)) {
    NumberEntry number = NoEntry{};
    if (xcb_randr_monitor_info_outputs_length(it.data) > 0) {
      number = static_cast<std::int64_t>(xcb_randr_monitor_info_outputs(it.data)[0]);
    }
    screens.push_back(std::make_unique<MonitorScreen>(number));
  }
  return screens;
}

}  // namespace nudger
