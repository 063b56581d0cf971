#pragma once
// A relay between one X client and an X server that can break the connection
// part-way, as a server that goes away would. It listens on its own display
// number and forwards to the server's socket.
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nudger::testing {

// Where the relay breaks the connection: after this many bytes in one
// direction. Those bytes are forwarded; when more arrive in that direction,
// both sockets close instead.
struct Cut {
  enum class Direction { kServerToClient, kClientToServer };
  Direction direction = Direction::kServerToClient;
  std::size_t after = 0;
};

// The byte offsets at which each whole X message ended, counted in the
// direction it travelled. Server to client, the connection setup reply comes
// first, then replies, events and errors; client to server, the setup request
// comes first, then requests.
struct Traffic {
  std::vector<std::size_t> server_message_ends;
  std::vector<std::size_t> client_message_ends;
};

class XRelay {
 public:
  // Reserves a free display number and starts relaying the first client that
  // connects there to the server at `server_display` (":N"). Without a cut
  // every byte is forwarded until either side closes.
  XRelay(const std::string& server_display, std::optional<Cut> cut);
  ~XRelay();
  XRelay(const XRelay&) = delete;
  XRelay& operator=(const XRelay&) = delete;

  // Whether the relay listens; false when no display number could be had.
  bool ready() const { return listener_ >= 0; }
  // The DISPLAY value that reaches the relay.
  const std::string& display() const { return display_; }
  // Stops the relay (a connection still open is closed) and tells what went
  // through it.
  Traffic finish();

 private:
  void run();

  int server_number_ = -1;
  std::optional<Cut> cut_;
  int number_ = -1;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::string display_;
  Traffic traffic_;
  std::thread thread_;
};

}  // namespace nudger::testing
