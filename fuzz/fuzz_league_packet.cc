// The league packet reader fed arbitrary files, as a toss reads the inbound:
// it must never crash, and whatever it takes must be written back, byte for
// byte, by the writer (one packet has one spelling), and be read again alike.
// The state reader gets the same bytes as a league.dat.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "league/packet.h"
#include "league/standings.h"
#include "league/state.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "league packet invariant broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zarn::league;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  ParsedPacket parsed;
  if (!parse_packet(bytes, &parsed, &why)) {
    if (why.empty()) fail("a refusal without a reason");
  } else {
    if (size > kPacketMax) fail("a packet larger than the limit was read");
    const std::string body = packet_body(parsed.packet);
    if (body != parsed.body) fail("the writer spells a packet read differently");
    const std::string whole = body + "signature " + to_hex(parsed.signature) + "\n";
    if (whole != bytes) fail("the packet read is not the bytes given");
    for (const ScoreRow& r : parsed.packet.rows) {
      if (!valid_name(r.name)) fail("a name the league does not carry");
    }
    // As a kept packet in league.dat, and through the standings.
    LeagueState state;
    Kept kept{std::string(bytes), parsed.packet, 0};
    if (parsed.packet.kind == PacketKind::kKey)
      state.key_changes[parsed.packet.from] = std::move(kept);
    else
      accept_packet(state, std::move(kept));
    LeagueState again;
    if (!parse_state(format_state(state), &again, &why)) fail("a state with the packet does not read back");
    if (format_state(again) != format_state(state)) fail("the state changed on the way through the file");
    (void)make_standings(again, {});
  }
  LeagueState state;
  if (parse_state(bytes, &state, &why)) {
    LeagueState again;
    if (!parse_state(format_state(state), &again, &why)) fail("a state read does not read back");
    (void)make_standings(state, {});
  }
  return 0;
}
