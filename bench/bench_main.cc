// Runs every registered benchmark and then sets the emulator's throughput
// beside libvterm's and beside a plain byte copy, which is the limit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

/// The console table as usual (without colour codes, so it reads the same in
/// a log), and each benchmark's bytes per second kept by name: the median
/// when repetitions were asked for, else the one run.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  RateReporter() : ConsoleReporter(OO_Tabular) {}

  std::map<std::string, double> bytes_per_second;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("bytes_per_second");
      if (it == run.counters.end()) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Iteration) {
        if (!medians_.contains(name)) bytes_per_second[name] = it->second.value;
      } else if (run.aggregate_name == "median") {
        medians_.insert(name);
        bytes_per_second[name] = it->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::set<std::string> medians_;
};

void print_ratio(const RateReporter& rates, const char* ours, const char* other) {
  auto a = rates.bytes_per_second.find(ours);
  auto b = rates.bytes_per_second.find(other);
  if (a == rates.bytes_per_second.end() || b == rates.bytes_per_second.end() || b->second <= 0) {
    return;
  }
  constexpr double kMiB = 1024.0 * 1024.0;
  std::printf("%s / %s = %.2f   (%.1f MiB/s against %.1f MiB/s of source bytes; %.2f against %.2f ns a byte)\n", ours,
              other, a->second / b->second, a->second / kMiB, b->second / kMiB, 1e9 / a->second, 1e9 / b->second);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\n");
  print_ratio(reporter, "BM_emulator", "BM_libvterm");
  print_ratio(reporter, "BM_emulator", "BM_byte_copy");
  print_ratio(reporter, "BM_utf8_translator", "BM_emulator");
  return 0;
}
