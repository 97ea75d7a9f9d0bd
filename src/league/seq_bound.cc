/*
 * Tests a sequence against the run's clock plus one day; one exactly on that bound still passes.
 */
#include "league/seq_bound.h"

#include "platform/process/clock.h"

namespace zarn::league {

bool seq_ahead(const RunContext& ctx, std::uint64_t seq) {
  return seq > ctx.now_ms + static_cast<std::uint64_t>(kMsPerDay);
}

std::string seq_ahead_reason(std::uint64_t seq) {
  return "its sequence " + std::to_string(seq) + " is more than a day ahead of this BBS's clock";
}

}  // namespace zarn::league
