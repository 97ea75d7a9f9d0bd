/*
 * Turns a league packet into signed text and reads such text back, accepting one exact spelling.
 * packet_body lays out the lines, sign_packet signs that text and appends the signature line, and
 * parse_packet takes the same lines in the same order through a cursor, so a change to the
 * writer's order needs the same change in the reader. The result is built in a local and handed
 * over after the last check. parse_packet checks form alone; signed_by then verifies the signature
 * over the body view that parsing leaves.
 */
#include "league/packet.h"

#include "codec/text_ops.h"
#include "platform/unique_fd.h"

namespace zarn::league {
namespace {

constexpr std::int64_t kAccountLimit = 999'999'999'999'999;  // 15 digits
constexpr std::size_t kLinesMax = kPacketRowsMax;

// The `size` digits of `t` from `at` as a number; -1 when they are not all digits.
int digits_at(std::string_view t, std::size_t at, std::size_t size) {
  // The -1 falls below every lower bound the callers test, so a field with a blank or a sign in it
  // fails the range check. Callers check the text's length first, because substr throws when `at`
  // lies past the end.
  return digits_value<int>(t.substr(at, size), 0, 9999).value_or(-1);
}

// A day of the calendar: years from 1980 on (no clock the league runs on is
// earlier), months 1 to 12, the days each month has.
bool real_day(int year, int month, int day) {
  // February has 29 here; the leap test below takes the 29th away in common years.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes kDays, and a -1 from digits_at is refused here too.
  if (year < 1980 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // 02-29-2028 passes because 2028 divides by 4; 02-29-2026 reaches the last term with leap false
  // and is refused.
  return month != 2 || day < 29 || leap;
}

// The length test comes first, so the fixed indexes and the fields cut out below stay inside the
// text.
bool valid_sent(std::string_view s) {
  // YYYY-MM-DD HH:MM:SS
  if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':') return false;
  const int hour = digits_at(s, 11, 2);
  const int minute = digits_at(s, 14, 2);
  const int second = digits_at(s, 17, 2);
  // A leap second may read :60.
  return real_day(digits_at(s, 0, 4), digits_at(s, 5, 2), digits_at(s, 8, 2)) && hour >= 0 && hour < 24 &&
         minute >= 0 && minute < 60 && second >= 0 && second <= 60;
}

// The limits are inclusive: -999999999999999 reads, and one dollar further is refused. Canonical
// reading keeps "01" and "-0" out, so a row has one spelling.
std::optional<std::int64_t> parse_account(std::string_view t) {
  const IntegerRead<std::int64_t> r =
      read_integer<std::int64_t>(t, {.minus = true, .canonical = true}, -kAccountLimit, kAccountLimit);
  return r.ok ? std::optional<std::int64_t>(r.value) : std::nullopt;
}

// The upper limit is nineteen nines, which lies below 2^64, so a number of up to 19 digits fits
// and one of 20 is refused. Zero passes here: `end` needs it, while `seq` and `list` refuse it
// themselves.
std::optional<std::uint64_t> parse_unsigned(std::string_view t) {
  const IntegerRead<std::uint64_t> r =
      read_integer<std::uint64_t>(t, {.canonical = true}, 0, 9'999'999'999'999'999'999u);
  return r.ok ? std::optional<std::uint64_t>(r.value) : std::nullopt;
}

// The inverse of parse_row. The name goes last because it may hold blanks.
std::string row_text(const ScoreRow& r) { return std::to_string(r.account) + " " + r.date + " " + r.name; }

// "ACCOUNT DATE NAME": exactly one blank between the fields.
std::optional<ScoreRow> parse_row(std::string_view t) {
  // "1250 12-20-2026 Ann Smith" splits at 4 and 15, and the rest, blanks included, is the name.
  // With two blanks after the account the date comes out empty and is refused.
  const std::size_t a = t.find(' ');
  if (a == std::string_view::npos) return std::nullopt;
  const std::size_t b = t.find(' ', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  auto account = parse_account(t.substr(0, a));
  std::string_view date = t.substr(a + 1, b - a - 1);
  std::string_view name = t.substr(b + 1);
  if (!account || !valid_row_date(date) || !valid_name(name)) return std::nullopt;
  return ScoreRow{*account, std::string(date), std::string(name)};
}

// Reads the lines of a packet in order; each `take` wants the next line to
// start with the word given.
class Lines {
 public:
  // Keeps a view, so the bytes must outlive the reader and the values it gives out.
  explicit Lines(std::string_view bytes) : bytes_(bytes) {}
  // The next line's value after "word "; nullopt when the next line is not so.
  std::optional<std::string_view> take(std::string_view word) {
    // On a mismatch the cursor stays put, so next_word can still name the offending line.
    std::string_view line;
    if (!peek(&line)) return std::nullopt;
    // The size test keeps line[word.size()] in range. The blank after the word stops "seq" from
    // matching a line that starts with "sequel".
    if (line.size() <= word.size() || line.substr(0, word.size()) != word || line[word.size()] != ' ') {
      return std::nullopt;
    }
    // The extra 1 steps over the LF that peek has found.
    pos_ += line.size() + 1;
    return line.substr(word.size() + 1);
  }
  bool take_exact(std::string_view whole) {
    std::string_view line;
    if (!peek(&line) || line != whole) return false;
    pos_ += line.size() + 1;
    return true;
  }
  // Matches as take does but leaves the cursor, so a take of the same word right after a true
  // answer has a value.
  bool next_is(std::string_view word) {
    std::string_view line;
    return peek(&line) && line.size() > word.size() && line.substr(0, word.size()) == word && line[word.size()] == ' ';
  }
  std::size_t pos() const { return pos_; }
  // The first word of the next line, whatever the line is.
  std::string_view next_word() const {
    // Goes around peek on purpose: a last line without LF, or a malformed one, can still be named.
    // At the end of the bytes the word is empty.
    const std::size_t eol = bytes_.find('\n', pos_);
    std::string_view line = bytes_.substr(pos_, eol == std::string_view::npos ? std::string_view::npos : eol - pos_);
    return line.substr(0, line.find(' '));
  }

 private:
  // A whole line (ended by LF) without control bytes other than its LF.
  bool peek(std::string_view* line) const {
    const std::size_t eol = bytes_.find('\n', pos_);
    // A last line without its LF does not count as a line, which is how a packet cut by one byte
    // is noticed.
    if (eol == std::string_view::npos) return false;
    *line = bytes_.substr(pos_, eol - pos_);
    for (char c : *line) {
      // Where char is signed, a code page 437 byte from 0x80 up would compare as negative and be
      // taken for a control byte.
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b == 0x7F) return false;
    }
    return true;
  }
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// The first control byte other than a line's end: "a control byte (0x1b) in
// line 9 (`row`)"; empty when there is none.
std::string control_byte_in(std::string_view bytes) {
  std::size_t line_start = 0;
  int line = 1;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\n') {
      ++line;
      line_start = i + 1;
    } else if (b < 0x20 || b == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      // The start of the line up to the bad byte, then cut at its first blank: "row 1 12-01-2026
      // A" gives "row".
      std::string_view head = bytes.substr(line_start, i - line_start);
      head = head.substr(0, head.find(' '));
      std::string out = "a control byte (0x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      out += ") in line " + std::to_string(line);
      // A long first word is left out so that the reason stays short.
      if (!head.empty() && head.size() <= 16) out += " (`" + std::string(head) + "`)";
      return out;
    }
  }
  return {};
}

}  // namespace

