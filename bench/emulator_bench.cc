// The local terminal emulator's throughput on a fixed 20 MB stream of door
// output, beside libvterm fed the same stream as UTF-8 and beside a plain
// loop that copies each byte into a 4000-byte cell array (the limit); and
// the UTF-8 caller's translator on the same stream, which runs after the
// emulator on every byte a UTF-8 caller is sent. All count source (code page
// 437) bytes per second.
//
// The door_print benchmark (ns per door_print of a 10-byte text) lives in
// its own bench/door_print_bench.cc and registers itself there; the build
// picks up every bench/*_bench.cc.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/charset.h"
#include "term/local_terminal.h"

namespace {

constexpr size_t kStreamBytes = 20u << 20;
/// Output reaches the emulator in pieces, as the door's writes do.
constexpr size_t kChunk = 4096;

/// A small fixed generator, so every run and every machine gets the same stream.
class Random {
 public:
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }

 private:
  uint32_t state_ = 0x2545F491u;
};

class StreamMaker {
 public:
  std::string make() {
    while (out_.size() < kStreamBytes) {
      const int pick = rng_.below(100);
      if (pick < 50) {
        text_line();
      } else if (pick < 62) {
        box();
      } else if (pick < 70) {
        shade_line();
      } else if (pick < 82) {
        colour();
      } else if (pick < 92) {
        position();
      } else if (pick < 97) {
        scroll_burst();
      } else if (pick < 99) {
        out_ += "\x1b[K";
      } else {
        out_ += "\x1b[2J";
      }
    }
    out_.resize(kStreamBytes);
    return out_;
  }

 private:
  void text_line() {
    const int length = rng_.between(20, 78);
    int written = 0;
    while (written < length) {
      const int word = rng_.between(2, 9);
      for (int i = 0; i < word; ++i) {
        // Mostly letters, now and then an accented one from the upper half.
        if (rng_.below(20) == 0) {
          out_.push_back(static_cast<char>(rng_.between(0x80, 0xAF)));
        } else {
          out_.push_back(static_cast<char>('a' + rng_.below(26)));
        }
      }
      out_.push_back(' ');
      written += word + 1;
      if (rng_.below(8) == 0) colour();
    }
    out_ += "\r\n";
  }

  void box() {
    position();
    const int width = rng_.between(10, 60);
    out_.push_back('\xC9');
    out_.append(width, '\xCD');
    out_ += "\xBB\r\n";
    for (int i = rng_.between(1, 4); i > 0; --i) {
      out_.push_back('\xBA');
      out_.append(width, ' ');
      out_ += "\xBA\r\n";
    }
    out_.push_back('\xC8');
    out_.append(width, '\xCD');
    out_ += "\xBC\r\n";
  }

  void shade_line() {
    static constexpr char kShades[] = {'\xB0', '\xB1', '\xB2', '\xDB', '\xDC', '\xDF'};
    for (int n = rng_.between(10, 79); n > 0; --n) out_.push_back(kShades[rng_.below(6)]);
    out_ += "\r\n";
  }

  void colour() {
    switch (rng_.below(3)) {
      case 0:
        out_ += "\x1b[0;1;3" + std::to_string(rng_.below(8)) + "m";
        break;
      case 1:
        out_ += "\x1b[3" + std::to_string(rng_.below(8)) + ";4" + std::to_string(rng_.below(8)) + "m";
        break;
      default:
        out_ += "\x1b[0m";
        break;
    }
  }

  void position() {
    switch (rng_.below(4)) {
      case 0:
        out_ += "\x1b[" + std::to_string(rng_.between(1, 23)) + ";" + std::to_string(rng_.between(1, 80)) + "H";
        break;
      case 1:
        out_ += "\x1b[" + std::to_string(rng_.between(1, 10)) + "C";
        break;
      case 2:
        out_ += "\x1b[s";
        break;
      default:
        out_ += "\x1b[u";
        break;
    }
  }

  /// Text at the bottom row, so every line end scrolls the window.
  void scroll_burst() {
    out_ += "\x1b[23;1H";
    for (int i = rng_.between(5, 30); i > 0; --i) text_line();
  }

  Random rng_;
  std::string out_;
};

const std::string& cp437_stream() {
  static const std::string stream = StreamMaker().make();
  return stream;
}

/// The stream as a UTF-8 caller gets it: the door's own translator.
const std::string& utf8_stream() {
  static const std::string stream = [] {
    zarn::Utf8Encoder encoder;
    std::string out;
    encoder.encode(cp437_stream(), out);
    return out;
  }();
  return stream;
}

void BM_emulator(benchmark::State& state) {
  const std::string_view stream = cp437_stream();
  zarn::LocalTerminal term;
  term.local_terminal_init(23);
  for (auto _ : state) {
    for (size_t at = 0; at < stream.size(); at += kChunk) {
      term.local_display(stream.substr(at, kChunk));
    }
    benchmark::DoNotOptimize(term.screen().cells.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_emulator)->Unit(benchmark::kMillisecond);

void BM_libvterm(benchmark::State& state) {
  const std::string_view stream = utf8_stream();
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  // Chunks of the same source bytes as the emulator gets, give or take a
  // character cut at a chunk's end (libvterm keeps it for the next write).
  const size_t chunk = kChunk * stream.size() / cp437_stream().size();
  for (auto _ : state) {
    for (size_t at = 0; at < stream.size(); at += chunk) {
      const std::string_view piece = stream.substr(at, chunk);
      vterm_input_write(vt, piece.data(), piece.size());
    }
    benchmark::ClobberMemory();
  }
  vterm_free(vt);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cp437_stream().size()));
}
BENCHMARK(BM_libvterm)->Unit(benchmark::kMillisecond);

// The UTF-8 caller's translator on the way to the line, in the pieces the
// door writes; the buffer is reused as the line stage reuses its own.
void BM_utf8_translator(benchmark::State& state) {
  const std::string_view stream = cp437_stream();
  zarn::Utf8Encoder encoder;
  std::string out;
  for (auto _ : state) {
    for (size_t at = 0; at < stream.size(); at += kChunk) {
      out.clear();
      encoder.encode(stream.substr(at, kChunk), out);
      benchmark::DoNotOptimize(out.data());
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_utf8_translator)->Unit(benchmark::kMillisecond);

void BM_byte_copy(benchmark::State& state) {
  const std::string_view stream = cp437_stream();
  std::array<char, 4000> cells{};
  for (auto _ : state) {
    size_t cell = 0;
    for (char b : stream) {
      cells[cell] = b;
      if (++cell == cells.size()) cell = 0;
    }
    benchmark::DoNotOptimize(cells.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_byte_copy)->Unit(benchmark::kMillisecond);

}  // namespace
