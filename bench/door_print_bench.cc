// The cost of one door_print of a 10-byte text with its session check: the
// line send, the emulator and the status-area clock field.
#include <benchmark/benchmark.h>

#include "door/door.h"

namespace {

using namespace zarn;

// A clock that reads without a system call, so the figure is the door's own.
class StillClock : public Clock {
 public:
  int32_t t = 800000;
  int32_t ticks() override { return t; }
  int64_t ms_since_midnight() override { return static_cast<int64_t>(t * kMsPerTick); }
  std::string date_text() override { return "12-22-2026"; }
  std::string time_text() override { return "12:00:00"; }
  int64_t steady_ms() override { return ms_since_midnight(); }
};

class SinkLine : public NoLine {
 public:
  size_t bytes = 0;
  int comm_type() const override { return kCommHandedOver; }
  void comm_send_string(std::string_view b) override { bytes += b.size(); }
};

class NoWait : public Waiter {
 public:
  void wait(int, int, int) override {}
};

void BM_DoorPrint10Bytes(benchmark::State& state) {
  StillClock clock;
  NullConsole console;
  NoWait waiter;
  SinkLine* sink = nullptr;
  Platform platform{clock,
                    console,
                    waiter,
                    [&](int, int) -> std::unique_ptr<Line> {
                      auto l = std::make_unique<SinkLine>();
                      sink = l.get();
                      return l;
                    },
                    {}};
  Door door(platform);
  door.session().drop_file_type = kDropDoorSys;
  door.session().caller_name = "Bench Caller";
  door.session().baud_text = "38400 BAUD";
  door.session().port_text = "1";
  door.session().graphics_text = "1";
  door.session().time_left_text = "60";
  door.door_start();
  for (auto _ : state) {
    door.out().door_print("0123456789");
    ++clock.t;  // time moves on, so the clock field is worked out afresh
    if (clock.t > 800000 + 30000) clock.t = 800000;
  }
  benchmark::DoNotOptimize(sink->bytes);
  state.SetBytesProcessed(state.iterations() * 10);
}
BENCHMARK(BM_DoorPrint10Bytes);

}  // namespace
