#include "codec/monitor_frames.h"

#include <gtest/gtest.h>

#include <random>

namespace zarn {
namespace {

std::vector<Frame> read_all(FrameReader& r, std::vector<std::string>& bodies) {
  std::vector<Frame> out;
  while (auto f = r.next()) {
    bodies.emplace_back(f->body);
    out.push_back(*f);
  }
  return out;
}

TEST(MonitorFrames, FramesComeWholeHoweverTheBytesAreCut) {
  std::string stream = encode_frame(frame::kKey, std::string("\0a", 2)) + encode_frame(frame::kShow, "") +
                       encode_frame(frame::kCells, std::string(4003, 'x'));
  for (size_t cut = 0; cut <= stream.size(); cut += (cut < 10 ? 1 : 397)) {
    FrameReader r;
    std::vector<std::string> bodies;
    std::vector<uint8_t> types;
    r.feed(std::string_view(stream).substr(0, cut));
    for (const Frame& f : read_all(r, bodies)) types.push_back(f.type);
    r.feed(std::string_view(stream).substr(cut));
    for (const Frame& f : read_all(r, bodies)) types.push_back(f.type);
    ASSERT_EQ(types, (std::vector<uint8_t>{frame::kKey, frame::kShow, frame::kCells})) << cut;
    EXPECT_EQ(bodies[2].size(), 4003u);
    EXPECT_EQ(r.pending(), 0u);
  }
}

TEST(MonitorFrames, ALengthAboveTheLimitBreaksTheReader) {
  FrameReader r;
  std::string header{static_cast<char>((frame::kMaxBody + 1) >> 8), static_cast<char>((frame::kMaxBody + 1) & 0xFF),
                     'K'};
  r.feed(header);
  EXPECT_FALSE(r.next());
  EXPECT_TRUE(r.failed());
  EXPECT_FALSE(r.feed(encode_frame(frame::kShow, "")));
  EXPECT_FALSE(r.next());
}

TEST(MonitorFrames, InfoRoundTripsAndEveryCutIsRefused) {
  MonitorInfo info{12, "12", "Joe \x8E" "caller", -3, "card table", "utf8 80x24"};
  std::string f = encode_info(info);
  std::string_view body = std::string_view(f).substr(frame::kHeader);
  EXPECT_EQ(decode_info(body), info);
  // An older call's body ends before the terminal: whole, with none.
  MonitorInfo older = info;
  older.terminal.clear();
  const size_t older_size = body.size() - 1 - info.terminal.size();
  EXPECT_EQ(decode_info(body.substr(0, older_size)), older);
  for (size_t n = 0; n < body.size(); ++n) {
    if (n == older_size) continue;
    EXPECT_FALSE(decode_info(body.substr(0, n))) << n;
  }
  EXPECT_FALSE(decode_info(std::string(body) + "x"));
}

TEST(MonitorFrames, KeysAreOneByteOrAScanCode) {
  struct Case {
    std::string body;
    std::optional<ConsoleKey> key;
  };
  const Case cases[] = {
      {std::string("\0a", 2), ConsoleKey{"a", false}},
      {std::string("\1\0\x2e", 3), ConsoleKey{std::string("\0\x2e", 2), true}},
      {std::string("\0\0\x44", 3), ConsoleKey{std::string("\0\x44", 2), false}},
      {std::string("\1a", 2), std::nullopt},        // an Alt key is always extended
      {std::string("\0\0", 2), std::nullopt},       // a lone 0 is no key
      {std::string("\0ab", 3), std::nullopt},       // two plain bytes
      {std::string("\2a", 2), std::nullopt},        // no such flag
      {std::string("\0", 1), std::nullopt},
      {std::string("\0\0\x44x", 4), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_key(c.body), c.key) << testing::PrintToString(c.body);
  ConsoleKey alt_c{std::string("\0\x2e", 2), true};
  EXPECT_EQ(decode_key(encode_key(alt_c).substr(frame::kHeader)), alt_c);
}

// Applies every frame of `bytes` to `screens`; false at the first broken one.
bool apply_all(const std::string& bytes, MonitorScreens& screens, int* shows = nullptr) {
  FrameReader r;
  r.feed(bytes);
  while (auto f = r.next()) {
    bool shown = false;
    if (!apply_screen_frame(*f, screens, shown)) return false;
    if (shown && shows) ++*shows;
  }
  return !r.failed() && r.pending() == 0;
}

TEST(MonitorFrames, UpdatesCarryTheScreensAcross) {
  std::mt19937 rng(7);
  MonitorScreens sent, seen;
  std::string bytes;
  encode_update(nullptr, sent, bytes);
  ASSERT_TRUE(apply_all(bytes, seen));
  for (int round = 0; round < 50; ++round) {
    MonitorScreens next = sent;
    int changes = static_cast<int>(rng() % 40);
    for (int i = 0; i < changes; ++i) {
      Cell& c = next.planes[rng() % kPlanes].cells[rng() % kPlaneCells];
      c = Cell{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
    }
    next.planes[1].cursor_row = 1 + static_cast<int>(rng() % 25);
    next.planes[0].cursor_shown = rng() % 2 == 0;
    bytes.clear();
    encode_update(&sent, next, bytes);
    int shows = 0;
    ASSERT_TRUE(apply_all(bytes, seen, &shows));
    EXPECT_EQ(shows, 1);
    sent = next;
    for (int p = 0; p < kPlanes; ++p) {
      ASSERT_EQ(seen.planes[p].cells, next.planes[p].cells) << round;
      EXPECT_EQ(seen.planes[p].cursor_row, next.planes[p].cursor_row);
      EXPECT_EQ(seen.planes[p].cursor_shown, next.planes[p].cursor_shown);
    }
  }
  // Nothing changed: only the cursors go.
  bytes.clear();
  encode_update(&sent, sent, bytes);
  EXPECT_EQ(bytes.size(), frame::kHeader + 6);
}

TEST(MonitorFrames, BrokenScreenFramesAreRefused) {
  auto cells = [](int plane, int start, std::string cells) {
    std::string b;
    b += static_cast<char>(plane);
    b += static_cast<char>(start >> 8);
    b += static_cast<char>(start & 0xFF);
    return b + cells;
  };
  const std::string bodies[] = {
      cells(2, 0, "a\7"),                          // no third plane
      cells(0, kPlaneCells, "a\7"),                // starts past the end
      cells(1, kPlaneCells - 1, "a\7b\7"),         // runs past the end
      cells(0, 0, "a"),                            // half a cell
      cells(0, 0, ""),                             // no cells
      std::string(2, '\0'),
  };
  MonitorScreens s;
  bool shown = false;
  for (const std::string& b : bodies) {
    EXPECT_FALSE(apply_screen_frame(Frame{frame::kCells, b}, s, shown)) << testing::PrintToString(b);
  }
  EXPECT_TRUE(apply_screen_frame(Frame{frame::kCells, cells(1, kPlaneCells - 1, "a\7")}, s, shown));
  EXPECT_EQ(s.planes[1].cells[kPlaneCells - 1], (Cell{'a', 7}));
  const std::string shows[] = {std::string("\0\1\1\1\1\1", 6), std::string("\32\1\1\1\1\1", 6),
                               std::string("\1\121\1\1\1\1", 6), std::string("\1\1\2\1\1\1", 6),
                               std::string("\1\1\1\1\1", 5)};
  for (const std::string& b : shows) EXPECT_FALSE(apply_screen_frame(Frame{frame::kShow, b}, s, shown));
  EXPECT_FALSE(shown);
  EXPECT_FALSE(apply_screen_frame(Frame{frame::kKey, std::string("\0a", 2)}, s, shown));
}

}  // namespace
}  // namespace zarn
