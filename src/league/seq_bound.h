#pragma once
// The bound of a sequence: the sender's clock in milliseconds, so a sequence
// more than a day ahead of this BBS's clock is a clock or a league.dat gone
// wrong. Such a packet is refused, and a member's kept sequence beyond the
// bound (taken by an older door) is no bar to its next packet.
#include <cstdint>
#include <string>

#include "league/run_context.h"

namespace zarn::league {

/// True when `seq` is more than a day ahead of the run's clock.
bool seq_ahead(const RunContext& ctx, std::uint64_t seq);

/// The refusal's reason for such a sequence.
std::string seq_ahead_reason(std::uint64_t seq);

}  // namespace zarn::league
