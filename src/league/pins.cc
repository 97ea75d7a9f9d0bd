/*
 * Keeps the key held for each address as lines of text on disk, and decides what happens when a
 * key is offered for one. load_pins and save_pins wrap the file around parse_pins and format_pins.
 * offer_key settles one address by changing the Pins it is given; offer_list runs it over a whole
 * member list on a copy, so that one refusal holds back the list. An offer changes memory only:
 * the caller has to save the pins afterwards.
 */
#include "league/pins.h"

#include "league/packet.h"
#include "platform/files/file_io.h"
#include "platform/unique_fd.h"

namespace zarn::league {
namespace {

constexpr char kPinsMagic[] = "ZARNKROW LEAGUE PINS 1";

// Takes the first word off t and leaves what follows the space: "pin A K" gives "pin" and leaves
// "A K". Without a space all of t is the word and t ends empty, which is how parse_pins knows that
// no field is left.
std::string_view word(std::string_view& t) {
  const std::size_t sp = t.find(' ');
  std::string_view w = t.substr(0, sp);
  t = sp == std::string_view::npos ? std::string_view() : t.substr(sp + 1);
  return w;
}

std::string refusal(const FtnAddress& address, const PublicKey& pinned, const PublicKey& offered) {
  return format_address(address) + " has another key (pinned " + fingerprint(pinned) + ", offered " +
         fingerprint(offered) + "; `zarnkrow league trust " + format_address(address) + "` takes it)";
}

}  // namespace

std::string fingerprint(const PublicKey& key) {
  const std::string hex = digest_hex(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 4) {
    // The colon goes before each group but the first: abcd1234 becomes abcd:1234.
    if (i) out += ':';
    out += hex.substr(i, 4);
  }
  return out;
}

// The maps and the set are walked in address order, so equal pins give the same text.
std::string format_pins(const Pins& pins) {
  std::string out = std::string(kPinsMagic) + "\n";
  for (const auto& [addr, pin] : pins.pinned) {
    out += "pin " + format_address(addr) + " " + to_hex(pin.key);
    if (pin.replaced) out += " " + to_hex(*pin.replaced);
    out += "\n";
  }
  for (const auto& [addr, key] : pins.offered) out += "offered " + format_address(addr) + " " + to_hex(key) + "\n";
  for (const FtnAddress& addr : pins.trusted) out += "trust " + format_address(addr) + "\n";
  return out + "end\n";
}

// Works on a Pins of its own and moves it out only once the end line is seen, so a failure leaves
// *pins as it was.
bool parse_pins(std::string_view text, Pins* pins, std::string* err) {
  Pins p;
  int number = 0;
  bool ended = false;
  auto bad = [&](const std::string& what) { return fail(err, "line " + std::to_string(number) + ": " + what); };
  while (!text.empty() && !ended) {
    const std::size_t eol = text.find('\n');
    // A last line without its newline is not read, so a file cut right after "end" counts as
    // truncated too.
    if (eol == std::string_view::npos) break;
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol + 1);
    ++number;
    if (number == 1) {
      if (line != kPinsMagic) return bad("not a league pins file");
      continue;
    }
    const std::string_view key = word(line);
    if (key == "end") {
      ended = true;
      continue;
    }
    auto addr = parse_address(word(line));
    if (!addr) return bad("a bad address");
    if (key == "trust") {
      if (!line.empty()) return bad("a bad trust line");
      p.trusted.insert(*addr);
      continue;
    }
    auto first = from_hex<32>(word(line));
    if (!first) return bad("a bad key");
    if (key == "offered") {
      if (!line.empty()) return bad("a bad offered line");
      p.offered[*addr] = *first;
    } else if (key == "pin") {
      Pin pin{*first, std::nullopt};
      if (!line.empty()) {
        pin.replaced = from_hex<32>(line);
        if (!pin.replaced) return bad("a bad key");
      }
      // An address named twice keeps its later line.
      p.pinned[*addr] = pin;
    } else {
      return bad("an unknown line");
    }
  }
  if (!ended) return fail(err, "truncated (no end line)");
  *pins = std::move(p);
  return true;
}

