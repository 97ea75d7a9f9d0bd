/*
 * Builds this BBS's score packet from the player and champion files, signs it and queues it for
 * the league. run_send leads: it settles pins and any key change, has scores_packet build the
 * rows, fit_rows cut them to size and scores_digest tell whether they differ from those last sent.
 * A packet gets its sequence and signature only if it is to go, and must pass check_own_packet
 * before the state records it. Pins and state are saved before deliver runs, and the bulletins are
 * rewritten last.
 */
#include "league/send.h"

#include <algorithm>
#include <cmath>

#include "codec/money.h"
#include "league/outbox.h"
#include "league/rekey.h"
#include "league/toss.h"
#include "league/trust.h"
#include "platform/files/file_io.h"
#include "platform/run_error.h"
#include "platform/unique_fd.h"
#include "records/champion.h"
#include "records/player_file.h"

namespace zarn::league {
namespace {

constexpr double kAccountLimit = 999'999'999'999'999.0;

// A stored name as the league carries it: cut to 30, control bytes as '?'.
std::string league_name(std::string_view stored) {
  std::string out(stored.substr(0, kNameMax));
  for (char& c : out) {
    // Where char is signed, bytes from 0x80 up would be negative and fall under 0x20; the cast
    // keeps them as they are.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A date no packet may carry (a damaged record's) goes as "-".
std::string league_date(std::string_view date) { return valid_row_date(date) ? std::string(date) : std::string("-"); }

// Gives no row for a name that is empty after cleaning.
std::optional<ScoreRow> league_row(std::string_view name, std::string_view date, std::string_view score) {
  std::string n = league_name(name);
  if (n.empty()) return std::nullopt;
  double value = std::round(score_value(score));
  // Clamped before the cast, since a double outside the range of int64 has no defined conversion.
  // A score of 1234.5 rounds to 1235.
  value = std::clamp(value, -kAccountLimit, kAccountLimit);
  return ScoreRow{static_cast<std::int64_t>(value), league_date(date), std::move(n)};
}

// The month of an MM-DD-YYYY date.
std::optional<MonthIndex> month_of(std::string_view date) {
  // Checked first because substr throws when the text is shorter than its start. The year is then
  // read from position 6 and the month from position 0, giving YYYY-MM.
  if (league_date(date) == "-") return std::nullopt;
  return parse_month(std::string(date.substr(6, 4)) + "-" + std::string(date.substr(0, 2)));
}

}  // namespace

// Leaves the sequence, the sending time and the list sequence to run_send. *packet is written only
// on success.
bool scores_packet(const RunContext& ctx, std::string_view player_file, std::optional<std::string_view> champion_file,
                   Packet* packet, std::string* why) {
  PlayerTable table;
  try {
    // No caller is looked up: a name no row can hold.
    table = parse_player_file(player_file, "\x01", ctx.today);
  } catch (const RunError&) {
    return fail(why, "not a player file");
  }
  Packet p;
  p.kind = PacketKind::kScores;
  p.league = ctx.config.league;
  p.from = *ctx.config.address;
  p.bbs = ctx.config.bbs;
  const PlayerRow& header = table.rows[kHeaderSlot];
  // The month played comes from the header row; today's month stands in when that date is
  // unusable.
  auto month = month_of(header.date);
  if (!month) month = month_of(ctx.today);
  p.month = month.value_or(0);
  p.champion = league_row(header.name, header.date, header.score);
  if (champion_file) {
    try {
      Champion c = parse_champion(*champion_file);
      p.all_time = league_row(c.name, c.date, c.score);
    } catch (const RunError&) {
      // A damaged champion file holds no champion.
    }
  }
  for (int slot = kFirstPlayerSlot; slot <= table.count; ++slot) {
    const PlayerRow& r = table.rows[static_cast<std::size_t>(slot)];
    if (auto row = league_row(r.name, r.date, r.score)) p.rows.push_back(std::move(*row));
  }
  // Highest account first, because fit_rows cuts from the end and so drops the lowest. Ties go by
  // name, so the order does not hang on the players' slots alone.
  std::stable_sort(p.rows.begin(), p.rows.end(), [](const ScoreRow& a, const ScoreRow& b) {
    return a.account != b.account ? a.account > b.account : a.name < b.name;
  });
  *packet = std::move(p);
  return true;
}

// Finds by halving how many leading rows fit, cuts the packet there and returns how many were
// dropped. Say 3 of 5 rows fit: all 5 fail, so good is 0 and bad 6; 3 fits, 4 does not, and the
// search ends with good 3 and 2 rows left out.
std::size_t fit_rows(Packet& packet, const std::string& sent) {
  // Measured with the longest sequence a packet may carry.
  Packet probe = packet;
  probe.seq = 9'999'999'999'999'999'999ULL;
  probe.sent = sent;
  auto fits = [&](std::size_t n) {
    probe.rows.resize(n);
    // The body is measured unsigned, so room for the signature line is added.
    return packet_body(probe).size() + kSignatureLineSize <= kPacketMax;
  };
  std::size_t good = 0;
  std::size_t bad = std::min(packet.rows.size(), kPacketRowsMax) + 1;  // the first count that does not fit
  if (fits(bad - 1)) {
    good = bad - 1;
  } else {
    while (bad - good > 1) {
      const std::size_t mid = good + (bad - good) / 2;
      // fits only shortens the probe usefully: growing it again would add blank rows, so the real
      // ones are copied back before each try.
      probe.rows.assign(packet.rows.begin(), packet.rows.begin() + static_cast<std::ptrdiff_t>(mid));
      (fits(mid) ? good : bad) = mid;
    }
  }
  const std::size_t left_out = packet.rows.size() - good;
  packet.rows.resize(good);
  return left_out;
}

bool check_own_packet(const RunContext& ctx, std::string_view bytes, std::string* why) {
  ParsedPacket parsed;
  if (!parse_packet(bytes, &parsed, why)) return false;
  if (!verify(parsed.body, parsed.signature, public_key_of(ctx.secret)))
    return fail(why, "not signed by this BBS's key");
  // The month may come from the player file's header, so a wrong date there can stop the packet
  // here.
  if (parsed.packet.month > ctx.latest_month) {
    return fail(why, "its month " + format_month(parsed.packet.month) + " is in the future");
  }
  return true;
}

// The sequence, the time and the list sequence can change from send to send with the same scores,
// so they are left out of the digest.
std::string scores_digest(const Packet& packet) {
  Packet unnumbered = packet;
  unnumbered.seq = 0;
  unnumbered.sent.clear();
  unnumbered.list_seq.reset();  // the list held is no change of scores
  return digest_hex(packet_body(unnumbered));
}

bool run_send(RunContext& ctx, LeagueState& state, bool again, std::string* err) {
  const std::string state_path = ctx.workdir + "/" + kStateFileName;
  const bool hub = ctx.config.is_hub();
  clear_leftovers(ctx);
  if (!start_pins(ctx, state, err)) return false;
  if (!settle_key_change(ctx, state, err)) return false;
  if (hub) refresh_member_list(ctx, state);
  const std::string players_path = ctx.workdir + "/" + kPlayerFileName;
  FileFailure failure;
  std::optional<std::string> players = read_whole_file(players_path, &failure);
  // A failure here returns before the state is saved. A key change queued above is then made again
  // by the next run, as its KEY.old is still there.
  if (!players) return fail(err, std::move(failure.reason));
  // The champion file is optional: if it can't be read, the packet simply has no all-time
  // champion.
  std::optional<std::string> champion = read_whole_file(ctx.workdir + "/" + kChampionFileName);
  std::string why;
  Packet packet;
  if (!scores_packet(ctx, *players, champion ? std::optional<std::string_view>(*champion) : std::nullopt, &packet,
                     &why)) {
    return fail(err, players_path + ": " + why);
  }
  // The member list this BBS holds, so that the hub sends its list to a BBS
  // that lacks it.
  if (state.member_list) packet.list_seq = state.member_list->packet.seq;
  const std::size_t rows = packet.rows.size();
  if (const std::size_t left_out = fit_rows(packet, ctx.now_text); left_out > 0) {
    ctx.note("league: " + std::string(kPlayerFileName) + ": " + std::to_string(left_out) + " of " +
             std::to_string(rows) + " rows left out: a packet holds the best rows that fit in " +
             std::to_string(kPacketRowsMax) + " rows and 64 KiB");
  }
  // Taken after the cut, so a change among the rows left out does not count as new scores.
  const std::string digest = scores_digest(packet);
  auto own = state.packets.find(*ctx.config.address);
  // A packet that went astray after the mailer took it is sent again by the
  // next day's send at the latest, and by `send --again` at once.
  const bool sent_today =
      own != state.packets.end() && own->second.packet.sent.substr(0, 10) == ctx.now_text.substr(0, 10);
  if (digest == state.sent_digest && sent_today && !again) {
    ctx.note(
        "league: the scores are those of the packet sent today; nothing new to send (`league send --again` sends it "
        "anyway)");
  } else {
    packet.seq = state.next_seq(ctx.now_ms);
    packet.sent = ctx.now_text;
    std::string bytes = sign_packet(packet, ctx.secret);
    // What every member would refuse is neither kept nor queued.
    if (!check_own_packet(ctx, bytes, &why)) {
      return fail(err, "this BBS's packet would be refused (" + why + "); nothing sent");
    }
    // Recorded only after the check: a packet that failed it must not pass for sent on the next
    // run.
    state.sent_digest = digest;
    // Reads the sequence before the packet is moved into the state below.
    state.forwards.push_back(
        Forward{PacketKind::kScores, packet.from, packet.seq, hub ? std::nullopt : ctx.config.hub, false});
    accept_packet(state, Kept{std::move(bytes), std::move(packet), ctx.now_unix});
  }
  // Runs even when no new packet was made, since a key change or member list from above may still
  // have to be saved and delivered.
  if (!save_pins_if_changed(ctx, err)) return false;
  if (!save_state(state_path, state, err)) return false;
  if (!deliver(ctx, state, state_path, err)) return false;
  return rewrite_bulletins(ctx, state, err);
}

}  // namespace zarn::league
