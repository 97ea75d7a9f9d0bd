#pragma once
// What every league command works with: the configuration, the time, the
// working directory, and the lines it leaves for standard error.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "league/config.h"
#include "league/keys.h"
#include "league/packet.h"
#include "league/pins.h"

namespace zarn::league {

inline constexpr char kOutDirName[] = "league.out";
inline constexpr char kBadDirName[] = "league.bad";

struct RunContext {
  LeagueConfig config;
  SecretKey secret{};
  std::string workdir;                        ///< absolute, no slash at the end: the flow files' lines start with it
  std::int64_t now_unix = 0;                  ///< seconds
  std::uint64_t now_ms = 0;                   ///< what a new packet's sequence starts from
  std::string now_text;                       ///< YYYY-MM-DD HH:MM:SS, local time
  std::string today;                          ///< MM-DD-YYYY, local time
  MonthIndex latest_month = 0;                ///< the month a day from now: no packet may be newer
  std::chrono::milliseconds busy_wait{5000};  ///< how long a mailer's busy flag is waited for
  std::vector<std::string> notes;             ///< lines for standard error
  Pins pins;                                  ///< the keys pinned, as this run leaves them
  Pins pins_on_disk;                          ///< as league.pins holds them

  void note(std::string line) { notes.push_back(std::move(line)); }
};

/// The context's times from a moment of the real clock (local time).
void set_times(RunContext& ctx, std::chrono::system_clock::time_point now);

}  // namespace zarn::league