bool valid_row_date(std::string_view d) {
  if (d == "-") return true;
  if (d.size() != 10 || d[2] != '-' || d[5] != '-') return false;
  // The text has the month first, real_day wants the year first: "12-20-2026" becomes (2026, 12,
  // 20).
  return real_day(digits_at(d, 6, 4), digits_at(d, 0, 2), digits_at(d, 3, 2));
}

std::optional<MonthIndex> parse_month(std::string_view t) {
  if (t.size() != 7 || t[4] != '-') return std::nullopt;
  const std::optional<int> year = digits_value<int>(t.substr(0, 4), 1980, 9999);
  const std::optional<int> month = digits_value<int>(t.substr(5, 2), 1, 12);
  if (!year || !month) return std::nullopt;
  // "2026-12" gives 2026 * 12 + 11 = 24323, so neighbouring months differ by 1 across a year's end
  // as well.
  return *year * 12 + *month - 1;
}

std::string format_month(MonthIndex m) {
  // Undoes parse_month: 24323 / 12 is 2026, and the remainder 11 plus 1 is month 12.
  const int year = m / 12;
  const int month = m % 12 + 1;
  std::string out = std::to_string(year) + "-";
  if (month < 10) out += '0';
  return out + std::to_string(month);
}

// Fields are written unchecked, so the caller must fill in values that parse_packet accepts; a
// `seq` left at 0, for one, is written but refused on reading.
std::string packet_body(const Packet& p) {
  std::string out = std::string(kPacketMagic) + "\n";
  out += p.kind == PacketKind::kScores    ? "kind scores\n"
         : p.kind == PacketKind::kMembers ? "kind members\n"
                                          : "kind key\n";
  out += "league " + p.league + "\n";
  out += "from " + format_address(p.from) + "\n";
  out += "bbs " + p.bbs + "\n";
  out += "seq " + std::to_string(p.seq) + "\n";
  out += "sent " + p.sent + "\n";
  // Stays 0 for a key packet, whose last body line is "end 0".
  std::size_t count = 0;
  if (p.kind == PacketKind::kScores) {
    if (p.list_seq) out += "list " + std::to_string(*p.list_seq) + "\n";
    out += "month " + format_month(p.month) + "\n";
    out += "champion " + (p.champion ? row_text(*p.champion) : std::string("none")) + "\n";
    out += "alltime " + (p.all_time ? row_text(*p.all_time) : std::string("none")) + "\n";
    for (const ScoreRow& r : p.rows) out += "row " + row_text(r) + "\n";
    count = p.rows.size();
  } else if (p.kind == PacketKind::kKey) {
    out += "newkey " + to_hex(p.new_key) + "\n";
  } else {
    for (const Member& m : p.members) {
      out += "member " + format_address(m.address) + " " + to_hex(m.key) + " " + m.bbs + "\n";
    }
    count = p.members.size();
  }
  out += "end " + std::to_string(count) + "\n";
  return out;
}

