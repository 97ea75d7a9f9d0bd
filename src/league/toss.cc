#include "league/toss.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "league/catch_up.h"
#include "league/league_bulletins.h"
#include "league/members.h"
#include "league/outbox.h"
#include "league/rekey.h"
#include "league/seq_bound.h"
#include "league/standings.h"
#include "league/trust.h"
#include "platform/files/file_io.h"
#include "platform/unique_fd.h"

namespace zarn::league {
namespace {

// A file of the inbound: what the first look saw (the packet's kind, sender
// and sequence, which decide the order), and what became of it. Its bytes
// are read again when its turn comes, one packet at a time, so that a toss
// holds one inbound packet in memory, never the whole inbound.
struct Inbound {
  std::string name;  ///< the file's name in the inbound
  std::string why;   ///< why it cannot be read, when it is no packet
  PacketKind kind = PacketKind::kScores;
  FtnAddress from;
  std::uint64_t seq = 0;
  enum { kOpen, kTaken, kDealt, kRefused, kLeft } fate = kOpen;
};

bool ends_with(const std::string& s, std::string_view suffix) {
  return s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The bytes of one inbound file; empty with the reason in `why` for a file
// that cannot be a packet; nullopt when it went meanwhile. False on a
// failure to read it.
bool read_packet_file(const std::string& path, std::optional<std::string>* bytes, std::string* why, std::string* err) {
  bytes->reset();
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return true;  // gone meanwhile
  if (!S_ISREG(st.st_mode)) {
    *why = "not a plain file";
    bytes->emplace();
  } else if (static_cast<std::size_t>(st.st_size) > kPacketMax) {
    *why = "larger than 64 KiB";
    bytes->emplace();
  } else {
    FileFailure failure;
    *bytes = read_whole_file(path, &failure);
    if (!*bytes) return fail(err, std::move(failure.reason));
  }
  return true;
}

// The inbound's league packets, by name, each read and looked at once;
// false when the inbound cannot be read.
bool read_inbound(const std::string& dir, std::vector<Inbound>* out, std::string* err) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return fail(err, os_error(dir));
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (ends_with(name, kPacketSuffix) || name == kPacketSuffix) names.push_back(std::move(name));
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (std::string& name : names) {
    Inbound in;
    in.name = std::move(name);
    if (in.name[0] == '.') {
      // No packet's name: the door never makes one, and a mailer's or a
      // shell's tools hide them.
      in.why = "a name that starts with a dot is no packet's";
      out->push_back(std::move(in));
      continue;
    }
    std::optional<std::string> bytes;
    if (!read_packet_file(dir + "/" + in.name, &bytes, &in.why, err)) return false;
    if (!bytes) continue;  // gone meanwhile
    if (in.why.empty()) {
      ParsedPacket parsed;
      if (parse_packet(*bytes, &parsed, &in.why)) {
        in.kind = parsed.packet.kind;
        in.from = parsed.packet.from;
        in.seq = parsed.packet.seq;
      }
    }
    out->push_back(std::move(in));
  }
  return true;
}

// The refused file goes to league.bad/ under a name not taken there yet.
bool move_to_bad(const RunContext& ctx, const std::string& inbound, const std::string& name, std::string* err) {
  const std::string bad = ctx.workdir + "/" + kBadDirName;
  if (::mkdir(bad.c_str(), 0755) != 0 && errno != EEXIST) return fail(err, os_error(bad));
  const std::string from = inbound + "/" + name;
  std::string to = bad + "/" + name;
  for (int n = 1; ::access(to.c_str(), F_OK) == 0; ++n) to = bad + "/" + name + "." + std::to_string(n);
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return fail(err, os_error(from));
  // Another file system: copied whole, then the inbound's file goes.
  FileFailure failure;
  std::optional<std::string> bytes = read_whole_file(from, &failure);
  if (!bytes) return fail(err, std::move(failure.reason));
  if (!write_file_atomic(to, *bytes, &failure)) return fail(err, std::move(failure.reason));
  if (::unlink(from.c_str()) != 0 && errno != ENOENT) return fail(err, os_error(from));
  return true;
}

}  // namespace

Verdict check_scores(const RunContext& ctx, const std::vector<Member>& members, const ParsedPacket& parsed,
                     std::string_view bytes, const Kept* kept, std::string* why) {
  const Packet& p = parsed.packet;
  auto refuse = [&](std::string text) {
    *why = std::move(text);
    return Verdict::kRefuse;
  };
  if (p.league != ctx.config.league) return refuse("of another league (" + p.league + ")");
  const Member* m = find_member(members, p.from);
  if (!m) return refuse("not a member of the league");
  if (!verify(parsed.body, parsed.signature, m->key)) return refuse("not signed by the member's key");
  if (kept && kept->bytes == bytes) return Verdict::kDealtWith;
  if (p.from == *ctx.config.address) return refuse("this BBS's own scores come from its own send");
  if (seq_ahead(ctx, p.seq)) return refuse(seq_ahead_reason(p.seq));
  // A kept sequence beyond the bound (an older door took it) bars nothing.
  if (kept && !seq_ahead(ctx, kept->packet.seq) && p.seq <= kept->packet.seq) {
    return refuse("not newer than the last packet taken from the member");
  }
  if (p.month > ctx.latest_month) return refuse("its month " + format_month(p.month) + " is in the future");
  return Verdict::kTake;
}

Verdict check_member_list(const RunContext& ctx, const ParsedPacket& parsed, std::string_view bytes, const Kept* kept,
                          std::string* why) {
  const Packet& p = parsed.packet;
  auto refuse = [&](std::string text) {
    *why = std::move(text);
    return Verdict::kRefuse;
  };
  if (ctx.config.is_hub()) return refuse("a member list, and this BBS is the hub");
  if (p.league != ctx.config.league) return refuse("of another league (" + p.league + ")");
  if (p.from != *ctx.config.hub) return refuse("a member list not from the hub");
  // The hub's key: `hub-key`, or the key its signed change moved the pin to.
  auto pin = ctx.pins.pinned.find(p.from);
  const PublicKey& hub_key = pin != ctx.pins.pinned.end() ? pin->second.key : *ctx.config.hub_key;
  if (!verify(parsed.body, parsed.signature, hub_key)) return refuse("not signed by the hub's key");
  if (kept && kept->bytes == bytes) return Verdict::kDealtWith;
  if (seq_ahead(ctx, p.seq)) return refuse(seq_ahead_reason(p.seq));
  if (kept && !seq_ahead(ctx, kept->packet.seq) && p.seq <= kept->packet.seq) {
    return refuse("not newer than the member list kept");
  }
  return Verdict::kTake;
}

bool rewrite_bulletins(RunContext& ctx, const LeagueState& state, std::string* err) {
  return write_league_bulletins(ctx.workdir, ctx.config.league, make_standings(state, current_members(ctx, state)),
                                &ctx.notes, err);
}

bool run_toss(RunContext& ctx, LeagueState& state, std::string* err) {
  const std::string state_path = ctx.workdir + "/" + kStateFileName;
  const bool hub = ctx.config.is_hub();
  clear_leftovers(ctx);
  if (!start_pins(ctx, state, err)) return false;
  if (!settle_key_change(ctx, state, err)) return false;
  if (hub) refresh_member_list(ctx, state);
  // Forwards owed by a run that was stopped go first, in their order.
  std::vector<Inbound> inbound;
  if (!read_inbound(ctx.config.inbound, &inbound, err)) return false;
  auto tell = [&](const Inbound& in, const std::string& what) {
    std::string line = "league: " + ctx.config.inbound + "/" + in.name;
    if (in.why.empty()) line += " from " + format_address(in.from);
    ctx.note(line + ": " + what);
  };
  auto refused = [&](Inbound& in, const std::string& why) {
    in.fate = Inbound::kRefused;
    tell(in, "refused: " + why);
  };
  auto dealt_with = [&](Inbound& in) {
    in.fate = Inbound::kDealt;
    tell(in, "removed: an exact copy of a packet already taken");
  };
  for (Inbound& in : inbound) {
    if (!in.why.empty()) refused(in, in.why);
  }
  // Key changes first (a list or scores of the same toss may need the new
  // key), then a node's member lists, then the scores; each oldest first.
  std::vector<Inbound*> keys;
  std::vector<Inbound*> lists;
  std::vector<Inbound*> scores;
  for (Inbound& in : inbound) {
    if (in.fate != Inbound::kOpen) continue;
    (in.kind == PacketKind::kKey ? keys : in.kind == PacketKind::kMembers ? lists : scores).push_back(&in);
  }
  auto by_sender = [](const Inbound* a, const Inbound* b) {
    return std::tie(a->from, a->seq, a->name) < std::tie(b->from, b->seq, b->name);
  };
  std::sort(keys.begin(), keys.end(), by_sender);
  std::sort(lists.begin(), lists.end(), by_sender);
  std::sort(scores.begin(), scores.end(), by_sender);
  // Each packet read again in its turn: a file that changed since the first
  // look is judged as it is now; one that went is left to whoever took it.
  auto reread = [&](Inbound& in, std::string* bytes, std::optional<ParsedPacket>* parsed) {
    std::optional<std::string> now;
    if (!read_packet_file(ctx.config.inbound + "/" + in.name, &now, &in.why, err)) return false;
    if (!now) {
      in.fate = Inbound::kLeft;
      return true;
    }
    *bytes = std::move(*now);
    if (ParsedPacket now_parsed; in.why.empty() && parse_packet(*bytes, &now_parsed, &in.why)) {
      *parsed = std::move(now_parsed);
    }
    if (!*parsed || (*parsed)->packet.kind != in.kind) {
      if (in.why.empty()) in.why = "changed while the toss ran";
      refused(in, in.why);
    }
    return true;
  };
  // A key change's or scores' turn: a node with no member list yet leaves
  // them in the inbound for a later toss.
  auto checked_turn = [&](Inbound& in, std::string* bytes, std::optional<ParsedPacket>* parsed) {
    if (!hub && !state.member_list) {
      in.fate = Inbound::kLeft;
      tell(in, "left in the inbound: no member list from the hub yet to check it against");
      return true;
    }
    return reread(in, bytes, parsed);
  };
  bool keys_changed = false;
  for (Inbound* in : keys) {
    std::string bytes;
    std::optional<ParsedPacket> parsed;
    if (!checked_turn(*in, &bytes, &parsed)) return false;
    if (in->fate != Inbound::kOpen) continue;
    std::string why;
    auto it = state.key_changes.find(parsed->packet.from);
    const Kept* kept = it == state.key_changes.end() ? nullptr : &it->second;
    switch (check_key_change(ctx, checked_members(ctx, state), *parsed, bytes, kept, &why)) {
      case Verdict::kRefuse:
        refused(*in, why);
        break;
      case Verdict::kDealtWith:
        dealt_with(*in);
        break;
      case Verdict::kTake:
        in->fate = Inbound::kTaken;
        take_key_change(ctx, state, Kept{std::move(bytes), std::move(parsed->packet), ctx.now_unix});
        keys_changed = true;
        break;
    }
  }
  // The hub's list names the new keys.
  if (hub && keys_changed) refresh_member_list(ctx, state);
  for (Inbound* in : lists) {
    std::string bytes;
    std::optional<ParsedPacket> parsed;
    if (!reread(*in, &bytes, &parsed)) return false;
    if (in->fate != Inbound::kOpen) continue;
    std::string why;
    const Kept* kept = state.member_list ? &*state.member_list : nullptr;
    Verdict verdict = check_member_list(ctx, *parsed, bytes, kept, &why);
    if (verdict == Verdict::kTake) {
      // A list that gives a pinned member another key is refused whole.
      if (!offer_list(ctx.pins, parsed->packet.members, &ctx.notes, &why)) verdict = Verdict::kRefuse;
    }
    switch (verdict) {
      case Verdict::kRefuse:
        refused(*in, why);
        break;
      case Verdict::kDealtWith:
        dealt_with(*in);
        break;
      case Verdict::kTake: {
        in->fate = Inbound::kTaken;
        state.member_list = Kept{std::move(bytes), std::move(parsed->packet), ctx.now_unix};
        // Packets of BBSes no longer members leave the standings.
        const std::vector<Member>& members = state.member_list->packet.members;
        for (auto it = state.packets.begin(); it != state.packets.end();) {
          const Member* m = find_member(members, it->first);
          const bool keep = it->first == *ctx.config.address || (m && speaks_for(ctx.pins, *m, it->second.bytes));
          it = keep ? std::next(it) : state.packets.erase(it);
        }
        break;
      }
    }
  }
  const std::vector<Member> members = checked_members(ctx, state);
  // Members whose packets show an older member list than the hub's.
  std::map<FtnAddress, std::optional<std::uint64_t>> behind;
  for (Inbound* in : scores) {
    std::string bytes;
    std::optional<ParsedPacket> parsed;
    if (!checked_turn(*in, &bytes, &parsed)) return false;
    if (in->fate != Inbound::kOpen) continue;
    std::string why;
    auto it = state.packets.find(parsed->packet.from);
    const Kept* kept = it == state.packets.end() ? nullptr : &it->second;
    switch (check_scores(ctx, members, *parsed, bytes, kept, &why)) {
      case Verdict::kRefuse:
        refused(*in, why);
        break;
      case Verdict::kDealtWith:
        dealt_with(*in);
        break;
      case Verdict::kTake:
        in->fate = Inbound::kTaken;
        if (hub) {
          state.forwards.push_back(
              Forward{PacketKind::kScores, parsed->packet.from, parsed->packet.seq, std::nullopt, false});
          if (needs_catch_up(state, parsed->packet, kept))
            behind[parsed->packet.from] = parsed->packet.list_seq;
          else
            behind.erase(parsed->packet.from);
        }
        // The bytes move into the state; its rows are read again from them when needed.
        accept_packet(state, Kept{std::move(bytes), std::move(parsed->packet), ctx.now_unix});
        break;
    }
  }
  for (const auto& [to, held] : behind) queue_catch_up(ctx, state, to, held);
  // The pins and the state that holds what was taken are on disk before any
  // inbound file goes.
  if (!save_pins_if_changed(ctx, err)) return false;
  if (!save_state(state_path, state, err)) return false;
  for (const Inbound& in : inbound) {
    const std::string path = ctx.config.inbound + "/" + in.name;
    if (in.fate == Inbound::kTaken || in.fate == Inbound::kDealt) {
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(err, os_error(path));
    } else if (in.fate == Inbound::kRefused) {
      if (!move_to_bad(ctx, ctx.config.inbound, in.name, err)) return false;
    }
  }
  if (!deliver(ctx, state, state_path, err)) return false;
  return rewrite_bulletins(ctx, state, err);
}

}  // namespace zarn::league
