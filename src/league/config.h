#pragma once
// league.cfg: one "key value" a line; a '#' at the start of a line, or a
// '#' between blanks, starts a comment ("The #1 BBS" is a name). Every line
// is checked as it is read; what each command needs is checked by
// `ready_for`.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/address.h"
#include "league/keys.h"

namespace zarn::league {

inline constexpr char kDefaultConfigName[] = "league.cfg";
/// A league's name: 1 to 8 letters or digits. A BBS's or player's name: at
/// most 30 characters, code page 437, no control bytes.
inline constexpr std::size_t kLeagueNameMax = 8;
inline constexpr std::size_t kNameMax = 30;

enum class Flavour { kNormal, kCrash, kHold };

/// One member as the hub's `member` lines (and the signed list) give it.
struct Member {
  FtnAddress address;
  PublicKey key{};
  std::string bbs;
};

struct LeagueConfig {
  std::string path;  ///< the file read, for messages
  std::string league;
  std::optional<FtnAddress> address;
  std::string bbs;
  bool hub_is_self = false;
  std::optional<FtnAddress> hub;
  std::string outbound;
  std::string inbound;
  std::string key;
  std::optional<PublicKey> hub_key;
  std::vector<Member> members;
  Flavour flavour = Flavour::kNormal;

  bool is_hub() const { return hub_is_self; }
  const Member* member(const FtnAddress& a) const;
};

/// True for a name the league carries: 1 to 30 bytes, none a control byte.
bool valid_name(std::string_view name);
bool valid_league_name(std::string_view name);

/// Reads the text of league.cfg; false with "PATH:LINE: what is wrong" in err.
bool parse_league_config(std::string_view text, const std::string& path, LeagueConfig* config, std::string* err);

/// Reads the file; a missing or unreadable one is an error like a bad line.
bool load_league_config(const std::string& path, LeagueConfig* config, std::string* err);

enum class Need { kKeygen, kRun };
/// Whether the config has every line the command needs; false with
/// "PATH: no `inbound` line" for the first one missing in `err`.
bool ready_for(const LeagueConfig& config, Need need, std::string* err);

}  // namespace zarn::league
