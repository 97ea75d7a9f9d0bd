#pragma once
// league.dat: what the league commands keep between runs, one text file
// written whole (a temporary beside it, renamed over it):
//
//   ZARNKROW LEAGUE STATE 1
//   last-seq N                  the last sequence this BBS used
//   sent-digest HEX             the scores of the last packet sent ("-": none)
//   list-digest HEX             hub: the members of the list last sent
//   previous ADDR MONTH ACCOUNT DATE NAME    a member's best of its month before
//   forward KIND ORIGIN SEQ TO LINKED        a packet queued in league.out/
//   memberlist RECEIVED LENGTH + the list's bytes as received
//   packet ADDR RECEIVED LENGTH + the packet's bytes as received (the newest
//                                 from each member, this BBS's own included)
//   keychange ADDR RECEIVED LENGTH + a member's newest key change (this BBS's
//                                 own too), as received or made
//   end
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "league/address.h"
#include "league/packet.h"

namespace zarn::league {

inline constexpr char kStateFileName[] = "league.dat";

/// A packet kept as it was received, and what it says. A league of 500
/// members at the largest packets holds a million rows: the state keeps
/// each packet's bytes, its header and a summary of its rows, and reads the
/// rows again from the bytes when it needs them (`kept_rows`), one packet at
/// a time. A Kept made without bytes (the tests' own) holds its rows.
struct Kept {
  Kept() = default;
  Kept(std::string b, Packet p, std::int64_t when) : bytes(std::move(b)), packet(std::move(p)), received(when) {}

  std::string bytes;
  Packet packet;                     ///< rows left out once summarised
  std::int64_t received = 0;         ///< seconds since 1970 when it was accepted
  std::size_t row_count = 0;         ///< the packet's rows
  std::optional<ScoreRow> best_row;  ///< the best of them (not the champions)
};

/// Takes down the row count and the best row, then lets the rows go when
/// the bytes can give them again.
void summarise(Kept& kept);

/// The packet's rows, best first: those held, or read from its bytes.
std::vector<ScoreRow> kept_rows(const Kept& kept);

/// A player's row and where it comes from.
struct LeagueRow {
  ScoreRow row;
  FtnAddress address;
  std::string bbs;
  MonthIndex month = 0;
};

/// A packet queued (or to be queued) in league.out/ for its destinations: one
/// file per destination, named by the packet and the destination. `linked`
/// once every destination's file exists; from then on a destination's file
/// that is gone was sent by the mailer.
struct Forward {
  PacketKind kind = PacketKind::kScores;
  FtnAddress origin;
  std::uint64_t seq = 0;
  std::optional<FtnAddress> to;  ///< empty: every member but the origin and this BBS
  bool linked = false;
  bool fresh = false;  ///< linked by this run (not stored): its files are there
  friend bool operator==(const Forward&, const Forward&) = default;
};

struct LeagueState {
  std::uint64_t last_seq = 0;
  std::string sent_digest;
  std::string list_digest;
  std::map<FtnAddress, LeagueRow> previous;
  std::vector<Forward> forwards;
  std::optional<Kept> member_list;
  std::map<FtnAddress, Kept> packets;
  std::map<FtnAddress, Kept> key_changes;

  /// The next sequence: the time in milliseconds, or one more than the last
  /// when the clock is behind it; remembered as the last. A last one more
  /// than a day ahead of the clock (a clock gone wrong once) is forgotten:
  /// no member takes a sequence beyond that.
  std::uint64_t next_seq(std::uint64_t now_ms);
};

std::string format_state(const LeagueState& state);

/// Reads league.dat's text; false with the reason in `err`. A kept packet
/// that is no packet a member takes is left out, with a line in `dropped`.
bool parse_state(std::string_view text, LeagueState* state, std::string* err,
                 std::vector<std::string>* dropped = nullptr);

/// Reads the file; a missing file is an empty state. False with
/// "league.dat: reason" in `err`.
bool load_state(const std::string& path, LeagueState* state, std::string* err,
                std::vector<std::string>* dropped = nullptr);

/// Writes the file whole; false with "league.dat: reason" in `err`.
bool save_state(const std::string& path, const LeagueState& state, std::string* err);

/// The better of two rows: the higher account, then the name, the BBS, the
/// address (so that the result never depends on the order seen).
bool better_row(const LeagueRow& a, const LeagueRow& b);

/// The best row a packet holds: its rows, and its champions when asked.
std::optional<LeagueRow> best_of(const Kept& kept, bool with_champions);

/// Takes an accepted packet: the member's newest packet and, when the member's month moved on, its best row of the
/// month before.
void accept_packet(LeagueState& state, Kept kept);

}  // namespace zarn::league
