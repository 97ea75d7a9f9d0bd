/*
 * Tests the packet text with GoogleTest: round trips of the three kinds, then damaged, truncated
 * and misspelled packets. scores() builds a plain packet that most tests alter, either as a struct
 * before signing or as text that is signed again, so that a refusal comes from the form and not
 * from a stale signature. One test carries well-formed packets on to check_scores, where
 * membership, key, sequence and month decide. Keys are made afresh in each test that signs.
 */
#include "league/packet.h"

#include <gtest/gtest.h>

#include <functional>

#include "league/members.h"
#include "league/test_support.h"
#include "league/toss.h"

namespace zarn::league {
namespace {

using testing::new_keys;
using testing::parsed_packet;

// The kind stays at its default, scores, and all_time and list_seq stay unset. Other tests search
// the written text for these exact values, so changing one here means changing their edits too.
Packet scores(const FtnAddress& from) {
  Packet p;
  p.league = "ZKL";
  p.from = from;
  p.bbs = "The Rusty Anchor";
  p.seq = 1766671234567;
  p.sent = "2026-12-25 14:20:00";
  p.month = *parse_month("2026-12");
  p.champion = ScoreRow{500, "12-01-2026", "Old Champ"};
  // The second row covers a negative account and a name byte above 0x7F. The literal is split
  // because in "\x8eb" the b would be read as part of the hex escape.
  p.rows = {{1250, "12-20-2026", "Ann Smith"},
            {-40, "12-21-2026",
             "B\x8e"
             "b"}};
  return p;
}

TEST(LeaguePacket, ScoresReadBackAsWritten) {
  const testing::KeyPair k = new_keys();
  // The last part of the address is 0 and is not written: the line reads "from 1:234/5".
  const Packet p = scores({1, 234, 5, 0});
  const std::string bytes = sign_packet(p, k.secret);
  std::string why;
  auto parsed = parsed_packet(bytes, &why);
  ASSERT_TRUE(parsed) << why;
  EXPECT_TRUE(same_scores(parsed->packet, p));
  // same_scores leaves out seq and sent, so they are compared by themselves.
  EXPECT_EQ(parsed->packet.seq, p.seq);
  EXPECT_EQ(parsed->packet.sent, p.sent);
  EXPECT_FALSE(parsed->packet.all_time);
  EXPECT_TRUE(verify(parsed->body, parsed->signature, k.pub));
  EXPECT_TRUE(signed_by(bytes, k.pub));
  // A fresh key shows that a well-formed packet is not enough: the same bytes fail under a key
  // that did not sign them.
  EXPECT_FALSE(signed_by(bytes, new_keys().pub));
  // Readable: the header words and the rows are plain lines, the signature last.
  EXPECT_NE(bytes.find("\nrow 1250 12-20-2026 Ann Smith\n"), std::string::npos);
  // Counted from the end: the final LF is 1 byte, the hex digits are 128, and "\nsignature " is
  // 11. The search starts before the final LF.
  EXPECT_EQ(bytes.rfind("\nsignature ", bytes.size() - 2), bytes.size() - 1 - 128 - 11);
}

TEST(LeaguePacket, MemberListReadsBackAsWritten) {
  const testing::KeyPair k = new_keys();
  LeagueConfig cfg;
  cfg.league = "ZKL";
  cfg.address = FtnAddress{1, 1, 1, 0};
  cfg.bbs = "Hub";
  // Given out of address order on purpose, so the checks below show that the written list is
  // sorted.
  cfg.members = {{{2, 5, 6, 7}, new_keys().pub, "A point"}, {{1, 1, 1, 0}, k.pub, "Hub"}};
  const std::string bytes = sign_packet(member_list_packet(cfg, 9, "2026-12-25 14:20:00"), k.secret);
  auto parsed = parsed_packet(bytes);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->packet.members.size(), 2u);
  EXPECT_EQ(parsed->packet.members[0].address, (FtnAddress{1, 1, 1, 0}));  // in address order
  EXPECT_EQ(parsed->packet.members[1].bbs, "A point");
  // The two lists hold the same members in different orders, so equal digests show that the order
  // does not matter here.
  EXPECT_EQ(members_digest(parsed->packet.members), members_digest(cfg.members));
}

// Any one byte changed, anywhere, and the packet is refused by its form or
// by its signature.
TEST(LeaguePacket, AFlippedByteAnywhereIsRefused) {
  const testing::KeyPair k = new_keys();
  const std::string bytes = sign_packet(scores({1, 234, 5, 0}), k.secret);
  // 0x01 changes the lowest bit, 0x80 the highest, and 0x20 the case of a letter. The last one
  // matters in the signature line: upper case hex could decode to the same signature, and the
  // lower case rule is what refuses it.
  for (unsigned char mask : {0x01, 0x20, 0x80}) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      std::string bad = bytes;
      bad[i] = static_cast<char>(bad[i] ^ mask);
      auto parsed = parsed_packet(bad);
      // Either outcome counts as refused. A changed letter in a name may still parse, and then the
      // signature must fail.
      EXPECT_FALSE(parsed && verify(parsed->body, parsed->signature, k.pub)) << "byte " << i << " ^ " << int(mask);
    }
  }
}

