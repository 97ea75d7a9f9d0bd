/*
 * Derives wall time and elapsed time from two separate system clocks. Each wall-clock reading goes
 * through now(), which redoes the local-time conversion only when the second changes, and the free
 * functions then compute or format from the result. Elapsed time is CLOCK_MONOTONIC plus an offset
 * fixed in the constructor, so later wall-clock changes cannot move it.
 */
#include "platform/process/clock_real.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

namespace zarn {

int64_t local_ms_since_midnight(const std::tm& local, long nanoseconds) {
  // A leap second holds the count at the day's end rather than running it
  // back a second.
  if (local.tm_sec > 59) return 86399999;
  // 12:34:56 with 789000000 ns is 45296 s, so 45296789 ms.
  int64_t ms = ((int64_t{local.tm_hour} * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + nanoseconds / 1000000;
  return std::clamp<int64_t>(ms, 0, 86399999);
}

std::string local_date_text(const std::tm& local) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
  return buf;
}

std::string local_time_text(const std::tm& local) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", local.tm_hour, local.tm_min, std::min(local.tm_sec, 59));
  return buf;
}

int64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

RealClock::RealClock() {
  // localtime_r is not required to read TZ again; take it once here.
  tzset();
  // May be negative: made at 01:00 with the monotonic clock at 5000000, it is 3600000 - 5000000 =
  // -1400000, and steady_ms() starts at 3600000.
  steady_offset_ms_ = ms_since_midnight() - monotonic_ms();
}

std::tm RealClock::now(long* nanoseconds) {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) {
    ts.tv_sec = time(nullptr);
    ts.tv_nsec = 0;
  }
  time_t secs = ts.tv_sec;
  if (secs != cached_secs_) {
    localtime_r(&secs, &cached_local_);
    cached_secs_ = secs;
  }
  // The fraction bypasses the cache, since it changes within the second.
  if (nanoseconds) *nanoseconds = ts.tv_nsec;
  return cached_local_;
}

int64_t RealClock::ms_since_midnight() {
  long ns = 0;
  std::tm local = now(&ns);
  return local_ms_since_midnight(local, ns);
}

int32_t RealClock::ticks() { return std::min(ms_to_ticks(ms_since_midnight()), kTicksPerDay - 1); }

int64_t RealClock::steady_ms() { return monotonic_ms() + steady_offset_ms_; }

std::string RealClock::date_text() { return local_date_text(now(nullptr)); }

std::string RealClock::time_text() { return local_time_text(now(nullptr)); }

}  // namespace zarn
