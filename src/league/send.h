#pragma once
// `zarnkrow league send`: this BBS's month (every row of the player file)
// and champions as one signed packet, taken into its own standings and
// queued for the hub (on the hub: for every other member).
#include <optional>
#include <string>

#include "league/run_context.h"
#include "league/state.h"

namespace zarn::league {

/// The packet of the player file's and the champion file's bytes (the
/// champion file may be missing): the month of the player file's header
/// (today's month for a header without a date), rows best first, names cut
/// to 30 characters and control bytes shown as '?'. Not yet numbered, dated
/// or signed. nullopt with the reason when the player file cannot be read.
std::optional<Packet> scores_packet(const RunContext& ctx, std::string_view player_file,
                                    std::optional<std::string_view> champion_file, std::string* why);

/// The digest that tells whether the scores changed since the last send.
std::string scores_digest(const Packet& packet);

/// Runs the send in the working directory; false with the reason in `err`.
bool run_send(RunContext& ctx, LeagueState& state, std::string* err);

}  // namespace zarn::league