bool load_pins(const std::string& path, Pins* pins, std::string* err) {
  FileFailure failure;
  std::optional<std::string> text = read_whole_file(path, &failure);
  if (!text) {
    // Only a missing file means no pins. A damaged one must fail: taken as empty, it would let the
    // next key offered for each address be pinned as a first key.
    if (failure.kind == FileError::kNotFound) {
      *pins = Pins{};
      return true;
    }
    return fail(err, std::move(failure.reason));
  }
  std::string why;
  if (!parse_pins(*text, pins, &why)) return fail(err, path + ": " + why);
  return true;
}

bool save_pins(const std::string& path, const Pins& pins, std::string* err) {
  FileFailure failure;
  if (!write_file_atomic(path, format_pins(pins), &failure)) return fail(err, std::move(failure.reason));
  return true;
}

std::vector<Member> pinned_members(std::vector<Member> members, const Pins& pins) {
  for (Member& m : members) {
    auto it = pins.pinned.find(m.address);
    if (it != pins.pinned.end()) m.key = it->second.key;
  }
  return members;
}

bool speaks_for(const Pins& pins, const Member& member, std::string_view bytes) {
  auto it = pins.pinned.find(member.address);
  if (it == pins.pinned.end()) return signed_by(bytes, member.key);
  // Packets the member signed before its key change still pass. Once an address is pinned, the key
  // in the member list no longer counts.
  return signed_by(bytes, it->second.key) || (it->second.replaced && signed_by(bytes, *it->second.replaced));
}

// Writes *line only for kTrusted and kRefused. kSame returns before the trust mark is looked at,
// so the mark waits for a key that differs.
PinCheck offer_key(Pins& pins, const FtnAddress& address, const PublicKey& key, std::string* line) {
  auto it = pins.pinned.find(address);
  if (it == pins.pinned.end()) {
    pins.pinned[address] = Pin{key, std::nullopt};
    pins.trusted.erase(address);
    pins.offered.erase(address);
    return PinCheck::kPinned;
  }
  Pin& pin = it->second;
  // A list made before the member's change reached the hub still names the
  // key it retired: no other key, and the pin stays.
  if (pin.key == key || (pin.replaced && *pin.replaced == key)) return PinCheck::kSame;
  if (pins.trusted.count(address)) {
    *line = format_address(address) + ": the key " + fingerprint(key) + " is taken in place of " +
            fingerprint(pin.key) + " (league trust)";
    // No replaced key is kept, so packets signed by the former key stop passing speaks_for.
    pin = Pin{key, std::nullopt};
    pins.trusted.erase(address);
    pins.offered.erase(address);
    return PinCheck::kTrusted;
  }
  *line = refusal(address, pin.key, key);
  pins.offered[address] = key;
  return PinCheck::kRefused;
}

bool offer_list(Pins& pins, const std::vector<Member>& members, std::vector<std::string>* notes, std::string* why) {
  // Tried on a copy: a list refused moves no pin.
  Pins tried = pins;
  std::string refused;
  std::vector<std::string> taken;
  // An address listed twice with two keys is refused at the second one, even if the first was
  // pinned just before.
  for (const Member& m : members) {
    std::string line;
    switch (offer_key(tried, m.address, m.key, &line)) {
      case PinCheck::kRefused:
        refused += (refused.empty() ? "" : "; ") + line;
        break;
      case PinCheck::kTrusted:
        taken.push_back(line);
        break;
      case PinCheck::kSame:
      case PinCheck::kPinned:
        break;
    }
  }
  if (!refused.empty()) {
    // The refused keys are remembered for the user to see, while pins and trust marks stay: a
    // refused list uses up no trust.
    pins.offered = tried.offered;
    return fail(why, "the member list gives " + refused);
  }
  pins = std::move(tried);
  for (std::string& line : taken) notes->push_back("league: " + line);
  return true;
}

}  // namespace zarn::league
