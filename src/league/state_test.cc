// league.dat read back: from the file a line or a packet at a time, and
// from a string, alike; a file cut anywhere is refused, never half taken.
#include "league/state.h"

#include <gtest/gtest.h>

#include "league/test_support.h"
#include "testing/scratch_dir.h"

namespace zarn::league {
namespace {

LeagueState sample_state() {
  const testing::KeyPair keys = testing::new_keys();
  Packet p;
  p.league = "ZKL";
  p.from = FtnAddress{1, 1, 2, 0};
  p.bbs = "Node";
  p.seq = 7;
  p.sent = "2026-12-25 12:00:00";
  p.month = *parse_month("2026-12");
  p.rows = {{1250, "12-20-2026", "Ann"}, {300, "-", "Bob"}};
  LeagueState s;
  s.last_seq = 9;
  s.sent_digest = "abc";
  s.forwards.push_back(Forward{PacketKind::kScores, p.from, 7, std::nullopt, true});
  accept_packet(s, Kept{sign_packet(p, keys.secret), p, 1767000000});
  return s;
}

TEST(LeagueState, ReadsBackWhatItWroteFromTheFileAndFromText) {
  zarn::testing::ScratchDir dir;
  const LeagueState s = sample_state();
  std::string err;
  const std::string path = dir.path(kStateFileName);
  ASSERT_TRUE(save_state(path, s, &err)) << err;
  EXPECT_EQ(dir.get(kStateFileName), format_state(s));
  LeagueState from_file;
  ASSERT_TRUE(load_state(path, &from_file, &err)) << err;
  EXPECT_EQ(format_state(from_file), format_state(s));
  const Kept& kept = from_file.packets.at(FtnAddress{1, 1, 2, 0});
  EXPECT_EQ(kept.row_count, 2u);
  EXPECT_EQ(kept.best_row->name, "Ann");
  EXPECT_EQ(kept_rows(kept).size(), 2u);  // read again from the bytes
  EXPECT_EQ(from_file.forwards, s.forwards);
}

TEST(LeagueState, AFileCutAnywhereIsRefused) {
  zarn::testing::ScratchDir dir;
  const std::string whole = format_state(sample_state());
  const std::string path = dir.path(kStateFileName);
  for (std::size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    dir.put(kStateFileName, whole.substr(0, n));
    LeagueState from_file;
    LeagueState from_text;
    std::string file_err;
    std::string text_err;
    EXPECT_FALSE(load_state(path, &from_file, &file_err));
    EXPECT_FALSE(parse_state(whole.substr(0, n), &from_text, &text_err));
    EXPECT_EQ(file_err, path + ": " + text_err);
  }
}

// The numbers of league.dat: decimal digits in the field's range, a sign
// only where the field may be negative.
TEST(LeagueState, NumbersOutsideTheirFieldAreRefused) {
  const std::string whole = format_state(sample_state());
  struct Case {
    const char* last_seq;
    bool taken;
  };
  const Case kCases[] = {
      {"18446744073709551615", true},
      {"09", true},
      {"18446744073709551616", false},
      {"-9", false},
      {"+9", false},
      {" 9", false},
      {"9x", false},
      {"", false},
  };
  for (const Case& c : kCases) {
    std::string text = whole;
    text.replace(text.find("last-seq 9\n"), 11, "last-seq " + std::string(c.last_seq) + "\n");
    LeagueState s;
    std::string err;
    EXPECT_EQ(parse_state(text, &s, &err), c.taken) << c.last_seq << ": " << err;
    if (!c.taken) {
      EXPECT_EQ(err, "line 2: a bad last-seq") << c.last_seq;
    }
  }
}

}  // namespace
}  // namespace zarn::league