TEST(LeaguePacket, TruncatedAtEveryLengthIsRefused) {
  const std::string bytes = sign_packet(scores({1, 234, 5, 0}), new_keys().secret);
  // Runs from the empty text to the packet without its final LF. No signature is checked, so the
  // form alone has to notice each cut.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(parsed_packet(bytes.substr(0, n))) << n;
  }
  // A refusal leaves what the caller held: no half-read packet.
  ParsedPacket held;
  // A value the packet does not have, so a write to `held` would show.
  held.packet.seq = 42;
  // Cut by one byte, the packet fails at its very last line, when the rows have already been read
  // into the parser's local result.
  EXPECT_FALSE(parse_packet(bytes.substr(0, bytes.size() - 1), &held, nullptr));
  EXPECT_EQ(held.packet.seq, 42u);
  EXPECT_TRUE(held.packet.rows.empty());
  EXPECT_FALSE(parsed_packet(bytes + "x"));
  // Another spelling of the same address is another packet, not this one.
  for (const char* from : {"from 01:234/5\n", "from 1:234/5.0\n", "from 1:0234/5\n"}) {
    std::string other = bytes;
    // 13 is the length of "from 1:234/5\n". The text is not signed again, because the `from` line
    // is refused before the signature is reached.
    other.replace(other.find("from 1:234/5\n"), 13, from);
    EXPECT_FALSE(parsed_packet(other)) << from;
  }
  // The lines are all in order here; the refusal comes from the one byte left over after the
  // signature.
  EXPECT_FALSE(parsed_packet(bytes + "\n"));
}

// The body of a scores packet with `row` as its one row line, signed.
std::string with_row(const std::string& row, const SecretKey& secret) {
  Packet p = scores({1, 234, 5, 0});
  // A row with a name that is easy to find. Swapping the text afterwards lets a test write rows
  // that a ScoreRow could not express, such as "01" for the account.
  p.rows = {{1, "12-01-2026", "PLACEHOLDER"}};
  std::string body = packet_body(p);
  // 28 is the length of the text searched for. The packet still has one row, so "end 1" stays
  // right, and the body is signed after the swap.
  body.replace(body.find("row 1 12-01-2026 PLACEHOLDER"), 28, "row " + row);
  return body + "signature " + to_hex(sign(body, secret)) + "\n";
}

