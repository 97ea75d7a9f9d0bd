/*
 * Replaces this BBS's own key and judges key changes that come from other members. run_rekey makes
 * the new key file, and settle_key_change turns the KEY.old left beside it into a packet signed by
 * the old key, then removes KEY.old once that packet is out. KEY.old is thus the mark of an
 * unfinished change, and a later run picks up from it. For a member's packet, check_key_change
 * gives the verdict without changing anything, and take_key_change then moves the pin and records
 * the change.
 */
#include "league/rekey.h"

#include <unistd.h>

#include <algorithm>

#include "league/members.h"
#include "league/outbox.h"
#include "league/seq_bound.h"
#include "league/trust.h"
#include "platform/files/file_io.h"
#include "platform/unique_fd.h"

namespace zarn::league {
namespace {

std::string new_key_path(const LeagueConfig& config) { return config.key + ".new"; }

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

std::string old_key_path(const LeagueConfig& config) { return config.key + ".old"; }

bool make_new_key(RunContext& ctx, std::string* err) {
  const std::string key = ctx.config.key;
  const std::string old_key = old_key_path(ctx.config);
  const std::string new_key = new_key_path(ctx.config);
  // One change at a time: the state keeps a single key change per address, so a second would
  // displace the first, and a BBS that never got the first would refuse a packet signed by a key
  // it does not hold.
  if (exists(old_key)) {
    return fail(err, old_key +
                         ": the change to the last new key has not been sent yet; run `zarnkrow league send` "
                         "and poll the hub first");
  }
  // A KEY.new is a killed rekey's: never in use, made afresh.
  if (::unlink(new_key.c_str()) != 0 && errno != ENOENT) return fail(err, os_error(new_key));
  PublicKey made{};
  if (!make_key_file(new_key, &made, err)) return false;
  // The old key under its second name first, then the new one in its place:
  // killed anywhere, the key file is a whole key and KEY.old the old one.
  if (::link(key.c_str(), old_key.c_str()) != 0) {
    // The reason is built before the unlink, which may overwrite errno.
    const std::string why = os_error(old_key);
    ::unlink(new_key.c_str());
    return fail(err, why);
  }
  // rename swaps the file in one step, so the key's path never lacks a file.
  if (::rename(new_key.c_str(), key.c_str()) != 0) return fail(err, os_error(key));
  return load_secret_key(key, &ctx.secret, err);
}

// Finds out from the files and the state how far a change has come, so it can be called at any
// time. Without a KEY.old there is nothing to do.
bool settle_key_change(RunContext& ctx, LeagueState& state, std::string* err) {
  if (ctx.config.key.empty()) return true;
  const std::string old_path = old_key_path(ctx.config);
  if (!exists(old_path)) return true;
  SecretKey old_secret{};
  if (!load_secret_key(old_path, &old_secret, err)) return false;
  const FtnAddress self = *ctx.config.address;
  const PublicKey now_key = public_key_of(ctx.secret);
  const PublicKey old_key = public_key_of(old_secret);
  auto drop_old = [&](const std::string& why) {
    if (::unlink(old_path.c_str()) != 0 && errno != ENOENT) return fail(err, os_error(old_path));
    ctx.note("league: " + old_path + " removed: " + why);
    return true;
  };
  // A rekey killed before the new key was in place.
  if (old_key == now_key) return drop_old("it is the key file's own key");
  auto kept = state.key_changes.find(self);
  // Either the state holds no change of this BBS, or it holds one to an earlier key; both mean
  // that the change to the present key is still to be made.
  if (kept == state.key_changes.end() || kept->second.packet.new_key != now_key) {
    Packet p;
    p.kind = PacketKind::kKey;
    p.league = ctx.config.league;
    p.from = self;
    p.bbs = ctx.config.bbs;
    p.seq = state.next_seq(ctx.now_ms);
    p.sent = ctx.now_text;
    p.new_key = now_key;
    // Receivers still hold the old key, so only its signature can convince them of the new one.
    std::string bytes = sign_packet(p, old_secret);
    wipe_secret(old_secret);
    // The sequence is read from p here, before p is moved into the state below.
    state.forwards.push_back(
        Forward{PacketKind::kKey, self, p.seq, ctx.config.is_hub() ? std::nullopt : ctx.config.hub, false});
    state.key_changes[self] = Kept{std::move(bytes), std::move(p), ctx.now_unix};
    // With the old key as the replaced one, this BBS's packets signed before the change still pass
    // speaks_for.
    ctx.pins.pinned[self] = Pin{now_key, old_key};
    ctx.note("league: the change to the new key " + fingerprint(now_key) + ", signed by the old key " +
             fingerprint(old_key) + ", is queued" + (ctx.config.is_hub() ? " for every member" : " for the hub"));
    return true;
  }
  wipe_secret(old_secret);
  const Kept& change = kept->second;
  const Forward sent{PacketKind::kKey, self, change.packet.seq, ctx.config.is_hub() ? std::nullopt : ctx.config.hub,
                     true};
  // KEY.old stays while the change waits in the state's forwards, and after that while a copy for
  // any destination still lies queued.
  const bool owed = std::any_of(state.forwards.begin(), state.forwards.end(), [&](const Forward& o) {
    return o.kind == PacketKind::kKey && o.origin == self && o.seq == change.packet.seq;
  });
  if (owed) return true;
  for (const FtnAddress& to : destinations(sent, ctx, state)) {
    if (!queued_copy(ctx, sent, to).empty()) return true;
  }
  return drop_old("the change to the new key was sent");
}

bool run_rekey(RunContext& ctx, LeagueState& state, std::string* err) {
  const std::string state_path = ctx.workdir + "/" + kStateFileName;
  clear_leftovers(ctx);
  if (!start_pins(ctx, state, err)) return false;
  // A change sent already lets its KEY.old go first.
  if (!settle_key_change(ctx, state, err)) return false;
  if (!make_new_key(ctx, err)) return false;
  // The second call finds the KEY.old just made and queues its change; the first could only finish
  // an earlier one.
  if (!settle_key_change(ctx, state, err)) return false;
  if (!save_pins_if_changed(ctx, err)) return false;
  if (!save_state(state_path, state, err)) return false;
  return deliver(ctx, state, state_path, err);
}

Verdict check_key_change(const RunContext& ctx, const std::vector<Member>& members, const ParsedPacket& parsed,
                         std::string_view bytes, const Kept* kept, std::string* why) {
  const Packet& p = parsed.packet;
  auto refuse = [&](std::string text) {
    *why = std::move(text);
    return Verdict::kRefuse;
  };
  if (p.league != ctx.config.league) return refuse("of another league (" + p.league + ")");
  if (p.from == *ctx.config.address) return refuse("this BBS's own key changes come from its own rekey");
  const Member* m = find_member(members, p.from);
  if (!m) return refuse("not a member of the league");
  auto pin = ctx.pins.pinned.find(p.from);
  // The pin outranks the member list, which may name another key.
  const PublicKey held = pin == ctx.pins.pinned.end() ? m->key : pin->second.key;
  // The very packet already kept is settled before the signature and sequence checks, which would
  // refuse it as signed by a retired key.
  if (kept && kept->bytes == bytes) return Verdict::kDealtWith;
  // The pin moved by a run killed before its state held the change: taken
  // again, so that the change is kept and forwarded.
  const bool again = pin != ctx.pins.pinned.end() && p.new_key == held && pin->second.replaced &&
                     verify(parsed.body, parsed.signature, *pin->second.replaced);
  if (!again && !verify(parsed.body, parsed.signature, held)) return refuse("not signed by the member's key");
  if (seq_ahead(ctx, p.seq)) return refuse(seq_ahead_reason(p.seq));
  // A kept sequence that is itself too far ahead sets no floor; otherwise it would bar the
  // member's later changes.
  if (kept && !seq_ahead(ctx, kept->packet.seq) && p.seq <= kept->packet.seq) {
    return refuse("not newer than the last key change taken from the member");
  }
  if (!again && p.new_key == held) return refuse("a key change to the key it has");
  return Verdict::kTake;
}

void take_key_change(RunContext& ctx, LeagueState& state, Kept kept) {
  const Packet& p = kept.packet;
  Pin& pin = ctx.pins.pinned[p.from];
  // When a change is taken again the pin already holds the new key; replacing it then would lose
  // the old key and record the new one as its own predecessor.
  if (pin.key != p.new_key) pin = Pin{p.new_key, pin.key};
  const PublicKey old_key = pin.replaced.value_or(PublicKey{});
  ctx.pins.offered.erase(p.from);
  ctx.pins.trusted.erase(p.from);
  ctx.note("league: " + format_address(p.from) + " changed its key, signed by the old one: " + fingerprint(old_key) +
           " is now " + fingerprint(p.new_key));
  if (ctx.config.is_hub()) {
    state.forwards.push_back(Forward{PacketKind::kKey, p.from, p.seq, std::nullopt, false});
    // This changes the configuration in memory only.
    for (Member& m : ctx.config.members) {
      if (m.address == p.from) m.key = p.new_key;
    }
  }
  // Must come last: p refers into kept, which is moved away here.
  state.key_changes[p.from] = std::move(kept);
}

}  // namespace zarn::league
