/*
 * Keeps the key pinned for each league address in step with league.cfg and the key file over one
 * run. start_pins comes first: it loads the pins into ctx, keeps a copy of them as read, then
 * applies the configured keys, by one path on a node and another on the hub. Later steps work on
 * ctx.pins in memory, and save_pins_if_changed compares it with that copy to decide whether to
 * write.
 */
#include "league/trust.h"

#include "league/outbox.h"
#include "platform/unique_fd.h"

namespace zarn::league {
namespace {

std::string pins_path(const RunContext& ctx) { return ctx.workdir + "/" + kPinsFileName; }

// A key this BBS's sysop gives for an address it answers for itself (its own
// key file, a node's `hub-key`): the pin follows it, the key before kept as
// the one replaced; a key the member's own signed change retired leaves the
// pin where the change put it. False when it did.
bool follow(Pins& pins, const FtnAddress& address, const PublicKey& key) {
  auto it = pins.pinned.find(address);
  if (it == pins.pinned.end()) {
    pins.pinned[address] = Pin{key, std::nullopt};
  } else if (it->second.replaced == key) {
    // With a pin of key B that replaced A, a given A ends here and B stays; a given C makes the
    // pin C with B as the one replaced, and A is forgotten.
    return false;
  } else if (it->second.key != key) {
    it->second = Pin{key, it->second.key};
  }
  // The sysop's own word settles the address, so an offer still waiting or a `league trust` mark
  // must not outlive it and act on a later key.
  pins.offered.erase(address);
  pins.trusted.erase(address);
  return true;
}

}  // namespace

bool start_pins(RunContext& ctx, const LeagueState& state, std::string* err) {
  if (!load_pins(pins_path(ctx), &ctx.pins, err)) return false;
  // Copied before any key is applied, so that a pin moved below counts as a change to save.
  ctx.pins_on_disk = ctx.pins;
  LeagueConfig& cfg = ctx.config;
  follow(ctx.pins, *cfg.address, public_key_of(ctx.secret));
  if (!cfg.is_hub()) {
    if (cfg.hub && cfg.hub_key && !follow(ctx.pins, *cfg.hub, *cfg.hub_key)) {
      ctx.note("league: " + cfg.path + ": `hub-key` names the key the hub replaced; its new key " +
               to_hex(ctx.pins.pinned[*cfg.hub].key) + " is used (put it on the `hub-key` line)");
    }
    if (state.member_list) {
      for (const Member& m : state.member_list->packet.members) {
        // Only an address with no pin yet is filled in; a kept list never moves an existing pin.
        if (!ctx.pins.pinned.count(m.address)) ctx.pins.pinned[m.address] = Pin{m.key, std::nullopt};
      }
    }
    return true;
  }
  for (Member& m : cfg.members) {
    // The hub's own line may still name the key its rekey replaced.
    if (m.address == *cfg.address) {
      m.key = public_key_of(ctx.secret);
      continue;
    }
    std::string line;
    const PinCheck check = offer_key(ctx.pins, m.address, m.key, &line);
    const Pin& pin = ctx.pins.pinned[m.address];
    if (check == PinCheck::kRefused) {
      ctx.note("league: " + cfg.path + ": the `member` line of " + line + "; the pinned key stays in use");
    } else if (check == PinCheck::kTrusted) {
      ctx.note("league: " + line);
    } else if (check == PinCheck::kSame && pin.key != m.key) {
      ctx.note("league: " + cfg.path + ": the `member` line of " + format_address(m.address) +
               " names the key the member replaced; its new key " + to_hex(pin.key) + " is used");
    }
    // Done whatever the check said, so a refused or outdated `member` line cannot reach later
    // users of cfg.members. Only the config in memory changes.
    m.key = pin.key;
  }
  return true;
}

bool save_pins_if_changed(RunContext& ctx, std::string* err) {
  if (ctx.pins == ctx.pins_on_disk) return true;
  if (!save_pins(pins_path(ctx), ctx.pins, err)) return false;
  // Reached only after a successful write: a failed save leaves the difference standing, and the
  // next call tries again.
  ctx.pins_on_disk = ctx.pins;
  return true;
}

std::vector<Member> checked_members(const RunContext& ctx, const LeagueState& state) {
  return pinned_members(current_members(ctx, state), ctx.pins);
}

std::vector<std::string> trust_address(RunContext& ctx, const FtnAddress& address) {
  std::vector<std::string> out;
  const std::string name = format_address(address);
  // Looked up with find, since operator[] would add an empty pin for an unknown address, which the
  // next save would write.
  auto pin = ctx.pins.pinned.find(address);
  auto offered = ctx.pins.offered.find(address);
  out.push_back(
      name + " pinned:  " + (pin == ctx.pins.pinned.end() ? std::string("no key yet") : fingerprint(pin->second.key)));
  out.push_back(
      name + " offered: " +
      (offered == ctx.pins.offered.end() ? std::string("no other key so far") : fingerprint(offered->second)));
  if (address == *ctx.config.address) {
    out.push_back(name + " is this BBS: its key is the key file's");
    return out;
  }
  if (!ctx.config.is_hub() && address == *ctx.config.hub) {
    out.push_back(name + " is the hub: its key is league.cfg's `hub-key`");
    return out;
  }
  // This takes no key by itself, not even the one shown as offered; the mark lasts beyond the run
  // only once the pins are saved.
  ctx.pins.trusted.insert(address);
  out.push_back(
      std::string("the next key offered for ") + name +
      (ctx.config.is_hub() ? " (league.cfg's `member` line) is taken" : " (the hub's next member list) is taken"));
  return out;
}

}  // namespace zarn::league