TEST(LeaguePacket, RowsOutsideTheFormAreRefusedEvenWhenSigned) {
  const SecretKey secret = new_keys().secret;
  // These two show that with_row makes packets that read, so the refusals below are down to the
  // row itself.
  EXPECT_TRUE(parsed_packet(with_row("1 12-01-2026 Ann", secret)));
  EXPECT_TRUE(parsed_packet(with_row("1 - Ann", secret)));
  // The control bytes are found by the scan of the whole text before any line is read; the other
  // rows fail in parse_row. The 16 digit account is one above the limit of 999999999999999.
  const std::string kRows[] = {
      "1 12-01-2026 A\x07nn",                  // a control byte
      "1 12-01-2026 A\x7fnn",                  // DEL
      "1 12-01-2026 " + std::string(31, 'x'),  // 31 characters
      "1 12-01-2026 ",                         // no name
      "01 12-01-2026 Ann",                     // two spellings of one number
      "-0 12-01-2026 Ann",                     //
      "1000000000000000 12-01-2026 Ann",       // 16 digits
      "1 12/01/2026 Ann",                      // another date form
      "1  12-01-2026 Ann",                     // two blanks
      "x 12-01-2026 Ann",                      //
      "1 12-01-2026 ../../etc/passwd\r",       // a CR
  };
  for (const std::string& row : kRows) {
    std::string why;
    EXPECT_FALSE(parsed_packet(with_row(row, secret), &why)) << row;
  }
  // A packet larger than 64 KiB is refused before anything else is read.
  std::string why;
  EXPECT_FALSE(parsed_packet(std::string(kPacketMax + 1, 'a'), &why));
  // Such a text would also fail as having no proper first line, so the exact reason proves that
  // the size is tested first.
  EXPECT_EQ(why, "larger than 64 KiB");
}

