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
/// or signed. False with the reason in `why` when the player file cannot be read.
bool scores_packet(const RunContext& ctx, std::string_view player_file, std::optional<std::string_view> champion_file,
                   Packet* packet, std::string* why);

/// The digest that tells whether the scores changed since the last send.
std::string scores_digest(const Packet& packet);

/// Leaves out the rows (the worst first) that the packet's limits have no room
/// for: kPacketRowsMax rows, kPacketMax bytes signed and dated `sent`-long;
/// returns how many.
std::size_t fit_rows(Packet& packet, const std::string& sent);

/// Whether a member would take this BBS's own signed packet: false with the
/// reason in `why` (the form, the signature, a month ahead of the clock).
bool check_own_packet(const RunContext& ctx, std::string_view bytes, std::string* why);

/// Runs the send in the working directory: a packet goes out when its
/// scores differ from the last one sent, when that one is not of today, or
/// with `again`; false with the reason in `err`.
bool run_send(RunContext& ctx, LeagueState& state, bool again, std::string* err);

}  // namespace zarn::league
