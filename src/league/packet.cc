#include "league/packet.h"

#include <charconv>

namespace zarn::league {
namespace {

constexpr std::int64_t kAccountLimit = 999'999'999'999'999;  // 15 digits
constexpr std::size_t kLinesMax = kPacketRowsMax;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool valid_date(std::string_view d) {
  if (d == "-") return true;
  if (d.size() != 10 || d[2] != '-' || d[5] != '-') return false;
  for (std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (!is_digit(d[i])) return false;
  }
  return true;
}

bool valid_sent(std::string_view s) {
  // YYYY-MM-DD HH:MM:SS
  if (s.size() != 19) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char want = (i == 4 || i == 7) ? '-' : i == 10 ? ' ' : (i == 13 || i == 16) ? ':' : '0';
    if (want == '0' ? !is_digit(s[i]) : s[i] != want) return false;
  }
  return true;
}

std::optional<std::int64_t> parse_account(std::string_view t) {
  bool negative = false;
  if (!t.empty() && t[0] == '-') {
    negative = true;
    t.remove_prefix(1);
  }
  if (t.empty() || t.size() > 15 || (t.size() > 1 && t[0] == '0')) return std::nullopt;
  std::int64_t v = 0;
  for (char c : t) {
    if (!is_digit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (negative && v == 0) return std::nullopt;
  return negative ? -v : v;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view t) {
  if (t.empty() || t.size() > 19 || (t.size() > 1 && t[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : t) {
    if (!is_digit(c)) return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

std::string row_text(const ScoreRow& r) { return std::to_string(r.account) + " " + r.date + " " + r.name; }

// "ACCOUNT DATE NAME": exactly one blank between the fields.
std::optional<ScoreRow> parse_row(std::string_view t) {
  const std::size_t a = t.find(' ');
  if (a == std::string_view::npos) return std::nullopt;
  const std::size_t b = t.find(' ', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  auto account = parse_account(t.substr(0, a));
  std::string_view date = t.substr(a + 1, b - a - 1);
  std::string_view name = t.substr(b + 1);
  if (!account || *account > kAccountLimit || !valid_date(date) || !valid_name(name)) return std::nullopt;
  return ScoreRow{*account, std::string(date), std::string(name)};
}

// Reads the lines of a packet in order; each `take` wants the next line to
// start with the word given.
class Lines {
 public:
  explicit Lines(std::string_view bytes) : bytes_(bytes) {}
  // The next line's value after "word "; nullopt when the next line is not so.
  std::optional<std::string_view> take(std::string_view word) {
    std::string_view line;
    if (!peek(&line)) return std::nullopt;
    if (line.size() <= word.size() || line.substr(0, word.size()) != word || line[word.size()] != ' ') {
      return std::nullopt;
    }
    pos_ += line.size() + 1;
    return line.substr(word.size() + 1);
  }
  bool take_exact(std::string_view whole) {
    std::string_view line;
    if (!peek(&line) || line != whole) return false;
    pos_ += line.size() + 1;
    return true;
  }
  bool next_is(std::string_view word) {
    std::string_view line;
    return peek(&line) && line.size() > word.size() && line.substr(0, word.size()) == word &&
           line[word.size()] == ' ';
  }
  std::size_t pos() const { return pos_; }

 private:
  // A whole line (ended by LF) without control bytes other than its LF.
  bool peek(std::string_view* line) const {
    const std::size_t eol = bytes_.find('\n', pos_);
    if (eol == std::string_view::npos) return false;
    *line = bytes_.substr(pos_, eol - pos_);
    for (char c : *line) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b == 0x7F) return false;
    }
    return true;
  }
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<MonthIndex> parse_month(std::string_view t) {
  if (t.size() != 7 || t[4] != '-') return std::nullopt;
  int year = 0;
  int month = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!is_digit(t[i])) return std::nullopt;
    year = year * 10 + (t[i] - '0');
  }
  if (!is_digit(t[5]) || !is_digit(t[6])) return std::nullopt;
  month = (t[5] - '0') * 10 + (t[6] - '0');
  if (month < 1 || month > 12 || year < 1980) return std::nullopt;
  return year * 12 + month - 1;
}

std::string format_month(MonthIndex m) {
  const int year = m / 12;
  const int month = m % 12 + 1;
  std::string out = std::to_string(year) + "-";
  if (month < 10) out += '0';
  return out + std::to_string(month);
}

std::string packet_body(const Packet& p) {
  std::string out = std::string(kPacketMagic) + "\n";
  out += p.kind == PacketKind::kScores ? "kind scores\n" : "kind members\n";
  out += "league " + p.league + "\n";
  out += "from " + format_address(p.from) + "\n";
  out += "bbs " + p.bbs + "\n";
  out += "seq " + std::to_string(p.seq) + "\n";
  out += "sent " + p.sent + "\n";
  std::size_t count = 0;
  if (p.kind == PacketKind::kScores) {
    out += "month " + format_month(p.month) + "\n";
    out += "champion " + (p.champion ? row_text(*p.champion) : std::string("none")) + "\n";
    out += "alltime " + (p.all_time ? row_text(*p.all_time) : std::string("none")) + "\n";
    for (const ScoreRow& r : p.rows) out += "row " + row_text(r) + "\n";
    count = p.rows.size();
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
  std::string body = packet_body(p);
  const Signature sig = sign(body, secret);
  return body + "signature " + to_hex(sig) + "\n";
}

std::optional<ParsedPacket> parse_packet(std::string_view bytes, std::string* why) {
  auto refuse = [&](std::string text) -> std::optional<ParsedPacket> {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  if (bytes.size() > kPacketMax) return refuse("larger than 64 KiB");
  Lines lines(bytes);
  ParsedPacket out;
  Packet& p = out.packet;
  if (!lines.take_exact(kPacketMagic)) return refuse("not a league packet (its first line)");
  auto kind = lines.take("kind");
  if (!kind || (*kind != "scores" && *kind != "members")) return refuse("a bad `kind` line");
  p.kind = *kind == "scores" ? PacketKind::kScores : PacketKind::kMembers;
  auto league = lines.take("league");
  if (!league || !valid_league_name(*league)) return refuse("a bad `league` line");
  p.league = *league;
  auto from = lines.take("from");
  auto from_address = from ? parse_address(*from) : std::nullopt;
  // One spelling for each address: "1:2/3", never "01:2/3" or "1:2/3.0".
  if (!from_address || format_address(*from_address) != *from) return refuse("a bad `from` line");
  p.from = *from_address;
  auto bbs = lines.take("bbs");
  if (!bbs || !valid_name(*bbs)) return refuse("a bad `bbs` line");
  p.bbs = *bbs;
  auto seq_text = lines.take("seq");
  auto seq = seq_text ? parse_unsigned(*seq_text) : std::nullopt;
  if (!seq || *seq == 0) return refuse("a bad `seq` line");
  p.seq = *seq;
  auto sent = lines.take("sent");
  if (!sent || !valid_sent(*sent)) return refuse("a bad `sent` line");
  p.sent = *sent;
  std::size_t count = 0;
  if (p.kind == PacketKind::kScores) {
    auto month_text = lines.take("month");
    auto month = month_text ? parse_month(*month_text) : std::nullopt;
    if (!month) return refuse("a bad `month` line");
    p.month = *month;
    for (auto [word, field] : {std::pair{"champion", &p.champion}, std::pair{"alltime", &p.all_time}}) {
      auto value = lines.take(word);
      if (!value) return refuse(std::string("a bad `") + word + "` line");
      if (*value == "none") continue;
      *field = parse_row(*value);
      if (!*field) return refuse(std::string("a bad `") + word + "` line");
    }
    while (lines.next_is("row")) {
      if (p.rows.size() >= kLinesMax) return refuse("too many rows");
      auto row = parse_row(*lines.take("row"));
      if (!row) return refuse("a bad `row` line (row " + std::to_string(p.rows.size() + 1) + ")");
      p.rows.push_back(std::move(*row));
    }
    count = p.rows.size();
  } else {
    while (lines.next_is("member")) {
      if (p.members.size() >= kLinesMax) return refuse("too many members");
      std::string_view t = *lines.take("member");
      const std::size_t a = t.find(' ');
      const std::size_t b = a == std::string_view::npos ? a : t.find(' ', a + 1);
      if (b == std::string_view::npos) return refuse("a bad `member` line");
      auto addr = parse_address(t.substr(0, a));
      auto key = from_hex<32>(t.substr(a + 1, b - a - 1));
      std::string_view name = t.substr(b + 1);
      if (!addr || format_address(*addr) != t.substr(0, a) || !key || to_hex(*key) != t.substr(a + 1, b - a - 1) || !valid_name(name)) {
        return refuse("a bad `member` line");
      }
      for (const Member& m : p.members) {
        if (m.address == *addr) return refuse("member " + format_address(*addr) + " is listed twice");
      }
      p.members.push_back(Member{*addr, *key, std::string(name)});
    }
    count = p.members.size();
  }
  auto end = lines.take("end");
  auto end_count = end ? parse_unsigned(*end) : std::nullopt;
  if (!end_count || *end_count != count) return refuse("truncated or a bad `end` line");
  out.body = bytes.substr(0, lines.pos());
  auto signature_text = lines.take("signature");
  auto signature = signature_text ? from_hex<64>(*signature_text) : std::nullopt;
  // Lower case only: one signature has one spelling.
  if (!signature || to_hex(*signature) != *signature_text) return refuse("truncated or a bad `signature` line");
  if (lines.pos() != bytes.size()) return refuse("bytes after the signature");
  out.signature = *signature;
  return out;
}

bool signed_by(std::string_view bytes, const PublicKey& key) {
  auto parsed = parse_packet(bytes, nullptr);
  return parsed && verify(parsed->body, parsed->signature, key);
}

bool same_scores(const Packet& a, const Packet& b) {
  return a.kind == b.kind && a.league == b.league && a.from == b.from && a.bbs == b.bbs && a.month == b.month &&
         a.champion == b.champion && a.all_time == b.all_time && a.rows == b.rows;
}

}  // namespace zarn::league