// The checks of a toss on a score packet that reads well: every refusal.
TEST(LeaguePacket, TossRefusesEachFaultForItsReason) {
  const testing::KeyPair member = new_keys();
  const testing::KeyPair rogue = new_keys();
  RunContext ctx;
  ctx.config.league = "ZKL";
  ctx.config.address = FtnAddress{1, 1, 1, 0};
  ctx.config.hub_is_self = true;
  // A fixed clock, so the cases about a sequence or a month ahead of it do not depend on the day
  // the test runs.
  set_times(ctx, testing::test_time(2026, 12, 25));
  const FtnAddress kMember{1, 234, 5, 0};
  const std::vector<Member> members = {{kMember, member.pub, "The Rusty Anchor"}};
  const Packet good = scores(kMember);
  // The packet already held for this member; the cases marked with_kept are judged against it.
  Kept kept{sign_packet(good, member.secret), good, 0};

  // `bytes` is a function so that a case can alter its own copy of `good` and sign it in place.
  // `why` is a part of the expected reason, not the whole of it.
  struct Case {
    const char* what;
    std::function<std::string()> bytes;
    bool with_kept;
    const char* why;  // nullptr: taken
  };
  auto signed_with = [](Packet p, const SecretKey& k) { return sign_packet(p, k); };
  // Each refused case departs from `good` in one respect and, but for the one with another key, is
  // signed by the member. That way the reason found belongs to the fault in the title.
  const Case kCases[] = {
      {"a first packet", [&] { return signed_with(good, member.secret); }, false, nullptr},
      {"a newer packet",
       [&] {
         Packet p = good;
         p.seq += 1;
         return signed_with(p, member.secret);
       },
       true, nullptr},
      {"another league",
       [&] {
         Packet p = good;
         p.league = "OTHER";
         return signed_with(p, member.secret);
       },
       false, "of another league"},
      {"a non-member",
       [&] {
         Packet p = good;
         p.from = {1, 234, 6, 0};
         return signed_with(p, member.secret);
       },
       false, "not a member"},
      {"a member's address, another key", [&] { return signed_with(good, rogue.secret); }, false,
       "not signed by the member's key"},
      {"a replay",
       [&] {
         // Same sequence as the kept packet but other rows, so the bytes differ: an equal sequence
         // is not newer. The identical bytes get another verdict, tested after the loop.
         Packet p = good;
         p.rows.pop_back();
         return signed_with(p, member.secret);
       },
       true, "not newer"},
      {"an older packet",
       [&] {
         Packet p = good;
         p.seq -= 1;
         return signed_with(p, member.secret);
       },
       true, "not newer"},
      {"a sequence two days ahead of the clock",
       [&] {
         Packet p = good;
         // 86'400'000 is a day in milliseconds, so this lies a full day beyond the one day
         // allowed.
         p.seq = ctx.now_ms + 2 * 86'400'000ULL;
         return signed_with(p, member.secret);
       },
       false, "more than a day ahead of this BBS's clock"},
      {"the largest sequence",
       [&] {
         Packet p = good;
         // The largest number the parser reads. It is newer than the kept one and must be refused
         // all the same.
         p.seq = 9'999'999'999'999'999'999ULL;
         return signed_with(p, member.secret);
       },
       true, "more than a day ahead"},
      {"next month, a week early",
       [&] {
         Packet p = good;
         // January 2027 while the clock stands at 25 December 2026.
         p.month += 1;
         return signed_with(p, member.secret);
       },
       false, "in the future"},
  };
  for (const Case& c : kCases) {
    const std::string bytes = c.bytes();
    auto parsed = parsed_packet(bytes);
    // The form must be good in every case, so that the verdict comes from check_scores.
    ASSERT_TRUE(parsed) << c.what;
    std::string why;
    const Verdict v = check_scores(ctx, members, *parsed, bytes, c.with_kept ? &kept : nullptr, &why);
    if (!c.why) {
      EXPECT_EQ(v, Verdict::kTake) << c.what << ": " << why;
    } else {
      EXPECT_EQ(v, Verdict::kRefuse) << c.what;
      EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    }
  }
  // The very packet kept, found again (a toss killed before it removed it).
  auto again = parsed_packet(kept.bytes);
  std::string why;
  // Identical bytes are neither taken again nor refused.
  EXPECT_EQ(check_scores(ctx, members, *again, kept.bytes, &kept, &why), Verdict::kDealtWith);
  // A kept sequence beyond the bound (an older door took it) bars no packet.
  Packet ahead = good;
  ahead.seq = 9'999'999'999'999'999'999ULL;
  const Kept kept_ahead{sign_packet(ahead, member.secret), ahead, 0};
  const std::string fresh = sign_packet(good, member.secret);
  // The fresh sequence is far below the kept one, so a plain comparison would refuse it. Were that
  // so, one sequence too far ahead would shut the member out.
  EXPECT_EQ(check_scores(ctx, members, *parsed_packet(fresh), fresh, &kept_ahead, &why), Verdict::kTake) << why;
  // Next month is no longer the future on the last day of this one.
  set_times(ctx, testing::test_time(2026, 12, 31));
  Packet next = good;
  next.month += 1;
  const std::string bytes = sign_packet(next, member.secret);
  EXPECT_EQ(check_scores(ctx, members, *parsed_packet(bytes), bytes, nullptr, &why), Verdict::kTake) << why;
}

