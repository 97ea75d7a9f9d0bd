/*
 * Keeps the league's packets in memory and moves the whole state to and from its text form. An
 * accepted packet replaces its sender's earlier one, and summarise drops its rows once the bytes
 * can give them again through kept_rows. Writing goes through state_pieces, whose views serve both
 * format_state and save_state. Reading goes through parse_state_from, which parse_state feeds from
 * a string and load_state from an open file. Writer and parser must agree on every word and byte
 * count, so a change to one needs the same change in the other.
 */
#include "league/state.h"

#include <deque>
#include <functional>
#include <tuple>
#include <type_traits>

#include "codec/text_ops.h"
#include "platform/files/file_io.h"
#include "platform/files/file_reader.h"
#include "platform/process/clock.h"
#include "platform/unique_fd.h"

namespace zarn::league {
namespace {

// The parser compares the whole first line with this, so a changed text makes it refuse the files
// already written.
constexpr char kStateMagic[] = "ZARNKROW LEAGUE STATE 1";

// A minus sign is accepted only where T is signed; on failure `out` keeps its old value.
template <class T>
bool read_int(std::string_view t, T* out) {
  const IntegerRead<T> r = read_integer<T>(t, {.minus = std::is_signed_v<T>});
  if (r.ok) *out = r.value;
  return r.ok;
}

// Splits off the first word of `t` (ended by one blank).
std::string_view word(std::string_view& t) {
  const std::size_t sp = t.find(' ');
  std::string_view w = t.substr(0, sp);
  // Without a blank the whole text is the word and nothing is left; two blanks in a row give an
  // empty word.
  t = sp == std::string_view::npos ? std::string_view() : t.substr(sp + 1);
  return w;
}

// "MONTH ADDR ACCOUNT DATE NAME<TAB>BBS"
std::string row_line(const LeagueRow& r) {
  return std::to_string(r.month) + " " + format_address(r.address) + " " + std::to_string(r.row.account) + " " +
         r.row.date + " " + r.row.name + "\t" + r.bbs;
}

// Reads back what row_line wrote. Each word() call eats one field, so the calls must stay in the
// order of the line.
std::optional<LeagueRow> parse_row_line(std::string_view t) {
  LeagueRow r;
  if (!read_int(word(t), &r.month)) return std::nullopt;
  auto addr = parse_address(word(t));
  if (!addr || !read_int(word(t), &r.row.account)) return std::nullopt;
  r.address = *addr;
  r.row.date = word(t);
  // The name runs to the first tab, not to a blank, so "Player 7" survives whole; the rest of the
  // line is the BBS.
  const std::size_t tab = t.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  r.row.name = t.substr(0, tab);
  r.bbs = t.substr(tab + 1);
  return r;
}

// The parser's forward branch spells out the same three words; a new kind needs its word in both
// places, or it is written here as "key".
std::string kind_word(PacketKind k) {
  return k == PacketKind::kScores ? "scores" : k == PacketKind::kMembers ? "members" : "key";
}

}  // namespace

// The best row a kept packet holds: its rows, and its champions when asked.
std::optional<LeagueRow> best_of(const Kept& k, bool with_champions) {
  const Packet& p = k.packet;
  std::optional<LeagueRow> best;
  auto consider = [&](const ScoreRow& row) {
    LeagueRow r{row, p.from, p.bbs, p.month};
    if (!best || better_row(r, *best)) best = r;
  };
  // After summarise the rows are usually gone and best_row speaks for them; the loop below then
  // finds nothing to add.
  if (k.best_row) consider(*k.best_row);
  for (const ScoreRow& row : p.rows) consider(row);
  if (with_champions) {
    if (p.champion) consider(*p.champion);
    if (p.all_time) consider(*p.all_time);
  }
  return best;
}

namespace {

// Within one packet the BBS and the address are the same for each row, so account and name settle
// the order as better_row would.
ScoreRow better_score(const ScoreRow& a, const ScoreRow& b) {
  if (a.account != b.account) return a.account > b.account ? a : b;
  return a.name <= b.name ? a : b;
}

}  // namespace

void summarise(Kept& k) {
  // A second call finds the rows gone and must leave the count and best row of the first alone;
  // accept_packet may be given a Kept already summarised.
  if (k.packet.rows.empty()) return;
  k.row_count = k.packet.rows.size();
  k.best_row = k.packet.rows.front();
  for (const ScoreRow& r : k.packet.rows) k.best_row = better_score(*k.best_row, r);
  // Without bytes the rows could not be read again, so they stay.
  if (k.bytes.empty()) return;
  k.packet.rows.clear();
  k.packet.rows.shrink_to_fit();
}

// Bytes that do not parse give an empty list and no error.
std::vector<ScoreRow> kept_rows(const Kept& k) {
  if (!k.packet.rows.empty() || k.bytes.empty()) return k.packet.rows;
  ParsedPacket parsed;
  return parse_packet(k.bytes, &parsed, nullptr) ? std::move(parsed.packet.rows) : std::vector<ScoreRow>{};
}

std::uint64_t LeagueState::next_seq(std::uint64_t now_ms) {
  // Forgetting the last sequence lets the next line fall back to the clock; otherwise each new
  // sequence would stay beyond the bound.
  if (last_seq > now_ms + static_cast<std::uint64_t>(kMsPerDay)) last_seq = 0;
  // With a last of 5000, a clock at 4000 or at 5000 gives 5001 and a clock at 7000 gives 7000, so
  // two calls in one millisecond still differ.
  last_seq = now_ms > last_seq ? now_ms : last_seq + 1;
  return last_seq;
}

// A strict order, as std::sort needs: two rows equal in account, name, BBS and address are not
// better than each other.
bool better_row(const LeagueRow& a, const LeagueRow& b) {
  if (a.row.account != b.row.account) return a.row.account > b.row.account;
  return std::tie(a.row.name, a.bbs, a.address) < std::tie(b.row.name, b.bbs, b.address);
}

// No sequence is compared here: the given packet replaces the one held, so the caller must have
// decided that it is to be taken.
void accept_packet(LeagueState& state, Kept kept) {
  summarise(kept);
  const Packet& p = kept.packet;
  auto old = state.packets.find(p.from);
  // Must run before the old packet is overwritten. A packet of the same month leaves `previous`
  // alone, and the champions are left out because they are not that month's own rows.
  if (old != state.packets.end() && old->second.packet.month < p.month) {
    if (auto best = best_of(old->second, false)) state.previous[p.from] = *best;
  }
  // `p` refers into `kept`, but the key is read before the assignment moves the packet away.
  state.packets[p.from] = std::move(kept);
}

namespace {

// league.dat as pieces: the lines made here (kept in `made`, whose strings
// never move) and the kept packets' bytes where the state holds them.
std::vector<std::string_view> state_pieces(const LeagueState& s, std::deque<std::string>& made) {
  std::vector<std::string_view> pieces;
  std::string out = std::string(kStateMagic) + "\n";
  out += "last-seq " + std::to_string(s.last_seq) + "\n";
  // An empty digest is written as "-" and read back as empty.
  out += "sent-digest " + (s.sent_digest.empty() ? std::string("-") : s.sent_digest) + "\n";
  out += "list-digest " + (s.list_digest.empty() ? std::string("-") : s.list_digest) + "\n";
  for (const auto& [addr, row] : s.previous) out += "previous " + row_line(row) + "\n";
  for (const Forward& f : s.forwards) {
    out += "forward " + kind_word(f.kind) + " " + format_address(f.origin) + " " + std::to_string(f.seq) + " " +
           (f.to ? format_address(*f.to) : std::string("*")) + " " + (f.linked ? "linked" : "new") + "\n";
  }
  if (s.member_list) {
    out += "memberlist " + std::to_string(s.member_list->received) + " " + std::to_string(s.member_list->bytes.size()) +
           "\n";
  }
  pieces.push_back(made.emplace_back(std::move(out)));
  if (s.member_list) pieces.push_back(s.member_list->bytes);
  for (const auto& [key, kept_map] : {std::pair{"packet ", &s.packets}, std::pair{"keychange ", &s.key_changes}}) {
    for (const auto& [addr, kept] : *kept_map) {
      // The byte count tells the reader where the packet stops, since its bytes may hold line
      // breaks. No LF is added after them: the next line starts at the very next byte.
      pieces.push_back(made.emplace_back(key + format_address(addr) + " " + std::to_string(kept.received) + " " +
                                         std::to_string(kept.bytes.size()) + "\n"));
      pieces.push_back(kept.bytes);
    }
  }
  pieces.push_back(made.emplace_back("end\n"));
  return pieces;
}

}  // namespace

std::string format_state(const LeagueState& s) {
  // Must outlive the pieces, which are views into these strings and into the state.
  std::deque<std::string> made;
  std::string out;
  for (std::string_view piece : state_pieces(s, made)) out += piece;
  return out;
}

namespace {

// Where league.dat's text comes from: a string, or the file a piece at a time.
struct StateSource {
  std::function<bool(std::string*)> line;                ///< the next line, without its LF
  std::function<bool(std::size_t, std::string*)> block;  ///< the next n bytes
};

bool parse_state_from(StateSource& source, LeagueState* state, std::string* err, std::vector<std::string>* dropped) {
  // Filled apart and moved into `state` only after the end line, so a failed parse leaves the
  // caller's state as it was.
  LeagueState s;
  int number = 0;
  auto next_line = [&](std::string* line) {
    if (!source.line(line)) return false;
    // Counts only lines read here, not line breaks inside a packet's bytes, so the number in an
    // error may be lower than a text editor shows.
    ++number;
    return true;
  };
  auto bad = [&](const std::string& what) { return fail(err, "line " + std::to_string(number) + ": " + what); };
  std::string line;
  if (!next_line(&line) || line != kStateMagic) return bad("not a league state file");
  bool ended = false;
  // Reading stops at the end line; what follows it is not looked at.
  while (!ended && next_line(&line)) {
    std::string_view rest = line;
    const std::string_view key = word(rest);
    if (key == "end") {
      ended = true;
    } else if (key == "last-seq") {
      if (!read_int(rest, &s.last_seq)) return bad("a bad last-seq");
    } else if (key == "sent-digest" || key == "list-digest") {
      (key == "sent-digest" ? s.sent_digest : s.list_digest) = rest == "-" ? std::string() : std::string(rest);
    } else if (key == "alltime" || key == "previous") {
      auto row = parse_row_line(rest);
      if (!row) return bad("a bad " + std::string(key) + " line");
      // An all-time high kept by an older door: computed from the packets now.
      if (key == "previous") s.previous[row->address] = *row;
    } else if (key == "forward") {
      Forward f;
      // The fields are all taken in file order before the check, because each word() call moves
      // `rest` on.
      const std::string_view kind = word(rest);
      auto origin = parse_address(word(rest));
      const bool seq_ok = read_int(word(rest), &f.seq);
      const std::string_view to = word(rest);
      const std::string_view linked = rest;
      if ((kind != "scores" && kind != "members" && kind != "key") || !origin || !seq_ok ||
          (linked != "linked" && linked != "new")) {
        return bad("a bad forward line");
      }
      f.kind = kind == "scores" ? PacketKind::kScores : kind == "members" ? PacketKind::kMembers : PacketKind::kKey;
      f.origin = *origin;
      if (to != "*") {
        f.to = parse_address(to);
        if (!f.to) return bad("a bad forward line");
      }
      f.linked = linked == "linked";
      s.forwards.push_back(f);
    } else if (key == "memberlist" || key == "packet" || key == "keychange") {
      std::optional<FtnAddress> addr;
      if (key != "memberlist") {
        addr = parse_address(word(rest));
        if (!addr) return bad("a bad packet line");
      }
      Kept kept;
      std::size_t length = 0;
      // The order matters: the block is read only once its length is known to be a number, and a
      // block cut short fails the line.
      if (!read_int(word(rest), &kept.received) || !read_int(rest, &length) || !source.block(length, &kept.bytes)) {
        return bad("a bad " + std::string(key) + " line");
      }
      std::string why;
      ParsedPacket parsed;
      if (!parse_packet(kept.bytes, &parsed, &why)) {
        // One that no member takes (an older door kept its own oversized
        // one): dropped, so that the next run goes on without it.
        if (dropped) {
          dropped->push_back("league: " + std::string(kStateFileName) + ": line " + std::to_string(number) + ": " +
                             (addr ? "the packet of " + format_address(*addr) : std::string("the member list")) +
                             " kept there is dropped: " + why);
        }
        // The block's bytes are already consumed, so the source stands at the next line and
        // reading can go on.
        continue;
      }
      kept.packet = std::move(parsed.packet);
      summarise(kept);
      if (key == "memberlist") {
        s.member_list = std::move(kept);
      } else {
        // The map's key comes from the line, so it must match the sender inside the packet;
        // otherwise one member's packet would stand under another's address.
        if (kept.packet.from != *addr) return bad("a kept packet under another address");
        if ((kept.packet.kind == PacketKind::kKey) != (key == "keychange")) return bad("a kept packet of another kind");
        (key == "packet" ? s.packets : s.key_changes)[*addr] = std::move(kept);
      }
    } else {
      return bad("an unknown line");
    }
  }
  // A file cut off between two entries would otherwise look complete.
  if (!ended) return bad("truncated (no end line)");
  *state = std::move(s);
  return true;
}

}  // namespace

bool parse_state(std::string_view text, LeagueState* state, std::string* err, std::vector<std::string>* dropped) {
  std::size_t pos = 0;
  StateSource source{[&](std::string* line) {
                       const std::size_t eol = text.find('\n', pos);
                       // Text after the last LF is no line, so an "end" without its LF counts as
                       // truncated.
                       if (eol == std::string_view::npos) return false;
                       line->assign(text.substr(pos, eol - pos));
                       pos = eol + 1;
                       return true;
                     },
                     [&](std::size_t n, std::string* out) {
                       // Compared by subtraction because `pos` never passes the size, while `pos +
                       // n` could overflow on a huge length.
                       if (n > text.size() - pos) return false;
                       out->assign(text.substr(pos, n));
                       pos += n;
                       return true;
                     }};
  return parse_state_from(source, state, err, dropped);
}

bool load_state(const std::string& path, LeagueState* state, std::string* err, std::vector<std::string>* dropped) {
  // Read a line or a packet at a time: a large league's state is never held twice.
  FileReader reader;
  FileFailure failure;
  if (!reader.open(path, &failure)) {
    if (failure.kind == FileError::kNotFound) {
      *state = LeagueState{};
      return true;
    }
    return fail(err, std::move(failure.reason));
  }
  StateSource source{[&](std::string* line) { return reader.line(line); },
                     [&](std::size_t n, std::string* out) { return reader.block(n, out); }};
  std::string why;
  const bool ok = parse_state_from(source, state, &why, dropped);
  // A read error reaches the parser as a missing line or block, so the reader's own reason is
  // reported ahead of the parser's.
  if (!reader.failure().empty()) return fail(err, reader.failure());
  if (!ok) return fail(err, path + ": " + why);
  return true;
}

bool save_state(const std::string& path, const LeagueState& state, std::string* err) {
  FileFailure failure;
  // Holds the made lines until the write is done; the kept packets' bytes are written from the
  // state without a copy made here.
  std::deque<std::string> made;
  if (!write_file_atomic(path, state_pieces(state, made), &failure)) return fail(err, std::move(failure.reason));
  return true;
}

}  // namespace zarn::league
