#pragma once
// A league packet: a text a person reads with `less`, LF line ends, one
// "word value" a line, the signature last:
//
//   ZARNKROW LEAGUE 1
//   kind scores                    (or: kind members)
//   league ZKL
//   from 1:234/5
//   bbs The Rusty Anchor
//   seq 1766671234567              (only grows, per sender)
//   sent 2026-12-25 14:20:00
//   list 1766670000000             (scores: the member list its sender holds; no
//                                   such line when it holds none)
//   month 2026-12                  (scores: the month of the player file)
//   champion 1250 11-30-2026 Ann   (scores: last month's champion, or "champion none")
//   alltime 99000 03-02-2026 Bob   (scores: the all-time champion, or "alltime none")
//   row 1250 12-25-2026 John Smith (scores: every row, best first)
//   member 1:234/5 <64 hex> Name   (members: the signed member list)
//   newkey <64 hex>                (key: the sender's new key, signed by its old one)
//   end 3                          (how many row or member lines)
//   signature <128 hex>            (Ed25519 over every byte before this line)
//
// Names run to the end of their line: 1 to 30 code page 437 bytes, no control
// bytes. Nothing in a packet is ever used as a path.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/address.h"
#include "league/config.h"
#include "league/keys.h"

namespace zarn::league {

/// A packet larger than this is refused unread.
inline constexpr std::size_t kPacketMax = 64 * 1024;
/// A packet holds at most this many rows (or members).
inline constexpr std::size_t kPacketRowsMax = 2000;
/// "signature " and 128 hex digits and the line's end.
inline constexpr std::size_t kSignatureLineSize = 10 + 128 + 1;
inline constexpr char kPacketMagic[] = "ZARNKROW LEAGUE 1";
inline constexpr char kPacketSuffix[] = ".zkl";

/// A month as a number: year * 12 + (month - 1).
using MonthIndex = int;
std::optional<MonthIndex> parse_month(std::string_view text);  ///< "2026-12"
std::string format_month(MonthIndex month);

/// One player: the account in whole dollars, the date as stored, the name.
struct ScoreRow {
  std::int64_t account = 0;
  std::string date;  ///< MM-DD-YYYY, or "-" when the player file held none
  std::string name;
  friend bool operator==(const ScoreRow&, const ScoreRow&) = default;
};

enum class PacketKind { kScores, kMembers, kKey };

struct Packet {
  PacketKind kind = PacketKind::kScores;
  std::string league;
  FtnAddress from;
  std::string bbs;
  std::uint64_t seq = 0;
  std::string sent;  ///< YYYY-MM-DD HH:MM:SS, the sender's local time
  // Scores.
  std::optional<std::uint64_t> list_seq;  ///< the member list the sender holds
  MonthIndex month = 0;
  std::optional<ScoreRow> champion;
  std::optional<ScoreRow> all_time;
  std::vector<ScoreRow> rows;
  // Members.
  std::vector<Member> members;
  // Key.
  PublicKey new_key{};
};

/// The text that is signed: every line up to and including "end N".
std::string packet_body(const Packet& packet);

/// The whole packet: the body and its signature line.
std::string sign_packet(const Packet& packet, const SecretKey& secret);

/// A packet read from bytes, with the parts the signature covers.
struct ParsedPacket {
  Packet packet;
  std::string_view body;  ///< points into the bytes given
  Signature signature{};
};

/// Reads a packet into `parsed` (left as it was on a refusal); false with the
/// reason in `why` for anything but the exact form (too large, truncated, a
/// bad line, bytes after the signature). The signature is not checked here.
bool parse_packet(std::string_view bytes, ParsedPacket* parsed, std::string* why);

/// True when the bytes are a packet signed by `key`.
bool signed_by(std::string_view bytes, const PublicKey& key);

/// A score row's date: MM-DD-YYYY of a real day (years from 1980), or "-".
bool valid_row_date(std::string_view date);

/// The same rows and champions (what decides whether a send is needed).
bool same_scores(const Packet& a, const Packet& b);

}  // namespace zarn::league