// A packet re-signed after `edit` changed its body: refused for the fault's
// own reason, or read.
TEST(LeaguePacket, RefusalsNameTheFault) {
  const SecretKey secret = new_keys().secret;
  Packet p = scores({1, 234, 5, 0});
  p.rows = {{1, "12-01-2026", "Ann"}};
  const std::string body = packet_body(p);
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string b = body;
    const std::size_t at = b.find(from);
    // ASSERT_NE would not compile here, as it returns without a value and this lambda returns a
    // string.
    EXPECT_NE(at, std::string::npos) << from;
    b.replace(at, from.size(), to);
    // Signed after the edit, so the signature fits the edited text.
    return b + "signature " + to_hex(sign(b, secret)) + "\n";
  };
  struct Case {
    std::string from, to;
    const char* why;  // nullptr: read
  };
  // The first groups cover control bytes, repeated lines and a line out of place, then come dates.
  // 02-29-2028 and second 60 must read, while 1900-02-28 is a real day but lies before 1980. Of
  // the two large sequences, 10000000000000000000 is one above the limit and 18446744073709551616
  // is 2^64, which would wrap to 0 if overflow went unnoticed. A sign or a blank in place of a
  // digit is refused in dates, times and months. The `list` cases put their line before `month`,
  // where the reader looks for it.
  const Case kCases[] = {
      {"row 1 12-01-2026 Ann\n", "row 1 12-01-2026 A\x1bnn\n", "a control byte (0x1b) in line 11 (`row`)"},
      {"bbs The", "bbs \x7fThe", "a control byte (0x7f) in line 5 (`bbs`)"},
      {"league ZKL\n", "league ZKL\nleague ZKL\n", "the `league` line is given twice"},
      {"seq 1766671234567\n", "seq 1766671234567\nseq 1766671234568\n", "the `seq` line is given twice"},
      {"alltime none\n", "alltime none\nchampion none\n", "the `champion` line is given twice"},
      {"row 1 12-01-2026 Ann\n", "row 1 12-01-2026 Ann\nmonth 2026-12\n", "the `month` line is given twice"},
      {"end 1\n", "end 1\nend 1\n", "the `end` line is given twice"},
      {"row 1 12-01-2026 Ann\n", "row 1 12-01-2026 Ann\nrank 1\n", "a `rank` line where `end` belongs"},
      {"row 1 12-01-2026", "row 1 99-99-0000", "a bad `row` line (row 1)"},
      {"row 1 12-01-2026", "row 1 02-29-2026", "a bad `row` line (row 1)"},
      {"row 1 12-01-2026", "row 1 04-31-2026", "a bad `row` line (row 1)"},
      {"row 1 12-01-2026", "row 1 02-29-2028", nullptr},
      {"champion 500 12-01-2026", "champion 500 13-01-2026", "a bad `champion` line"},
      {"sent 2026-12-25 14:20:00", "sent 2027-99-99 99:99:99", "a bad `sent` line"},
      {"sent 2026-12-25 14:20:00", "sent 2026-12-25 24:00:00", "a bad `sent` line"},
      {"sent 2026-12-25 14:20:00", "sent 2026-12-31 23:59:60", nullptr},
      // The numbers' edges: 19 digits at most, one spelling, no sign but an account's "-".
      {"seq 1766671234567", "seq 10000000000000000000", "a bad `seq` line"},
      {"seq 1766671234567", "seq 18446744073709551616", "a bad `seq` line"},
      {"seq 1766671234567", "seq +1766671234567", "a bad `seq` line"},
      {"seq 1766671234567", "seq 01766671234567", "a bad `seq` line"},
      {"seq 1766671234567", "seq -1766671234567", "a bad `seq` line"},
      {"row 1 12-01-2026", "row -999999999999999 12-01-2026", nullptr},
      {"row 1 12-01-2026", "row -1000000000000000 12-01-2026", "a bad `row` line (row 1)"},
      {"row 1 12-01-2026", "row +1 12-01-2026", "a bad `row` line (row 1)"},
      {"row 1 12-01-2026", "row -01 12-01-2026", "a bad `row` line (row 1)"},
      {"row 1 12-01-2026", "row 1 +2-01-2026", "a bad `row` line (row 1)"},
      {"row 1 12-01-2026", "row 1 12-01-1979", "a bad `row` line (row 1)"},
      {"sent 2026-12-25 14:20:00", "sent 2026-12-25 -1:20:00", "a bad `sent` line"},
      {"sent 2026-12-25 14:20:00", "sent 2026-12-25 14: 0:00", "a bad `sent` line"},
      {"sent 2026-12-25 14:20:00", "sent 2000-02-29 00:00:00", nullptr},
      {"sent 2026-12-25 14:20:00", "sent 1900-02-28 00:00:00", "a bad `sent` line"},
      {"month 2026-12", "month +026-12", "a bad `month` line"},
      {"month 2026-12", "month 2026-+1", "a bad `month` line"},
      {"end 1", "end 01", "truncated or a bad `end` line"},
      {"month ", "list 0\nmonth ", "a bad `list` line"},
      {"month ", "list none\nmonth ", "a bad `list` line"},  // one spelling: no line holds none
      {"month ", "list 17\nlist 17\nmonth ", "the `list` line is given twice"},
      {"month ", "list 17\nmonth ", nullptr},
  };
  for (const Case& c : kCases) {
    std::string why;
    auto parsed = parsed_packet(edited(c.from, c.to), &why);
    if (!c.why) {
      EXPECT_TRUE(parsed) << c.to << ": " << why;
    } else {
      EXPECT_FALSE(parsed) << c.to;
      // The whole text is compared, so a change of wording in parse_packet has to be made here as
      // well.
      EXPECT_EQ(why, c.why) << c.to;
    }
  }
  std::string why;
  // The second line need not be a valid signature: once the first has been read, the reader looks
  // just at the word that follows.
  EXPECT_FALSE(parsed_packet(body + "signature " + to_hex(sign(body, secret)) + "\nsignature 00\n", &why));
  EXPECT_EQ(why, "the `signature` line is given twice");
}

