// The UTF-8 caller's line stage (a line that wraps a line) driven by
// arbitrary steps: writes of any bytes cut anywhere, bytes arriving on the
// wrapped line in any pieces, reads, and purges between them. What reaches
// the wrapped line is always whole UTF-8; a read never gives a byte the
// stage did not say was waiting, and never more bytes than arrived, twice
// over (a broken sequence gives "?" and the byte read afresh).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "codec/charset.h"
#include "platform/lines/line_utf8.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "line stage invariant broken: %s\n", what);
  std::abort();
}

/// The wrapped line: what the stage sends is kept, what the test puts on it
/// is read back a byte at a time.
class FakeLine : public zarn::NoLine {
 public:
  std::string sent;
  std::deque<uint8_t> incoming;
  int comm_type() const override { return zarn::kCommHandedOver; }
  void comm_send_string(std::string_view b) override { sent.append(b); }
  bool comm_data_waiting() override { return !incoming.empty(); }
  uint8_t comm_read_byte() override {
    if (incoming.empty()) return 0;
    uint8_t b = incoming.front();
    incoming.pop_front();
    return b;
  }
  void comm_purge_input() override { incoming.clear(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto inner = std::make_unique<FakeLine>();
  FakeLine* line = inner.get();
  zarn::Utf8Line stage(std::move(inner));
  size_t arrived = 0, read = 0;
  size_t i = 0;
  while (i < size) {
    const uint8_t op = data[i++];
    const size_t n = std::min<size_t>(op >> 2, size - i);
    const std::string_view piece(reinterpret_cast<const char*>(data + i), n);
    switch (op & 3) {
      case 0:
        stage.comm_send_string(piece);
        i += n;
        break;
      case 1:
        for (char c : piece) line->incoming.push_back(static_cast<uint8_t>(c));
        arrived += n;
        i += n;
        break;
      case 2:
        for (size_t k = 0; k <= n && stage.comm_data_waiting(); ++k) {
          stage.comm_read_byte();
          ++read;
        }
        break;
      default:
        stage.comm_purge_input();
        break;
    }
    if (read > 2 * arrived) fail("more bytes read than arrived");
  }
  while (stage.comm_data_waiting()) {
    stage.comm_read_byte();
    if (++read > 2 * arrived) fail("more bytes read than arrived");
  }
  if (!zarn::valid_utf8(line->sent)) fail("the wrapped line got broken UTF-8");
  return 0;
}
