// The call's side of the sysop monitor driven by arbitrary bytes: what a
// monitor sends (keys, broken frames, halves of frames), screens published
// in between, the sysop going to the shell and back, the door taking keys
// or not, monitors that read or stop reading. Whatever comes, the key queue
// stays bounded and holds only keys a monitor may send, everything the call
// writes parses, and a monitor that reads on ends with the screen as it is.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "codec/keys.h"
#include "codec/monitor_frames.h"
#include "monitor/monitor_server.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "monitor server invariant broken: %s\n", what);
  std::abort();
}

// The monitor's end of one connection.
struct End {
  int fd = -1;
  zarn::FrameReader reader;
  zarn::MonitorScreens screens;
  bool spoke_badly = false;  // sent something that is not a key frame
  ~End() {
    if (fd >= 0) ::close(fd);
  }
  // Reads what the call wrote; every frame of it must parse.
  void drain() {
    char buf[65536];
    for (;;) {
      ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) return;
      reader.feed(std::string_view(buf, static_cast<size_t>(n)));
      while (auto f = reader.next()) {
        bool shown = false;
        if (f->type == zarn::frame::kInfo) {
          if (!zarn::decode_info(f->body)) fail("an info frame that does not parse");
        } else if (f->type == zarn::frame::kRefused) {
          // A monitor that read nothing while output waited is let go, with its reason.
          if (f->body.empty()) fail("a refusal without its reason");
        } else if (!zarn::apply_screen_frame(*f, screens, shown)) {
          fail("a screen frame that does not parse");
        }
      }
      if (reader.failed()) fail("the call's framing broke");
    }
  }
};

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool done() const { return at >= size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  std::string_view bytes(size_t n) {
    n = std::min(n, size - at);
    std::string_view s(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return s;
  }
};

bool attach(zarn::MonitorServer& server, std::vector<std::unique_ptr<End>>& ends, int rcvbuf) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return false;
  setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &rcvbuf, sizeof rcvbuf);
  auto end = std::make_unique<End>();
  end->fd = sv[0];
  ends.push_back(std::move(end));
  server.add_peer(zarn::UniqueFd(sv[1]));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  zarn::MonitorServer server;
  bool away = false;
  server.set_info([&] { return zarn::MonitorInfo{0, "", "Fuzz Caller", 7, away ? "shell" : "menu", "cp437"}; });
  zarn::Screen door, caller;
  int64_t now = 0;
  std::vector<std::unique_ptr<End>> ends;
  if (!attach(server, ends, 4096)) return 0;
  while (!in.done()) {
    uint8_t op = in.byte();
    End& end = *ends[op % ends.size()];
    switch ((op >> 4) % 7) {
      case 0: {  // the monitor sends bytes: keys, parts of keys, or junk
        std::string_view bytes = in.bytes(in.byte());
        ssize_t ignored = ::send(end.fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        (void)ignored;
        server.service(now);
        break;
      }
      case 1: {  // a run of well-formed keys, a flood in small
        uint8_t n = in.byte(), ch = in.byte();
        std::string keys;
        for (int i = 0; i < n * 8; ++i)
          keys += zarn::encode_key(zarn::ConsoleKey{std::string(1, static_cast<char>(ch | 1)), false});
        ssize_t ignored = ::send(end.fd, keys.data(), keys.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        (void)ignored;
        server.service(now);
        break;
      }
      case 2: {  // the door's screens change
        uint8_t at = in.byte(), value = in.byte();
        zarn::Screen& s = (at & 1) ? caller : door;
        for (size_t i = at; i < s.cells.size(); i += 1 + value)
          s.cells[i] = zarn::Cell{value, static_cast<uint8_t>(at)};
        s.cursor_row = 1 + value % zarn::kScreenRows;
        server.publish(door, caller, now);
        break;
      }
      case 3:  // the monitor reads
        end.drain();
        server.service(now);
        break;
      case 4: {  // the door takes some keys
        size_t n = in.byte();
        while (n-- > 0 && !server.keys().empty()) server.keys().pop_front();
        server.service(now);
        break;
      }
      case 5:  // the sysop goes to the shell or comes back
        away = !away;
        server.set_away(away);
        break;
      case 6:  // time passes; another monitor attaches
        now += in.byte() * 1000;
        if (ends.size() < 4) attach(server, ends, 2048 + 1024 * static_cast<int>(ends.size()));
        server.service(now);
        break;
    }
    if (server.keys().size() > zarn::MonitorServer::kMaxKeys) fail("the key queue grew past its bound");
    if (away && !server.keys().empty()) fail("keys queued while the sysop is in the shell");
    for (const zarn::ConsoleKey& k : server.keys()) {
      if (k.text.empty() || k.text.size() > 2) fail("a key of no size");
      if (k.alt && k.text[1] == static_cast<char>(zarn::scan::kAltJ)) fail("Alt-J from a monitor");
    }
    if (server.peer_count() > zarn::MonitorServer::kMaxPeers) fail("too many monitors");
  }
  // Every monitor still attached reads on: it ends with the screens as they
  // are (a dropped one reads the end of its connection).
  server.keys().clear();
  for (int round = 0; round < 400; ++round) {
    for (auto& e : ends) e->drain();
    server.service(now);
  }
  if (server.peer_count() == ends.size()) {
    for (auto& e : ends) {
      if (e->screens.planes[0] != door || e->screens.planes[1] != caller) fail("a monitor left with an old screen");
    }
  }
  return 0;
}
