#pragma once
// league.pins: the key this BBS holds for each member, pinned the first time
// a member list (on the hub: league.cfg) names the member, as ssh's known
// hosts are. A later list that gives a pinned address another key is refused;
// the pin moves only by the member's own key change, signed by its old key,
// or by `zarnkrow league trust` at this BBS. One text file, written whole,
// kept apart from league.dat so that a BBS that lost league.dat keeps its pins:
//
//   ZARNKROW LEAGUE PINS 1
//   pin ADDR KEY [REPLACED]   the key held; REPLACED: the one the member's signed change retired
//   offered ADDR KEY          the newest other key offered for ADDR, and refused
//   trust ADDR                the next key offered for ADDR is taken
//   end
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "league/address.h"
#include "league/config.h"
#include "league/keys.h"

namespace zarn::league {

inline constexpr char kPinsFileName[] = "league.pins";

struct Pin {
  PublicKey key{};
  std::optional<PublicKey> replaced;  ///< the key this one replaced by the member's signed change
  friend bool operator==(const Pin&, const Pin&) = default;
};

struct Pins {
  std::map<FtnAddress, Pin> pinned;
  std::map<FtnAddress, PublicKey> offered;
  std::set<FtnAddress> trusted;
  friend bool operator==(const Pins&, const Pins&) = default;
};

/// A key's fingerprint: 32 hex digits of its digest, in groups of four.
std::string fingerprint(const PublicKey& key);

std::string format_pins(const Pins& pins);
bool parse_pins(std::string_view text, Pins* pins, std::string* err);
/// A missing file is no pins. False with "league.pins: reason" in `err`.
bool load_pins(const std::string& path, Pins* pins, std::string* err);
bool save_pins(const std::string& path, const Pins& pins, std::string* err);

/// The members with the keys pinned for them (a member not pinned keeps its own).
std::vector<Member> pinned_members(std::vector<Member> members, const Pins& pins);

/// True when `bytes` are a packet of `member` by a key it holds: its pinned
/// key, the key its own signed change retired, or, not pinned, its listed key.
bool speaks_for(const Pins& pins, const Member& member, std::string_view bytes);

/// One key offered for an address against its pin: a first key is pinned, the
/// pinned key (or the one it replaced) is fine, a trusted address takes the
/// new key. The others are refused: the offered key is remembered, and the
/// line names the address and both fingerprints.
enum class PinCheck { kSame, kPinned, kTrusted, kRefused };
PinCheck offer_key(Pins& pins, const FtnAddress& address, const PublicKey& key, std::string* line);

/// A member list's keys against the pins, all or nothing: true when the list
/// may be taken (its new addresses and trusted keys are pinned), else false
/// with the refusal's text in `why` (each address refused with both
/// fingerprints) and no pin moved.
bool offer_list(Pins& pins, const std::vector<Member>& members, std::vector<std::string>* notes, std::string* why);

}  // namespace zarn::league
