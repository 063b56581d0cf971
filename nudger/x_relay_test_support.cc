#include "nudger/x_relay_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace nudger::testing {
namespace {

constexpr int kFirstNumber = 6100;
constexpr int kLastNumber = 6999;

std::string lock_path(int number) { return "/tmp/.X" + std::to_string(number) + "-lock"; }

// Fills `address` with the socket of X display `number`: in the abstract
// namespace, which X clients on Linux try first, or as a file.
socklen_t x_socket_address(int number, bool abstract, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  const std::size_t start = abstract ? 1 : 0;
  std::memcpy(address.sun_path + start, path.data(), path.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + start + path.size());
}

// Takes a display number the way X servers do, by creating its lock file,
// so that no server started meanwhile picks it; then listens there.
int listen_on_free_display(int& number) {
  for (int n = kFirstNumber; n <= kLastNumber; ++n) {
    const int lock = ::open(lock_path(n).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (lock < 0) continue;
    char pid[16];
    const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
    const bool written = ::write(lock, pid, length) == length;
    ::close(lock);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    const socklen_t size = x_socket_address(n, true, address);
    if (written && listener >= 0 &&
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::listen(listener, 1) == 0) {
      number = n;
      return listener;
    }
    if (listener >= 0) ::close(listener);
    ::unlink(lock_path(n).c_str());
  }
  return -1;
}

int connect_to_display(int number) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address;
  const socklen_t size = x_socket_address(number, false, address);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), size) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::send(fd, data, size, MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

// Reads the X protocol's integers in the byte order the client chose with
// the first byte of its setup request ('l' little, 'B' big endian).
class Fields {
 public:
  Fields(const std::string& bytes, bool big_endian) : bytes_(bytes), big_(big_endian) {}
  std::uint32_t u16(std::size_t at) const { return number(at, 2); }
  std::uint32_t u32(std::size_t at) const { return number(at, 4); }

 private:
  std::uint32_t number(std::size_t at, int size) const {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
      const auto byte = static_cast<unsigned char>(bytes_[at + (big_ ? i : size - 1 - i)]);
      value = value << 8 | byte;
    }
    return value;
  }
  const std::string& bytes_;
  bool big_;
};

std::size_t padded(std::size_t size) { return (size + 3) / 4 * 4; }

// The ends of the whole messages in a byte stream; a message cut short is
// left out.
std::vector<std::size_t> message_ends(const std::string& bytes, bool from_server, bool big_endian) {
  const Fields fields(bytes, big_endian);
  std::vector<std::size_t> ends;
  std::size_t at = 0;
  while (true) {
    std::size_t size = 0;
    if (ends.empty() && from_server) {
      // Setup reply: 8 bytes, then its length in 4-byte units.
      if (at + 8 > bytes.size()) break;
      size = 8 + 4 * std::size_t{fields.u16(at + 6)};
    } else if (ends.empty()) {
      // Setup request: 12 bytes, then the padded authorisation name and data.
      if (at + 12 > bytes.size()) break;
      size = 12 + padded(fields.u16(at + 6)) + padded(fields.u16(at + 8));
    } else if (from_server) {
      // Events and errors are 32 bytes; replies and generic events say how
      // much follows.
      if (at + 32 > bytes.size()) break;
      const auto kind = static_cast<unsigned char>(bytes[at]) & 0x7f;
      size = 32;
      if (kind == 1 || kind == 35) size += 4 * std::size_t{fields.u32(at + 4)};
    } else {
      // Requests give their whole length in 4-byte units; 0 means a longer
      // length follows (BIG-REQUESTS).
      if (at + 4 > bytes.size()) break;
      size = 4 * std::size_t{fields.u16(at + 2)};
      if (size == 0) {
        if (at + 8 > bytes.size()) break;
        size = 4 * std::size_t{fields.u32(at + 4)};
      }
    }
    if (size == 0 || at + size > bytes.size()) break;
    at += size;
    ends.push_back(at);
  }
  return ends;
}

}  // namespace

XRelay::XRelay(const std::string& server_display, std::optional<Cut> cut) : cut_(cut) {
  server_number_ = std::stoi(server_display.substr(server_display.find(':') + 1));
  if (::pipe2(stop_, O_CLOEXEC) != 0) return;
  listener_ = listen_on_free_display(number_);
  if (listener_ < 0) return;
  // Built by appending to a character rather than as ":" + std::to_string():
  // on that form, and on assigning a literal, GCC 12's optimiser reports a
  // false -Wrestrict overlap at -O3 (Release).
  display_.assign(1, ':');
  display_ += std::to_string(number_);
  thread_ = std::thread([this] { run(); });
}

XRelay::~XRelay() {
  finish();
  for (int fd : stop_) {
    if (fd >= 0) ::close(fd);
  }
}

Traffic XRelay::finish() {
  if (thread_.joinable()) {
    const char stop = 0;
    (void)!::write(stop_[1], &stop, 1);
    thread_.join();
  }
  if (listener_ >= 0) {
    ::close(listener_);
    listener_ = -1;
    ::unlink(lock_path(number_).c_str());
  }
  return traffic_;
}

void XRelay::run() {
  pollfd waiting[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
  while (::poll(waiting, 2, -1) < 0 && errno == EINTR) {
  }
  if (waiting[1].revents != 0) return;
  const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  const int server = connect_to_display(server_number_);

  // Both directions: [0] client to server, [1] server to client.
  std::string forwarded[2];
  const int from[2] = {client, server};
  const int to[2] = {server, client};
  const int cut_side = !cut_ ? -1 : cut_->direction == Cut::Direction::kClientToServer ? 0 : 1;
  bool open = server >= 0;
  while (open) {
    pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].revents != 0) break;
    for (int side = 0; side < 2 && open; ++side) {
      if (fds[side].revents == 0) continue;
      char chunk[4096];
      const ssize_t got = ::read(from[side], chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        open = false;
        break;
      }
      // The cut happens when a byte beyond it arrives, not as soon as the
      // count is reached: a cut at the very end then breaks nothing.
      std::size_t allowed = static_cast<std::size_t>(got);
      const bool cutting = side == cut_side && forwarded[side].size() + allowed > cut_->after;
      if (cutting) allowed = cut_->after - forwarded[side].size();
      forwarded[side].append(chunk, allowed);
      open = write_all(to[side], chunk, allowed) && !cutting;
    }
  }
  ::close(client);
  if (server >= 0) ::close(server);

  const bool big_endian = !forwarded[0].empty() && forwarded[0][0] == 'B';
  traffic_.client_message_ends = message_ends(forwarded[0], false, big_endian);
  traffic_.server_message_ends = message_ends(forwarded[1], true, big_endian);
}

}  // namespace nudger::testing
