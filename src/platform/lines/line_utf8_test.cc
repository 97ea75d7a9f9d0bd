/*
 * Checks the wrapper that lets a door speak code page 437 while the far end speaks UTF-8. The
 * wrapper owns a scripted inner line, which appends what is sent to a Far record and serves input
 * from that record's queue. Each test keeps the Far itself and declares it before the line,
 * because the inner line holds only a reference to it.
 */
#include "platform/lines/line_utf8.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace zarn {
namespace {

using namespace std::string_literals;

/// The far end of a line, as the wrapped line sees it.
struct Far {
  std::string sent;
  std::deque<uint8_t> arriving;
  bool carrier_lost = false;
  std::string calls;  // the pass-through operations, in order
};

class ScriptLine : public Line {
 public:
  explicit ScriptLine(Far& far) : far_(far) {}
  int comm_type() const override { return kCommHandedOver; }
  void comm_send_string(std::string_view b) override { far_.sent.append(b); }
  bool comm_data_waiting() override { return !far_.arriving.empty(); }
  // Taking the front of an empty deque is undefined, so comm_data_waiting() must have said true
  // first.
  uint8_t comm_read_byte() override {
    uint8_t b = far_.arriving.front();
    far_.arriving.pop_front();
    return b;
  }
  bool comm_carrier_lost() override { return far_.carrier_lost; }
  void comm_set_dtr(bool raise) override { far_.calls += raise ? "dtr+ " : "dtr- "; }
  void comm_purge_input() override {
    far_.calls += "purge ";
    far_.arriving.clear();
  }
  void flush() override { far_.calls += "flush "; }
  void comm_close() override { far_.calls += "close "; }
  // Just a number to recognise when the wrapper passes it on; nothing here polls it.
  int wait_fd() const override { return 42; }

 private:
  Far& far_;
};

void arrive(Far& far, std::string_view bytes) {
  for (char c : bytes) far.arriving.push_back(static_cast<uint8_t>(c));
}

/// Every byte the line lets the door read now.
std::string read_all(Line& line) {
  std::string out;
  while (line.comm_data_waiting()) out += static_cast<char>(line.comm_read_byte());
  return out;
}

// The clear sequence is cut between "2" and "J" and must come out whole, while 0xB2 and 0x03
// become U+2593 and U+2665.
TEST(Utf8Line, SendsUtf8AndKeepsASplitSequence) {
  Far far;
  Utf8Line line(std::make_unique<ScriptLine>(far));
  line.comm_send_string("\x1b[0m\x1b[2");
  line.comm_send_string("J\xb2\x03");
  // The stage parses nothing: the homing after a clear comes from the
  // caller's screen, which the door feeds first.
  EXPECT_EQ(far.sent, "\x1b[0m\x1b[2J\u2593\u2665");
  EXPECT_TRUE(line.clear_leaves_cursor());
}

TEST(Utf8Line, ReadsCodePage437WhateverWayTheBytesArrive) {
  // The literal is broken after \xc3 because a hex escape would swallow the A. That lone lead byte
  // must read as "?" without costing the A behind it.
  const std::string typed =
      "J\u00f6rg \u2593\xc3"
      "A\x1b[D\r";
  const std::string want = "J\x94rg \xb2?A\x1b[D\r";
  // Both ends count too, with nothing before or after the cut. At 2 the cut falls inside the two
  // bytes of U+00F6: the first read gives "J", the second starts with 0x94.
  for (size_t at = 0; at <= typed.size(); ++at) {
    Far far;
    Utf8Line line(std::make_unique<ScriptLine>(far));
    arrive(far, typed.substr(0, at));
    std::string got = read_all(line);
    arrive(far, typed.substr(at));
    got += read_all(line);
    EXPECT_EQ(got, want) << "split at " << at;
  }
}

TEST(Utf8Line, HalfACharacterIsNotAKeyYet) {
  Far far;
  Utf8Line line(std::make_unique<ScriptLine>(far));
  arrive(far, "\xe2\x96");
  EXPECT_FALSE(line.comm_data_waiting());
  EXPECT_TRUE(far.arriving.empty()) << "the line's bytes are taken, not left to wake the wait";
  arrive(far, "\x93");
  ASSERT_TRUE(line.comm_data_waiting());
  EXPECT_EQ(line.comm_read_byte(), 0xB2);
  EXPECT_FALSE(line.comm_data_waiting());
}

TEST(Utf8Line, PurgeForgetsWhatWasNotRead) {
  Far far;
  Utf8Line line(std::make_unique<ScriptLine>(far));
  arrive(far, "ab\xc3");
  ASSERT_TRUE(line.comm_data_waiting());  // "a" ready, "b" and a half left
  line.comm_purge_input();
  // Had the purge kept the 0xC3, 0xA9 would complete U+00E9; alone it is a stray byte and reads as
  // "?".
  arrive(far, "\xa9z");
  EXPECT_EQ(read_all(line), "?z");
}

TEST(Utf8Line, EverythingElseIsTheWrappedLines) {
  Far far;
  Utf8Line line(std::make_unique<ScriptLine>(far));
  EXPECT_EQ(line.comm_type(), kCommHandedOver);
  EXPECT_EQ(line.wait_fd(), 42);
  EXPECT_FALSE(line.comm_carrier_lost());
  // Changed after the first answer, so a wrapper that remembered that answer would fail.
  far.carrier_lost = true;
  EXPECT_TRUE(line.comm_carrier_lost());
  line.comm_set_dtr(false);
  line.comm_set_dtr(true);
  line.flush();
  line.comm_close();
  EXPECT_EQ(far.calls, "dtr- dtr+ flush close ");
}

TEST(Utf8Line, OpenerWrapsOnlyForUtf8AndOnlyARealLine) {
  Far far;
  int opened = 0;
  LineOpener plain = [&](int port, int) -> std::unique_ptr<Line> {
    ++opened;
    if (port == 0) return std::make_unique<NoLine>();
    return std::make_unique<ScriptLine>(far);
  };
  charset_line_opener(plain, Charset::kCp437)(1, 2)->comm_send_string("\xb2\x1b[2J");
  EXPECT_EQ(far.sent, "\xb2\x1b[2J") << "code page 437 goes out byte for byte";
  far.sent.clear();
  LineOpener utf8 = charset_line_opener(plain, Charset::kUtf8);
  utf8(1, 2)->comm_send_string("\xb2");
  EXPECT_EQ(far.sent, "\u2593");
  EXPECT_EQ(utf8(0, 2)->comm_type(), kCommNone);
  // Two UTF-8 opens and the code page 437 one; the opener below has its own lambda and is not
  // counted.
  EXPECT_EQ(opened, 3);
  LineOpener none = charset_line_opener([](int, int) { return std::unique_ptr<Line>(); }, Charset::kUtf8);
  EXPECT_EQ(none(1, 2), nullptr);
}

}  // namespace
}  // namespace zarn
