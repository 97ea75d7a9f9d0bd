/*
 * Hands out the indexes below n from one shared counter to the calling thread and at most seven
 * helpers, and joins the helpers before returning, so the locals they capture outlive them.
 */
#include "league/parallel.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace zarn::league {
namespace {

constexpr unsigned kMostThreads = 8;

}  // namespace

bool for_each_index(std::size_t n, const std::function<bool(std::size_t, std::string*)>& work, std::string* err) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // With 4 cores, 15 pieces use one thread and 16 use four.
  const std::size_t threads = n < kParallelFrom ? 1 : std::min<std::size_t>({cores, kMostThreads, n});
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex first_mutex;
  std::string first;
  auto run = [&] {
    std::string why;
    // A failure stops new pieces; those already begun run to their end.
    for (std::size_t i = next++; i < n && !failed; i = next++) {
      if (work(i, &why)) continue;
      std::lock_guard<std::mutex> hold(first_mutex);
      // Of several failures, the first to get here gives the reason.
      if (!failed.exchange(true)) first = why;
      return;
    }
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(run);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: those running (this one too) do the rest
    }
  }
  run();
  for (std::thread& t : pool) t.join();
  if (failed) return fail(err, first);
  return true;
}

}  // namespace zarn::league
