#include "league/config.h"

#include <algorithm>

#include "platform/files/file_io.h"
#include "platform/unique_fd.h"

namespace zarn::league {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The line without its comment.
std::string_view strip_comment(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    // "# ..." at the start or after a blank; "#1" inside a BBS name stays.
    const bool blank_before = i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t';
    const bool blank_after = i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t' || line[i + 1] == '\r';
    if (line[i] == '#' && blank_before && (i == 0 || blank_after)) return line.substr(0, i);
  }
  return line;
}

// The first word and the rest of the text after the blanks that follow it.
std::pair<std::string_view, std::string_view> split_word(std::string_view s) {
  s = trim(s);
  std::size_t end = 0;
  while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
  return {s.substr(0, end), trim(s.substr(end))};
}

}  // namespace

bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > kNameMax) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

bool valid_league_name(std::string_view name) {
  if (name.empty() || name.size() > kLeagueNameMax) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

const Member* LeagueConfig::member(const FtnAddress& a) const {
  for (const Member& m : members) {
    if (m.address == a) return &m;
  }
  return nullptr;
}

bool parse_league_config(std::string_view text, const std::string& path, LeagueConfig* config, std::string* err) {
  LeagueConfig c;
  c.path = path;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    line = trim(strip_comment(line));
    if (line.empty()) continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    auto [key, value] = split_word(line);
    auto bad = [&](std::string what) { return fail(err, where + what); };
    if (value.empty()) return bad("`" + std::string(key) + "` needs a value");
    if (key == "league") {
      if (!valid_league_name(value)) return bad("the league's name must be 1 to 8 letters or digits");
      c.league = value;
    } else if (key == "address") {
      c.address = parse_address(value);
      if (!c.address) return bad("not an FTN address (zone:net/node or zone:net/node.point): " + std::string(value));
    } else if (key == "bbs") {
      if (!valid_name(value)) return bad("the BBS's name must be at most 30 characters without control bytes");
      c.bbs = value;
    } else if (key == "hub") {
      if (value == "self") {
        c.hub_is_self = true;
      } else {
        c.hub = parse_address(value);
        if (!c.hub) return bad("`hub` takes an FTN address or `self`: " + std::string(value));
      }
    } else if (key == "outbound") {
      c.outbound = value;
    } else if (key == "inbound") {
      c.inbound = value;
    } else if (key == "key") {
      c.key = value;
    } else if (key == "hub-key") {
      c.hub_key = from_hex<32>(value);
      if (!c.hub_key) return bad("`hub-key` takes a public key of 64 hex digits");
    } else if (key == "member") {
      auto [addr_text, rest] = split_word(value);
      auto [key_text, name] = split_word(rest);
      Member m;
      auto addr = parse_address(addr_text);
      if (!addr) return bad("`member ADDRESS PUBLIC-KEY BBS name`: not an FTN address: " + std::string(addr_text));
      auto pk = from_hex<32>(key_text);
      if (!pk) return bad("`member ADDRESS PUBLIC-KEY BBS name`: the key must be 64 hex digits");
      if (!valid_name(name))
        return bad("`member ADDRESS PUBLIC-KEY BBS name`: the BBS's name must be 1 to 30 characters");
      if (c.member(*addr)) return bad("member " + std::string(addr_text) + " is listed twice");
      m.address = *addr;
      m.key = *pk;
      m.bbs = name;
      c.members.push_back(std::move(m));
    } else if (key == "flavour") {
      if (value == "normal")
        c.flavour = Flavour::kNormal;
      else if (value == "crash")
        c.flavour = Flavour::kCrash;
      else if (value == "hold")
        c.flavour = Flavour::kHold;
      else
        return bad("`flavour` takes normal, crash or hold");
    } else {
      return bad("unknown key `" + std::string(key) + "`");
    }
  }
  *config = std::move(c);
  return true;
}

bool load_league_config(const std::string& path, LeagueConfig* config, std::string* err) {
  FileFailure failure;
  std::optional<std::string> text = read_whole_file(path, &failure);
  if (!text) return fail(err, std::move(failure.reason));
  return parse_league_config(*text, path, config, err);
}

bool ready_for(const LeagueConfig& c, Need need, std::string* err) {
  auto missing = [&](const char* key) { return fail(err, c.path + ": no `" + key + "` line"); };
  if (c.key.empty()) return missing("key");
  if (need == Need::kKeygen) return true;
  if (c.league.empty()) return missing("league");
  if (!c.address) return missing("address");
  if (c.bbs.empty()) return missing("bbs");
  if (!c.hub_is_self && !c.hub) return missing("hub");
  if (c.outbound.empty()) return missing("outbound");
  if (c.inbound.empty()) return missing("inbound");
  if (c.hub_is_self) {
    if (c.members.empty()) return missing("member");
    if (!c.member(*c.address)) return fail(err, c.path + ": the hub's own address needs a `member` line too");
  } else {
    if (!c.hub_key) return missing("hub-key");
    if (*c.hub == *c.address)
      return fail(err, c.path + ": `hub` names this BBS's own address; the hub says `hub self`");
  }
  return true;
}

}  // namespace zarn::league
