// Whole rounds of a league on this machine: a hub and nodes, each in its own
// working directory, the mailer played by TestLeague::carry.
#include "league/toss.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "league/outbox.h"
#include "league/send.h"
#include "league/test_support.h"
#include "testing/scratch_dir.h"

namespace zarn::league {
namespace {

using testing::player_line;
using testing::TestLeague;

std::string players(const std::string& champion, std::vector<std::pair<std::string, std::string>> rows) {
  std::string out = player_line(champion, champion.empty() ? "" : "12-01-2026", champion.empty() ? "" : " 700");
  for (const auto& [name, score] : rows) out += player_line(name, "12-20-2026", score);
  return out;
}

bool lists(const std::string& bulletin, const std::string& name) { return bulletin.find(name) != std::string::npos; }

// Tosses at `hub` killed at random moments up to `spread_us` in, `runs`
// times, each from `reset()`'s state and each followed by a whole toss and
// `check(run)`; how many were really cut short.
int kill_tosses_at_random(testing::Site& hub, unsigned seed, int runs, long long spread_us,
                          const std::function<void()>& reset, const std::function<void(int)>& check) {
  std::mt19937 rng(seed);
  int interrupted = 0;
  for (int run = 0; run < runs; ++run) {
    reset();
    const pid_t child = ::fork();
    if (child < 0) {
      ADD_FAILURE() << "fork";
      return interrupted;
    }
    if (child == 0) {
      hub.toss();
      ::_exit(0);
    }
    ::usleep(static_cast<useconds_t>(rng() % static_cast<unsigned long long>(spread_us)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) ++interrupted;
    std::string err;
    EXPECT_TRUE(hub.toss(&err)) << err;
    check(run);
  }
  return interrupted;
}

class LeagueRound : public ::testing::Test {
 protected:
  void SetUp() override {
    alarm(240);
    league_.hub().put("ZARN.dat", players("", {{"Hubert", " 900"}}));
    league_.node(1).put("ZARN.dat", players("Champ One", {{"Ann", " 1250"}, {"Bob", " 300"}}));
    league_.node(2).put("ZARN.dat", players("", {{"Cid", " 40"}}));
  }
  void TearDown() override { alarm(0); }
  // Every BBS sends, the hub tosses, the nodes toss.
  void round() {
    for (auto& site : league_.sites) ASSERT_TRUE(site->send(&err_)) << err_;
    league_.carry_all();
    ASSERT_TRUE(league_.hub().toss(&err_)) << err_;
    league_.carry_all();
    for (int n = 1; n <= 2; ++n) ASSERT_TRUE(league_.node(n).toss(&err_)) << err_;
  }
  zarn::testing::ScratchDir root_;
  TestLeague league_{root_, 2};
  std::string err_;
};

TEST_F(LeagueRound, EveryMemberListsEveryPlayer) {
  round();
  for (auto& site : league_.sites) {
    const std::string ascii = site->file("ZARNLEAG.ASC");
    for (const char* name : {"Hubert", "Ann", "Bob", "Cid"}) EXPECT_TRUE(lists(ascii, name)) << site->dir << name;
    EXPECT_TRUE(lists(ascii, "  1.  Ann")) << ascii;
    EXPECT_TRUE(lists(site->file("ZARNLEAG.ANS"), "Hubert"));
    EXPECT_TRUE(lists(site->file("ZARNLEAG.html"), "Hubert")) << "the web page beside the ANSI bulletin";
    EXPECT_TRUE(site->files_in("in").empty()) << site->dir;
    EXPECT_TRUE(site->files_in("league.bad").empty()) << site->dir;
    EXPECT_TRUE(site->notes.empty()) << site->notes[0];
  }
  // What the mailer carried is gone from league.out/, and nothing is left to queue.
  for (auto& site : league_.sites) {
    EXPECT_TRUE(site->files_in("league.out").empty()) << site->dir;
    EXPECT_TRUE(site->state().forwards.empty());
  }
  // A send of the same rows sends nothing; new rows go round again.
  ASSERT_TRUE(league_.node(2).send(&err_));
  EXPECT_EQ(league_.carry_all(), 0);
  league_.node(2).put("ZARN.dat", players("", {{"Cid", " 4000"}}));
  league_.node(2).now += std::chrono::seconds(5);
  ASSERT_TRUE(league_.node(2).send(&err_));
  EXPECT_EQ(league_.carry_all(), 1);
  ASSERT_TRUE(league_.hub().toss(&err_));
  EXPECT_EQ(league_.carry_all(), 1);  // to node 1 alone
  ASSERT_TRUE(league_.node(1).toss(&err_));
  EXPECT_TRUE(lists(league_.node(1).file("ZARNLEAG.ASC"), "  1.  Cid"));
}

// A packet lost after the mailer took it (a hub's binkd that put it in its
// non-secure inbound): the next day's send sends the same rows again, and
// `send --again` does at once.
TEST_F(LeagueRound, ALostPacketIsSentAgainWithAgainAndTheNextDay) {
  round();
  testing::Site& node = league_.node(1);
  node.put("ZARN.dat", players("Champ One", {{"Ann", " 1250"}, {"Bob", " 300"}, {"Lost", " 5000"}}));
  node.now += std::chrono::minutes(1);
  ASSERT_TRUE(node.send(&err_)) << err_;
  EXPECT_EQ(league_.carry(node, league_.hub()), 1);
  for (const std::string& name : league_.hub().files_in("in"))
    std::filesystem::remove(league_.hub().inbound() + "/" + name);
  // The same day: nothing new, and it says how to send anyway.
  node.now += std::chrono::minutes(1);
  ASSERT_TRUE(node.send(&err_)) << err_;
  ASSERT_EQ(node.notes.size(), 1u);
  EXPECT_NE(node.notes[0].find("--again"), std::string::npos) << node.notes[0];
  EXPECT_EQ(league_.carry(node, league_.hub()), 0);
  ASSERT_TRUE(node.send(&err_, true)) << err_;
  EXPECT_TRUE(node.notes.empty());
  EXPECT_EQ(league_.carry(node, league_.hub()), 1);
  ASSERT_TRUE(league_.hub().toss(&err_)) << err_;
  EXPECT_TRUE(league_.hub().notes.empty()) << league_.hub().notes[0];
  EXPECT_TRUE(lists(league_.hub().file("ZARNLEAG.ASC"), "  1.  Lost"));
  // Lost again: the next day's send (a daily event) sends it once more.
  league_.carry_all();
  node.now += std::chrono::minutes(1);
  ASSERT_TRUE(node.send(&err_, true)) << err_;
  EXPECT_EQ(league_.carry(node, league_.hub()), 1);
  for (const std::string& name : league_.hub().files_in("in"))
    std::filesystem::remove(league_.hub().inbound() + "/" + name);
  node.now += std::chrono::hours(24);
  league_.hub().now += std::chrono::hours(24);
  ASSERT_TRUE(node.send(&err_)) << err_;
  EXPECT_TRUE(node.notes.empty()) << node.notes[0];
  EXPECT_EQ(league_.carry(node, league_.hub()), 1);
  ASSERT_TRUE(league_.hub().toss(&err_)) << err_;
  EXPECT_TRUE(league_.hub().notes.empty()) << league_.hub().notes[0];
}

// More rows than a packet holds: the best that fit go, standard error says
// how many stayed out, and every member takes the packet.
TEST_F(LeagueRound, ASendPacksTheBestRowsThatFitAndSaysHowManyStayedOut) {
  struct Case {
    int rows;
    std::size_t name_length;
    bool full_count;  // the 2,000-row limit binds before the 64 KiB one
  };
  for (const Case c : {Case{2500, 4, true}, Case{1800, 30, false}}) {
    SCOPED_TRACE(c.rows);
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < c.rows; ++i) {
      std::string name = std::to_string(i);
      name.resize(c.name_length, 'x');
      rows.emplace_back(name, " " + std::to_string(1'000'000 + i));
    }
    testing::Site& node = league_.node(1);
    node.put("ZARN.dat", players("", rows));
    node.now += std::chrono::minutes(1);
    ASSERT_TRUE(node.send(&err_)) << err_;
    ASSERT_EQ(node.notes.size(), 1u);
    const LeagueState state = node.state();
    const Kept& own = state.packets.at(*node.config.address);
    EXPECT_LE(own.bytes.size(), kPacketMax);
    const std::size_t kept = c.full_count ? kPacketRowsMax : own.row_count;
    EXPECT_EQ(own.row_count, kept);
    EXPECT_NE(node.notes[0].find(std::to_string(c.rows - static_cast<int>(kept)) + " of " + std::to_string(c.rows) +
                                 " rows left out"),
              std::string::npos)
        << node.notes[0];
    // The best stayed: the highest account is in, the lowest out.
    EXPECT_NE(own.bytes.find(" " + std::to_string(1'000'000 + c.rows - 1) + " "), std::string::npos);
    EXPECT_EQ(own.bytes.find(" 1000000 "), std::string::npos);
    ASSERT_EQ(league_.carry(node, league_.hub()), 1);
    ASSERT_TRUE(league_.hub().toss(&err_)) << err_;
    EXPECT_TRUE(league_.hub().notes.empty()) << league_.hub().notes[0];
    EXPECT_TRUE(league_.hub().files_in("league.bad").empty());
  }
}

// A packet every member would refuse (its month ahead of the clock: a
// player file dated wrong) is neither kept nor queued.
TEST_F(LeagueRound, ASendNeverKeepsOrQueuesAPacketItWouldRefuse) {
  testing::Site& node = league_.node(1);
  node.put("ZARN.dat", player_line("", "02-01-2027", "") + player_line("Ann", "02-01-2027", " 5"));
  EXPECT_FALSE(node.send(&err_));
  EXPECT_NE(err_.find("would be refused (its month 2027-02 is in the future)"), std::string::npos) << err_;
  EXPECT_TRUE(node.state().packets.empty());
  EXPECT_TRUE(node.files_in("league.out").empty());
  EXPECT_EQ(league_.carry(node, league_.hub()), 0);
}

// A league.dat that holds a packet no member takes (an older door kept its
// own oversized one) is mended: that packet goes, with one line, and the
// next send makes a good one.
TEST_F(LeagueRound, AKeptPacketNoMemberTakesIsDroppedFromLeagueDat) {
  testing::Site& node = league_.node(1);
  ASSERT_TRUE(node.send(&err_)) << err_;
  LeagueState state = node.state();
  Packet big = state.packets.at(*node.config.address).packet;
  big.rows.assign(kPacketRowsMax + 1, ScoreRow{5, "-", "Many"});
  state.packets.at(*node.config.address).bytes = sign_packet(big, node.keys.secret);
  node.put(kStateFileName, format_state(state));
  std::vector<std::string> dropped;
  std::string why;
  LeagueState mended;
  ASSERT_TRUE(load_state(node.dir + "/" + kStateFileName, &mended, &why, &dropped)) << why;
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_NE(dropped[0].find("the packet of 1:1/2 kept there is dropped: too many rows"), std::string::npos)
      << dropped[0];
  EXPECT_TRUE(mended.packets.empty());
  league_.carry_all();
  ASSERT_TRUE(node.send(&err_)) << err_;  // the rows of the last packet sent, but none is kept
  EXPECT_EQ(league_.carry(node, league_.hub()), 1);
  ASSERT_TRUE(league_.hub().toss(&err_)) << err_;
  EXPECT_TRUE(league_.hub().notes.empty()) << league_.hub().notes[0];
  EXPECT_TRUE(lists(league_.hub().file("ZARNLEAG.ASC"), "Ann"));
}

TEST_F(LeagueRound, ANewMonthCrownsLastMonthsBest) {
  round();
  // January at node 1: its reset kept Ann, its best of December, as the champion.
  for (auto& site : league_.sites) site->now = testing::test_time(2027, 1, 2);
  league_.node(1).put("ZARN.dat", player_line("Ann", "01-02-2027", " 1250") + player_line("Eve", "01-02-2027", " 15"));
  ASSERT_TRUE(league_.node(1).send(&err_)) << err_;
  league_.carry_all();
  ASSERT_TRUE(league_.hub().toss(&err_)) << err_;
  const std::string ascii = league_.hub().file("ZARNLEAG.ASC");
  EXPECT_TRUE(lists(ascii, "Standings of 2027-01")) << ascii;
  EXPECT_TRUE(lists(ascii, "Ann of Node 1 with $1,250")) << ascii;
  EXPECT_TRUE(lists(ascii, "  1.  Eve")) << ascii;
  EXPECT_FALSE(lists(ascii, "Hubert")) << ascii;  // December's rows are not January's standings
}

TEST_F(LeagueRound, TheHubRefusesARogueAndAReplay) {
  round();
  // A BBS with node 1's address and its own key.
  testing::Site rogue = league_.node(1);
  rogue.dir = root_.path("rogue");
  rogue.keys = testing::new_keys();
  rogue.config.outbound = rogue.dir + "/out";
  std::filesystem::create_directories(rogue.dir + "/out");
  rogue.put("ZARN.dat", players("", {{"Mallory", " 999999"}}));
  rogue.now += std::chrono::hours(1);
  ASSERT_TRUE(rogue.send(&err_)) << err_;
  EXPECT_EQ(league_.carry(rogue, league_.hub()), 1);
  // And node 1's first packet again, as a replay.
  const std::string first = league_.hub().state().packets.at(FtnAddress{1, 1, 2, 0}).bytes;
  league_.hub().put("in/replay.zkl", first);
  ASSERT_TRUE(league_.hub().toss(&err_)) << err_;
  ASSERT_EQ(league_.hub().notes.size(), 2u);
  // The replay is the very packet kept: removed, with a line.
  EXPECT_NE(league_.hub().notes[0].find("replay.zkl from 1:1/2: removed: an exact copy of a packet already taken"),
            std::string::npos)
      << league_.hub().notes[0];
  EXPECT_NE(league_.hub().notes[1].find("from 1:1/2: refused: not signed by the member's key"), std::string::npos)
      << league_.hub().notes[1];
  EXPECT_EQ(league_.hub().files_in("league.bad").size(), 1u);
  EXPECT_TRUE(league_.hub().files_in("in").empty());
  EXPECT_FALSE(lists(league_.hub().file("ZARNLEAG.ASC"), "Mallory"));
  EXPECT_EQ(league_.carry_all(), 0);  // nothing forwarded
}

TEST_F(LeagueRound, ANodeWithoutAMemberListKeepsScoresForLater) {
  ASSERT_TRUE(league_.node(1).send(&err_));
  league_.carry(league_.node(1), league_.hub());
  // The packet reaches node 2 before any member list (a sysop copied it).
  const std::vector<std::string> names = league_.hub().files_in("in");
  ASSERT_EQ(names.size(), 1u);
  league_.node(2).put("in/" + names[0], league_.hub().file("in/" + names[0]));
  ASSERT_TRUE(league_.node(2).toss(&err_));
  ASSERT_EQ(league_.node(2).notes.size(), 1u);
  EXPECT_NE(league_.node(2).notes[0].find("left in the inbound: no member list"), std::string::npos);
  EXPECT_EQ(league_.node(2).files_in("in").size(), 1u);
  // The hub's list comes: the packet is taken.
  ASSERT_TRUE(league_.hub().toss(&err_));
  league_.carry(league_.hub(), league_.node(2));
  ASSERT_TRUE(league_.node(2).toss(&err_));
  // The hub's forward is the copy left in the inbound: one is taken, the other removed.
  ASSERT_EQ(league_.node(2).notes.size(), 1u);
  EXPECT_NE(league_.node(2).notes[0].find("removed: an exact copy"), std::string::npos) << league_.node(2).notes[0];
  EXPECT_TRUE(league_.node(2).files_in("in").empty());
  EXPECT_TRUE(lists(league_.node(2).file("ZARNLEAG.ASC"), "Ann"));
}

TEST_F(LeagueRound, ABusyMailerLeavesPacketsQueuedUntilTheNextRun) {
  const std::string flag = league_.node(1).config.outbound + "/00010001.bsy";
  league_.node(1).put("out/00010001.bsy", "1\n");
  ASSERT_TRUE(league_.node(1).send(&err_));
  ASSERT_EQ(league_.node(1).notes.size(), 1u);
  EXPECT_NE(league_.node(1).notes[0].find("stay queued in league.out/"), std::string::npos);
  EXPECT_EQ(league_.node(1).files_in("league.out").size(), 1u);
  EXPECT_EQ(league_.carry(league_.node(1), league_.hub()), 0);
  std::filesystem::remove(flag);
  // The next run (a send with nothing new) lists it, once.
  ASSERT_TRUE(league_.node(1).send(&err_));
  ASSERT_TRUE(league_.node(1).send(&err_));
  EXPECT_EQ(league_.node(1).file("out/00010001.flo").size(),
            league_.node(1).dir.size() + std::string("^/league.out/").size() + 16 + 16 + 4 + 1);
  EXPECT_EQ(league_.carry(league_.node(1), league_.hub()), 1);
}

TEST_F(LeagueRound, MembersAddedLaterGetTheListAndEveryPacket) {
  round();
  // A third node joins: the hub's next run sends it the list and all packets.
  zarn::testing::ScratchDir more;
  TestLeague other(more, 1);
  testing::Site& joiner = other.node(1);
  joiner.config.address = FtnAddress{1, 1, 9, 0};
  joiner.config.hub_key = league_.hub().keys.pub;
  joiner.put("ZARN.dat", players("", {{"Zed", " 5"}}));
  league_.hub().config.members.push_back(Member{*joiner.config.address, joiner.keys.pub, "Joiner"});
  league_.hub().now += std::chrono::minutes(1);
  ASSERT_TRUE(league_.hub().toss(&err_)) << err_;
  EXPECT_EQ(league_.carry(league_.hub(), joiner), 4);  // the list and three packets
  EXPECT_EQ(league_.carry_all(), 2);                   // the new list for nodes 1 and 2
  ASSERT_TRUE(joiner.toss(&err_)) << err_;
  EXPECT_TRUE(joiner.notes.empty()) << joiner.notes[0];
  for (const char* name : {"Hubert", "Ann", "Cid"}) EXPECT_TRUE(lists(joiner.file("ZARNLEAG.ASC"), name)) << name;
}

// The hub's toss killed at random moments, run again after each kill: the
// same bulletins and state as a toss never interrupted, and every flow file
// names each packet once.
TEST_F(LeagueRound, ATossKilledAnywhereEndsAsOneNeverInterrupted) {
  for (auto& site : league_.sites) ASSERT_TRUE(site->send(&err_)) << err_;
  league_.carry_all();
  const std::vector<std::string> inbound = league_.hub().files_in("in");
  std::map<std::string, std::string> packets;
  for (const std::string& n : inbound) packets[n] = league_.hub().file("in/" + n);
  const LeagueState before = league_.hub().state();

  auto reset = [&] {
    std::filesystem::remove_all(league_.hub().dir + "/out");
    std::filesystem::remove_all(league_.hub().dir + "/league.out");
    std::filesystem::create_directories(league_.hub().dir + "/out");
    for (const auto& [n, bytes] : packets) league_.hub().put("in/" + n, bytes);
    ASSERT_TRUE(save_state(league_.hub().dir + "/league.dat", before, &err_));
  };
  auto outcome = [&] {
    std::string flows;
    for (const char* f : {"out/00010002.flo", "out/00010003.flo"}) flows += league_.hub().file(f) + "|";
    return std::make_tuple(league_.hub().file("ZARNLEAG.ASC"), league_.hub().file("ZARNLEAG.ANS"), flows,
                           league_.hub().files_in("league.out"), league_.hub().files_in("in"));
  };
  reset();
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(league_.hub().toss(&err_));
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  const auto clean = outcome();
  const std::string clean_state = league_.hub().file("league.dat");

  const int interrupted = kill_tosses_at_random(league_.hub(), 20, 60, 2 * took.count() + 500, reset, [&](int run) {
    EXPECT_EQ(outcome(), clean) << "run " << run;
    EXPECT_EQ(league_.hub().file("league.dat"), clean_state) << "run " << run;
    // The packets a killed toss took are only removed (a line says so).
    for (const std::string& note : league_.hub().notes) {
      EXPECT_NE(note.find("removed: an exact copy of a packet already taken"), std::string::npos) << note;
    }
  });
  EXPECT_GT(interrupted, 0);
}

// Copies an older hub made stay in league.out/ itself: a later run lists
// them where they are.
TEST_F(LeagueRound, AHubsCopiesInLeagueOutItselfAreStillListed) {
  league_.hub().put("out/00010003.bsy", "1\n");  // node 2's mailer holds its flow file
  for (auto& site : league_.sites) ASSERT_TRUE(site->send(&err_)) << err_;
  league_.carry_all();
  ASSERT_TRUE(league_.hub().toss(&err_)) << err_;
  ASSERT_EQ(league_.hub().notes.size(), 1u);
  const std::string dir = league_.hub().dir + "/league.out/";
  std::vector<std::string> moved;
  for (const std::string& name : league_.hub().files_in("league.out/001000100030000")) {
    std::filesystem::rename(dir + "001000100030000/" + name, dir + name);
    moved.push_back("^" + dir + name + "\n");
  }
  ASSERT_EQ(moved.size(), 3u);  // the member list, the hub's packet and node 1's
  std::filesystem::remove(league_.hub().dir + "/out/00010003.bsy");
  ASSERT_TRUE(league_.hub().toss(&err_)) << err_;
  EXPECT_TRUE(league_.hub().notes.empty()) << league_.hub().notes[0];
  const std::string flow = league_.hub().file("out/00010003.flo");
  for (const std::string& line : moved) EXPECT_NE(flow.find(line), std::string::npos) << flow;
  EXPECT_EQ(league_.carry(league_.hub(), league_.node(2)), 3);
  ASSERT_TRUE(league_.node(2).toss(&err_)) << err_;
  EXPECT_TRUE(lists(league_.node(2).file("ZARNLEAG.ASC"), "Ann"));
}

// A hub of 40 members makes its 1,560 copies, each in its destination's
// directory: every member's flow file names the list and each other member's packet once,
// and a toss killed anywhere ends as one never interrupted.
class ABigHub : public ::testing::Test {
 protected:
  static constexpr int kNodes = 40;
  void SetUp() override {
    alarm(280);
    for (int n = 1; n <= kNodes; ++n) {
      league_.node(n).put("ZARN.dat", players("", {{"Player " + std::to_string(n), " " + std::to_string(n * 10)}}));
      ASSERT_TRUE(league_.node(n).send(&err_)) << err_;
    }
    league_.carry_all();
    for (const std::string& n : league_.hub().files_in("in")) packets_[n] = league_.hub().file("in/" + n);
    before_ = league_.hub().state();
  }
  void TearDown() override { alarm(0); }
  void reset() {
    std::filesystem::remove_all(league_.hub().dir + "/out");
    std::filesystem::remove_all(league_.hub().dir + "/league.out");
    std::filesystem::create_directories(league_.hub().dir + "/out");
    for (const auto& [n, bytes] : packets_) league_.hub().put("in/" + n, bytes);
    ASSERT_TRUE(save_state(league_.hub().dir + "/league.dat", before_, &err_));
  }
  auto outcome() {
    std::vector<std::string> flows;
    for (int n = 1; n <= kNodes; ++n) {
      char flow[32];
      std::snprintf(flow, sizeof flow, "out/0001%04x.flo", n + 1);
      flows.push_back(league_.hub().file(flow));
    }
    return std::make_tuple(league_.hub().file("ZARNLEAG.ASC"), league_.hub().file("league.dat"), flows,
                           league_.hub().files_in("league.out"), league_.hub().files_in("in"));
  }
  zarn::testing::ScratchDir root_;
  TestLeague league_{root_, kNodes};
  std::map<std::string, std::string> packets_;
  LeagueState before_;
  std::string err_;
};

TEST_F(ABigHub, QueuesEveryPacketForEveryOtherMemberOnce) {
  ASSERT_EQ(packets_.size(), static_cast<std::size_t>(kNodes));
  ASSERT_TRUE(league_.hub().toss(&err_)) << err_;
  EXPECT_TRUE(league_.hub().notes.empty()) << league_.hub().notes[0];
  EXPECT_EQ(league_.hub().files_in("league.out").size(), static_cast<std::size_t>(kNodes * kNodes));
  const LeagueState after = league_.hub().state();
  for (int n = 1; n <= kNodes; ++n) {
    char flow[32];
    std::snprintf(flow, sizeof flow, "out/0001%04x.flo", n + 1);
    std::istringstream lines(league_.hub().file(flow));
    std::set<std::string> bytes;
    std::string line;
    while (std::getline(lines, line)) {
      ASSERT_EQ(line.rfind("^" + league_.hub().dir + "/league.out/00100010", 0), 0u) << line;
      ASSERT_TRUE(bytes.insert(league_.hub().file(line.substr(league_.hub().dir.size() + 2))).second) << line;
    }
    // The member list and the other members' packets; never its own.
    std::set<std::string> expected{after.member_list->bytes};
    for (const auto& [from, kept] : after.packets) {
      if (from != *league_.node(n).config.address) expected.insert(kept.bytes);
    }
    EXPECT_EQ(bytes, expected) << flow;
  }
  EXPECT_EQ(league_.carry(league_.hub(), league_.node(kNodes)), kNodes);
  ASSERT_TRUE(league_.node(kNodes).toss(&err_)) << err_;
  const std::string ascii = league_.node(kNodes).file("ZARNLEAG.ASC");
  for (int n = 1; n <= kNodes; ++n) EXPECT_TRUE(lists(ascii, "Player " + std::to_string(n) + " ")) << n;
}

TEST_F(ABigHub, ATossKilledAnywhereEndsAsOneNeverInterrupted) {
  reset();
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(league_.hub().toss(&err_)) << err_;
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  const auto clean = outcome();
  const int interrupted = kill_tosses_at_random(
      league_.hub(), 40, 12, took.count() + 500, [&] { reset(); },
      [&](int run) {
        EXPECT_TRUE(outcome() == clean) << "run " << run;
        // The packets a killed toss took are only removed (a line says so).
        for (const std::string& note : league_.hub().notes) {
          EXPECT_NE(note.find("removed: an exact copy of a packet already taken"), std::string::npos) << note;
        }
      });
  EXPECT_GT(interrupted, 0);
}

}  // namespace
}  // namespace zarn::league
