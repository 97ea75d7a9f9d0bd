// The sysop monitor's messages fed arbitrary bytes, as the call reads a
// monitor and the monitor reads the call. The reader gives the same frames
// however the bytes are cut into reads, never holds more than one frame's
// bytes, and the screen, key and info parsers take or refuse every body
// without reading past it (the sanitizers and _GLIBCXX_ASSERTIONS watch).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "codec/monitor_frames.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "monitor invariant broken: %s\n", what);
  std::abort();
}

struct Seen {
  std::vector<std::string> frames;
  bool failed = false;
};

// Every frame the reader cuts from `data`, read in pieces of `step` bytes.
Seen read_frames(std::string_view data, size_t step) {
  zarn::FrameReader reader;
  Seen seen;
  zarn::MonitorScreens screens;
  for (size_t at = 0; at < data.size(); at += step) {
    reader.feed(data.substr(at, step));
    while (auto f = reader.next()) {
      if (f->body.size() > zarn::frame::kMaxBody) fail("a body past the limit");
      seen.frames.push_back(std::string(1, static_cast<char>(f->type)) + std::string(f->body));
      bool shown = false;
      if (zarn::apply_screen_frame(*f, screens, shown)) {
        for (const zarn::Screen& s : screens.planes) {
          if (s.cursor_row < 1 || s.cursor_row > zarn::kScreenRows || s.cursor_col < 1 ||
              s.cursor_col > zarn::kScreenCols) {
            fail("a cursor off the screen");
          }
        }
      }
      if (auto key = zarn::decode_key(f->body)) {
        if (key->text.empty() || key->text.size() > 2) fail("a key of no size");
        // A key read back encodes to the same body.
        if (zarn::encode_key(*key).substr(zarn::frame::kHeader) != f->body) fail("a key that does not round-trip");
      }
      if (auto info = zarn::decode_info(f->body)) {
        // Read back from this version's body it is the same info (an older
        // body, or a later door's fields, need not come out byte for byte).
        if (zarn::decode_info(zarn::encode_info(*info).substr(zarn::frame::kHeader)) != info)
          fail("info that does not round-trip");
      }
    }
    if (reader.pending() > zarn::frame::kHeader + zarn::frame::kMaxBody) fail("the reader holds too much");
  }
  seen.failed = reader.failed();
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t step = 1 + data[0] % 16;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  Seen whole = read_frames(bytes, bytes.size() + 1);
  Seen pieces = read_frames(bytes, step);
  if (whole.frames != pieces.frames || whole.failed != pieces.failed) fail("the cut changed the frames");
  return 0;
}
