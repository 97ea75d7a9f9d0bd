/*
 * Tests for reading league.cfg and for the checks made before a command runs, plus the FTN address
 * parser and writer both rest on. Each test hands text straight to parse_league_config, so no file
 * is read and the path argument serves only as the start of the error messages. Parsing judges one
 * line at a time; ready_for then judges whether the parsed lines suffice for a command, which is
 * why a text can parse and still be refused.
 */
#include "league/config.h"

#include <gtest/gtest.h>

#include "league/address.h"

namespace zarn::league {
namespace {

// 64 hex digits, the exact length a public key takes, so it decodes to 32 bytes of 0xAA.
const std::string kKey(64, 'a');

TEST(LeagueConfig, ReadsEveryKey) {
  // The text mixes both uses of '#': after the address it stands between blanks and starts a
  // comment, while in "#1" a digit follows and it stays in the name. The key line ends in CR LF
  // and its value must come out without the CR.
  const std::string text =
      "# a node\n"
      "league ZKL\n"
      "address 1:234/5.6   # a point\n"
      "bbs The #1 Anchor\n"
      "hub 1:234/0\n"
      "outbound /var/spool/ftn/out\n"
      "inbound /var/spool/ftn/in.sec\n"
      "key league.key\r\n"
      "hub-key " +
      kKey +
      "\n"
      "flavour crash\n";
  LeagueConfig c;
  std::string err;
  ASSERT_TRUE(parse_league_config(text, "league.cfg", &c, &err)) << err;
  EXPECT_EQ(c.league, "ZKL");
  EXPECT_EQ(format_address(*c.address), "1:234/5.6");
  EXPECT_EQ(c.bbs, "The #1 Anchor");
  EXPECT_EQ(format_address(*c.hub), "1:234/0");
  EXPECT_EQ(c.key, "league.key");
  EXPECT_EQ(c.flavour, Flavour::kCrash);
  EXPECT_TRUE(ready_for(c, Need::kRun, &err)) << err;
}

TEST(LeagueConfig, NamesTheFileTheLineAndTheFault) {
  struct Case {
    std::string line;
    std::string says;
  };
  // The control-byte case is written as two literals because "\x01b" would be read as the single
  // byte 0x1B.
  const Case kCases[] = {
      {"league TOOLONGNAME", "1 to 8 letters or digits"},
      {"league Z-K", "1 to 8 letters or digits"},
      {"address 1:234", "not an FTN address"},
      {"address 0:1/1", "not an FTN address"},
      {"address 1:70000/1", "not an FTN address"},
      {"address 1:1/1@fidonet", "not an FTN address"},
      {"bbs " + std::string(31, 'x'), "at most 30"},
      {"bbs A\x01"
       "b",
       "without control bytes"},
      {"hub nowhere", "`hub` takes"},
      {"hub-key 1234", "64 hex digits"},
      {"member 1:1/1 " + kKey, "`member ADDRESS PUBLIC-KEY BBS name`"},
      {"member 1:1/1 xyz Name", "64 hex digits"},
      {"flavour direct", "normal, crash or hold"},
      {"colour blue", "unknown key `colour`"},
      {"league", "needs a value"},
  };
  for (const Case& c : kCases) {
    // A fresh config for each case, so that nothing set by an earlier line can influence the next.
    LeagueConfig cfg;
    std::string err;
    // The comment line in front makes the bad line number 2, which shows that comment lines are
    // counted too.
    EXPECT_FALSE(parse_league_config("# first\n" + c.line + "\n", "/bbs/league.cfg", &cfg, &err)) << c.line;
    EXPECT_EQ(err.rfind("/bbs/league.cfg:2: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.line << " -> " << err;
  }
  LeagueConfig cfg;
  std::string err;
  // The two lines differ in name only: the address alone makes a duplicate.
  EXPECT_FALSE(parse_league_config("member 1:1/1 " + kKey + " A\nmember 1:1/1 " + kKey + " B\n", "c", &cfg, &err));
  EXPECT_NE(err.find("c:2: member 1:1/1 is listed twice"), std::string::npos) << err;
}

TEST(LeagueConfig, EachCommandNeedsItsLines) {
  LeagueConfig c;
  std::string err;
  ASSERT_TRUE(parse_league_config("key k\n", "league.cfg", &c, &err));
  EXPECT_TRUE(ready_for(c, Need::kKeygen, &err)) << err;
  EXPECT_FALSE(ready_for(c, Need::kRun, &err));
  EXPECT_EQ(err, "league.cfg: no `league` line");
  // The same config object is filled again. The last text below is a node's and expects the
  // missing `hub-key` to be named, so `hub self` from the earlier texts must not survive a new
  // parse.
  ASSERT_TRUE(parse_league_config("key k\nleague Z\naddress 1:1/1\nbbs B\nhub self\noutbound o\ninbound i\n",
                                  "league.cfg", &c, &err));
  EXPECT_FALSE(ready_for(c, Need::kRun, &err));
  EXPECT_EQ(err, "league.cfg: no `member` line");
  ASSERT_TRUE(
      parse_league_config("key k\nleague Z\naddress 1:1/1\nbbs B\nhub self\noutbound o\ninbound i\n"
                          "member 1:1/2 " +
                              kKey + " Other\n",
                          "league.cfg", &c, &err));
  EXPECT_FALSE(ready_for(c, Need::kRun, &err));
  EXPECT_NE(err.find("the hub's own address needs a `member` line"), std::string::npos) << err;
  ASSERT_TRUE(parse_league_config("key k\nleague Z\naddress 1:1/2\nbbs B\nhub 1:1/1\noutbound o\ninbound i\n",
                                  "league.cfg", &c, &err));
  EXPECT_FALSE(ready_for(c, Need::kRun, &err));
  EXPECT_EQ(err, "league.cfg: no `hub-key` line");
}

TEST(FtnAddress, ReadsAndWrites) {
  const char* kGood[] = {"1:234/5", "1:234/5.6", "4095:65535/65535.65535", "2:0/0"};
  for (const char* text : kGood) EXPECT_EQ(format_address(*parse_address(text)), text);
  // Point 0 is the node itself, so it is accepted on reading and dropped on writing.
  EXPECT_EQ(format_address(*parse_address("1:2/3.0")), "1:2/3");
  const char* kBad[] = {"", "1:2", "1:2/", ":2/3", "1:2/3.", "1:2/3.4.5", "1:2/3 ", "12345:1/1", "1:2/-3", "4096:1/1"};
  for (const char* text : kBad) EXPECT_FALSE(parse_address(text)) << text;
}

}  // namespace
}  // namespace zarn::league