// A score packet says which member list its sender holds; one of the form
// before that line (no `list` line) holds none.
TEST(LeaguePacket, TheListHeldReadsBackAndTheOlderFormHoldsNone) {
  const testing::KeyPair k = new_keys();
  Packet p = scores({1, 234, 5, 0});
  p.list_seq = 1766670000000;
  // The packet text is a temporary, so `body`, a view into it, must not be used after this
  // statement. The fields of `packet` own their data.
  auto parsed = parsed_packet(sign_packet(p, k.secret));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->packet.list_seq, p.list_seq);
  // The form of a sender that holds no list, and of packets made before the line.
  p.list_seq.reset();
  std::string older = packet_body(p);
  EXPECT_EQ(older.find("\nlist "), std::string::npos) << older;
  // Builds the signature line by hand, the same way sign_packet does, from a body shown to have no
  // `list` line.
  older += "signature " + to_hex(sign(older, k.secret)) + "\n";
  std::string why;
  parsed = parsed_packet(older, &why);
  ASSERT_TRUE(parsed) << why;
  EXPECT_FALSE(parsed->packet.list_seq);
  EXPECT_TRUE(signed_by(older, k.pub));
  EXPECT_TRUE(same_scores(parsed->packet, p));
}

TEST(LeaguePacket, AKeyChangeReadsBackAsWritten) {
  const testing::KeyPair old_key = new_keys();
  const testing::KeyPair new_key = new_keys();
  Packet p = scores({1, 234, 5, 0});
  p.kind = PacketKind::kKey;
  // The month and the champion from scores() stay set, but packet_body does not write them for
  // this kind.
  p.rows.clear();
  p.new_key = new_key.pub;
  // The old key signs, so a receiver that knows just the old key can check who announces the new
  // one.
  const std::string bytes = sign_packet(p, old_key.secret);
  EXPECT_NE(bytes.find("\nkind key\n"), std::string::npos);
  // The `newkey` line comes right before `end` and is not counted, hence 0.
  EXPECT_NE(bytes.find("\nnewkey " + to_hex(new_key.pub) + "\nend 0\n"), std::string::npos) << bytes;
  auto parsed = parsed_packet(bytes);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->packet.kind, PacketKind::kKey);
  EXPECT_EQ(parsed->packet.new_key, new_key.pub);
  EXPECT_TRUE(signed_by(bytes, old_key.pub));
}

TEST(LeaguePacket, MonthsReadAndWrite) {
  EXPECT_EQ(format_month(*parse_month("2026-01")), "2026-01");
  // 2027 * 12 + 0 less 2026 * 12 + 11 is 1: the year's end is no gap.
  EXPECT_EQ(*parse_month("2027-01") - *parse_month("2026-12"), 1);
  // Months outside 1 to 12, texts that are not 7 characters long, another separator, and a year
  // before 1980.
  for (const char* bad : {"2026-13", "2026-00", "2026-1", "26-12", "2026/12", "1979-12"}) {
    EXPECT_FALSE(parse_month(bad)) << bad;
  }
}

}  // namespace
}  // namespace zarn::league