std::string sign_packet(const Packet& p, const SecretKey& secret) {
  // The signed text ends with the LF of the `end` line; the signature line itself is not covered.
  std::string body = packet_body(p);
  const Signature sig = sign(body, secret);
  return body + "signature " + to_hex(sig) + "\n";
}

bool parse_packet(std::string_view bytes, ParsedPacket* parsed, std::string* why) {
  auto refuse = [&](std::string text) { return fail(why, std::move(text)); };
  if (bytes.size() > kPacketMax) return refuse("larger than 64 KiB");
  // Runs over the whole text before any line is read. Otherwise peek would just reject the line
  // and the reason would not name the byte.
  if (std::string control = control_byte_in(bytes); !control.empty()) return refuse(std::move(control));
  Lines lines(bytes);
  // The header's words read so far: one that comes again is named as such.
  std::vector<std::string_view> seen;
  // With "league ZKL" given twice, the take of `from` fails, the cursor still stands on the second
  // `league`, and that word is in `seen`. After a value that was taken but is bad, the cursor is
  // already one line further.
  auto bad = [&](std::string_view word) {
    const std::string_view next = lines.next_word();
    for (std::string_view w : seen) {
      if (w == next) return refuse("the `" + std::string(next) + "` line is given twice");
    }
    return refuse("a bad `" + std::string(word) + "` line");
  };
  // Records the words that may come once. Rows and members go through lines.take directly, as they
  // repeat by right.
  auto take = [&](std::string_view word) {
    auto value = lines.take(word);
    if (value) seen.push_back(word);
    return value;
  };
  ParsedPacket out;
  Packet& p = out.packet;
  if (!lines.take_exact(kPacketMagic)) return refuse("not a league packet (its first line)");
  auto kind = take("kind");
  if (!kind || (*kind != "scores" && *kind != "members" && *kind != "key")) return bad("kind");
  p.kind = *kind == "scores" ? PacketKind::kScores : *kind == "members" ? PacketKind::kMembers : PacketKind::kKey;
  auto league = take("league");
  if (!league || !valid_league_name(*league)) return bad("league");
  p.league = *league;
  auto from = take("from");
  auto from_address = from ? parse_address(*from) : std::nullopt;
  // One spelling for each address: "1:2/3", never "01:2/3" or "1:2/3.0".
  if (!from_address || format_address(*from_address) != *from) return bad("from");
  p.from = *from_address;
  auto bbs = take("bbs");
  if (!bbs || !valid_name(*bbs)) return bad("bbs");
  p.bbs = *bbs;
  auto seq_text = take("seq");
  auto seq = seq_text ? parse_unsigned(*seq_text) : std::nullopt;
  if (!seq || *seq == 0) return bad("seq");
  p.seq = *seq;
  auto sent = take("sent");
  if (!sent || !valid_sent(*sent)) return bad("sent");
  p.sent = *sent;
  std::size_t count = 0;
  if (p.kind == PacketKind::kScores) {
    // A sender that says nothing of a list holds none (one spelling: no
    // "list none"), as packets made before the line did.
    if (lines.next_is("list")) {
      // next_is has just matched, so the value is there. Going through `take` records the word,
      // and a second `list` line is then named as a repeat.
      p.list_seq = parse_unsigned(*take("list"));
      if (!p.list_seq || *p.list_seq == 0) return refuse("a bad `list` line");
    }
    auto month_text = take("month");
    auto month = month_text ? parse_month(*month_text) : std::nullopt;
    if (!month) return bad("month");
    p.month = *month;
    for (auto [word, field] : {std::pair{"champion", &p.champion}, std::pair{"alltime", &p.all_time}}) {
      auto value = take(word);
      if (!value) return bad(word);
      // The line is required even without a champion; "none" leaves the optional empty.
      if (*value == "none") continue;
      *field = parse_row(*value);
      if (!*field) return refuse(std::string("a bad `") + word + "` line");
    }
    while (lines.next_is("row")) {
      // Tested before the line is read, so row 2001 is refused and not stored.
      if (p.rows.size() >= kLinesMax) return refuse("too many rows");
      auto row = parse_row(*lines.take("row"));
      if (!row) return refuse("a bad `row` line (row " + std::to_string(p.rows.size() + 1) + ")");
      p.rows.push_back(std::move(*row));
    }
    count = p.rows.size();
  } else if (p.kind == PacketKind::kKey) {
    auto key_text = take("newkey");
    auto key = key_text ? from_hex<32>(*key_text) : std::nullopt;
    if (!key || to_hex(*key) != *key_text) return bad("newkey");
    p.new_key = *key;
  } else {
    while (lines.next_is("member")) {
      if (p.members.size() >= kLinesMax) return refuse("too many members");
      std::string_view t = *lines.take("member");
      const std::size_t a = t.find(' ');
      // A missing first blank carries npos into b, so one test covers both.
      const std::size_t b = a == std::string_view::npos ? a : t.find(' ', a + 1);
      if (b == std::string_view::npos) return refuse("a bad `member` line");
      auto addr = parse_address(t.substr(0, a));
      auto key = from_hex<32>(t.substr(a + 1, b - a - 1));
      std::string_view name = t.substr(b + 1);
      if (!addr || format_address(*addr) != t.substr(0, a) || !key || to_hex(*key) != t.substr(a + 1, b - a - 1) ||
          !valid_name(name)) {
        return refuse("a bad `member` line");
      }
      // One address may not appear with two keys. The scan grows with the square of the list,
      // which the cap above bounds.
      for (const Member& m : p.members) {
        if (m.address == *addr) return refuse("member " + format_address(*addr) + " is listed twice");
      }
      p.members.push_back(Member{*addr, *key, std::string(name)});
    }
    count = p.members.size();
  }
  auto end = take("end");
  auto end_count = end ? parse_unsigned(*end) : std::nullopt;
  if (!end) {
    // An empty word means the text stops here, and `end` itself means that line is malformed. A
    // header word seen before is reported as a repeat; another word, such as `rank`, is named as
    // out of place.
    if (!lines.next_word().empty() && lines.next_word() != "end") {
      for (std::string_view w : seen) {
        if (w == lines.next_word()) return bad("end");
      }
      return refuse("a `" + std::string(lines.next_word()) + "` line where `end` belongs");
    }
    return refuse("truncated or a bad `end` line");
  }
  if (!end_count || *end_count != count) return refuse("truncated or a bad `end` line");
  // Ends just past the LF of the `end` line, so the view is byte for byte the text sign_packet
  // signed. It points into `bytes`, which the caller must keep alive.
  out.body = bytes.substr(0, lines.pos());
  auto signature_text = lines.take("signature");
  auto signature = signature_text ? from_hex<64>(*signature_text) : std::nullopt;
  // Lower case only: one signature has one spelling.
  if (!signature || to_hex(*signature) != *signature_text) {
    if (lines.next_word() == "end") return refuse("the `end` line is given twice");
    return refuse("truncated or a bad `signature` line");
  }
  // Bytes after the signature line are not covered by the signature, so a packet with a tail must
  // fail here.
  if (lines.pos() != bytes.size()) {
    if (lines.next_word() == "signature") return refuse("the `signature` line is given twice");
    return refuse("bytes after the signature");
  }
  out.signature = *signature;
  *parsed = std::move(out);
  return true;
}

bool signed_by(std::string_view bytes, const PublicKey& key) {
  ParsedPacket parsed;
  // Parsing comes first because it finds the body and the signature that verify needs.
  return parse_packet(bytes, &parsed, nullptr) && verify(parsed.body, parsed.signature, key);
}

bool same_scores(const Packet& a, const Packet& b) {
  // Leaves out seq, sent and list_seq, so a resend with a newer sequence still compares equal.
  // Rows compare in order. The members and new_key take no part, so this suits score packets.
  return a.kind == b.kind && a.league == b.league && a.from == b.from && a.bbs == b.bbs && a.month == b.month &&
         a.champion == b.champion && a.all_time == b.all_time && a.rows == b.rows;
}

}  // namespace zarn::league
