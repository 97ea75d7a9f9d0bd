#include "codec/monitor_frames.h"

#include <algorithm>

namespace zarn {
namespace {

// Unchanged cells shorter than this between two changed runs are sent along:
// a run header costs three bytes, a cell two.
constexpr int kJoinGap = 2;
constexpr size_t kCellsHeader = 3;  // plane, start (2 bytes)
constexpr size_t kShowBody = kPlanes * 3;

void put16(std::string& s, uint32_t v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}

void put32(std::string& s, uint32_t v) {
  put16(s, v >> 16);
  put16(s, v & 0xFFFF);
}

uint32_t get16(std::string_view s, size_t at) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 8) | static_cast<uint8_t>(s[at + 1]);
}

uint32_t get32(std::string_view s, size_t at) { return (get16(s, at) << 16) | get16(s, at + 2); }

void put_text(std::string& s, std::string_view text) {
  text = text.substr(0, 255);
  s += static_cast<char>(text.size());
  s += text;
}

// Reads a length-prefixed text at `at`; false when the body is too short.
bool get_text(std::string_view body, size_t& at, std::string& out) {
  if (at >= body.size()) return false;
  size_t n = static_cast<uint8_t>(body[at]);
  if (body.size() - at - 1 < n) return false;
  out.assign(body.substr(at + 1, n));
  at += 1 + n;
  return true;
}

void put_cells(std::string& out, int plane, const Screen& s, int first, int count) {
  std::string body;
  body.reserve(kCellsHeader + 2 * static_cast<size_t>(count));
  body += static_cast<char>(plane);
  put16(body, static_cast<uint32_t>(first));
  for (int i = first; i < first + count; ++i) {
    body += static_cast<char>(s.cells[i].ch);
    body += static_cast<char>(s.cells[i].attr);
  }
  out += encode_frame(frame::kCells, body);
}

}  // namespace

bool FrameReader::feed(std::string_view bytes) {
  if (failed_) return false;
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > frame::kMaxBody) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
  return true;
}

std::optional<Frame> FrameReader::next() {
  if (failed_) return std::nullopt;
  size_t have = buffer_.size() - start_;
  if (have < frame::kHeader) return std::nullopt;
  std::string_view rest(buffer_.data() + start_, have);
  size_t length = get16(rest, 0);
  if (length > frame::kMaxBody) {
    failed_ = true;
    buffer_.clear();
    start_ = 0;
    return std::nullopt;
  }
  if (have - frame::kHeader < length) return std::nullopt;
  Frame f{static_cast<uint8_t>(rest[2]), rest.substr(frame::kHeader, length)};
  start_ += frame::kHeader + length;
  return f;
}

std::string encode_frame(uint8_t type, std::string_view body) {
  body = body.substr(0, frame::kMaxBody);
  std::string s;
  s.reserve(frame::kHeader + body.size());
  put16(s, static_cast<uint32_t>(body.size()));
  s += static_cast<char>(type);
  s += body;
  return s;
}

std::string encode_info(const MonitorInfo& info) {
  std::string body;
  put32(body, static_cast<uint32_t>(info.node));
  put32(body, static_cast<uint32_t>(info.minutes_left));
  put_text(body, info.name);
  put_text(body, info.caller);
  put_text(body, info.activity);
  put_text(body, info.terminal);
  return encode_frame(frame::kInfo, body);
}

std::optional<MonitorInfo> decode_info(std::string_view body) {
  if (body.size() < 8) return std::nullopt;
  MonitorInfo info;
  info.node = static_cast<int>(get32(body, 0));
  info.minutes_left = static_cast<int>(static_cast<int32_t>(get32(body, 4)));
  size_t at = 8;
  if (!get_text(body, at, info.name) || !get_text(body, at, info.caller) || !get_text(body, at, info.activity)) {
    return std::nullopt;
  }
  // The terminal came later: a body that ends before it is whole.
  if (at < body.size() && !get_text(body, at, info.terminal)) return std::nullopt;
  if (at != body.size()) return std::nullopt;
  return info;
}

std::string encode_key(const ConsoleKey& key) {
  std::string body(1, key.alt ? '\1' : '\0');
  body += key.text.substr(0, 2);
  return encode_frame(frame::kKey, body);
}

std::optional<ConsoleKey> decode_key(std::string_view body) {
  if (body.size() < 2 || body.size() > 3) return std::nullopt;
  uint8_t alt = static_cast<uint8_t>(body[0]);
  if (alt > 1) return std::nullopt;
  ConsoleKey key{std::string(body.substr(1)), alt == 1};
  // Extended keys (Alt keys always) are 0 and a scan code; a plain key is
  // one byte other than 0.
  bool extended = key.text.size() == 2;
  if (extended != (key.text[0] == '\0')) return std::nullopt;
  if (key.alt && !extended) return std::nullopt;
  return key;
}

void encode_update(const MonitorScreens* from, const MonitorScreens& to, std::string& out) {
  for (int p = 0; p < kPlanes; ++p) {
    const Screen& now = to.planes[p];
    if (from == nullptr) {
      put_cells(out, p, now, 0, kPlaneCells);
      continue;
    }
    const Screen& was = from->planes[p];
    if (was.cells == now.cells) continue;
    int i = 0;
    while (i < kPlaneCells) {
      if (was.cells[i] == now.cells[i]) {
        ++i;
        continue;
      }
      int first = i, last = i;  // last changed cell of the run
      for (int j = i + 1; j < kPlaneCells && j - last <= kJoinGap + 1; ++j) {
        if (was.cells[j] != now.cells[j]) last = j;
      }
      put_cells(out, p, now, first, last - first + 1);
      i = last + 1;
    }
  }
  std::string body;
  for (int p = 0; p < kPlanes; ++p) {
    const Screen& s = to.planes[p];
    body += static_cast<char>(std::clamp(s.cursor_row, 1, kScreenRows));
    body += static_cast<char>(std::clamp(s.cursor_col, 1, kScreenCols));
    body += static_cast<char>(s.cursor_shown ? 1 : 0);
  }
  out += encode_frame(frame::kShow, body);
}

bool apply_screen_frame(const Frame& f, MonitorScreens& screens, bool& shown) {
  if (f.type == frame::kShow) {
    if (f.body.size() != kShowBody) return false;
    for (int p = 0; p < kPlanes; ++p) {
      int row = static_cast<uint8_t>(f.body[p * 3]);
      int col = static_cast<uint8_t>(f.body[p * 3 + 1]);
      int on = static_cast<uint8_t>(f.body[p * 3 + 2]);
      if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols || on > 1) return false;
      screens.planes[p].cursor_row = row;
      screens.planes[p].cursor_col = col;
      screens.planes[p].cursor_shown = on == 1;
    }
    shown = true;
    return true;
  }
  if (f.type != frame::kCells) return false;
  if (f.body.size() < kCellsHeader || (f.body.size() - kCellsHeader) % 2 != 0) return false;
  int plane = static_cast<uint8_t>(f.body[0]);
  size_t first = get16(f.body, 1);
  size_t count = (f.body.size() - kCellsHeader) / 2;
  if (plane >= kPlanes || count == 0 || first >= kPlaneCells || count > kPlaneCells - first) return false;
  Screen& s = screens.planes[plane];
  for (size_t i = 0; i < count; ++i) {
    s.cells[first + i] = Cell{static_cast<uint8_t>(f.body[kCellsHeader + 2 * i]),
                              static_cast<uint8_t>(f.body[kCellsHeader + 2 * i + 1])};
  }
  return true;
}

}  // namespace zarn
