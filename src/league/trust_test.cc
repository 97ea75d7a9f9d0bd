// What a league member takes on another's word, in whole rounds on this
// machine: pinned keys against a hub that signs as a member, key changes and
// `league trust`, names and the all-time high from the member list and the
// packets kept, a BBS that lost league.dat, sequences from a clock gone wrong,
// inbound files that are no packets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "league/members.h"
#include "league/pins.h"
#include "league/rekey.h"
#include "league/send.h"
#include "league/test_support.h"
#include "league/toss.h"
#include "testing/scratch_dir.h"

namespace zarn::league {
namespace {

using testing::parsed_packet;
using testing::player_line;
using testing::Site;
using testing::TestLeague;

const FtnAddress kNode1{1, 1, 2, 0};

std::string players(std::vector<std::pair<std::string, std::string>> rows) {
  std::string out = player_line("", "", "");
  for (const auto& [name, score] : rows) out += player_line(name, "12-20-2026", score);
  return out;
}

bool lists(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The first note that holds `what`, or "" (the notes shown when there is none).
std::string note_with(const Site& site, const std::string& what) {
  for (const std::string& n : site.notes) {
    if (lists(n, what)) return n;
  }
  std::string all;
  for (const std::string& n : site.notes) all += "\n  " + n;
  ADD_FAILURE() << "no note with \"" << what << "\" at " << site.dir << ":" << all;
  return "";
}

class LeagueTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    alarm(240);
    league_.hub().put("ZARN.dat", players({{"Hubert", " 900"}}));
    node1().put("ZARN.dat", players({{"Ann", " 1250"}}));
    node2().put("ZARN.dat", players({{"Cid", " 40"}}));
    round();
  }
  void TearDown() override { alarm(0); }
  Site& hub() { return league_.hub(); }
  Site& node1() { return league_.node(1); }
  Site& node2() { return league_.node(2); }
  // Every BBS sends, the hub tosses, the nodes toss; a minute later each time.
  void round() {
    for (auto& site : league_.sites) {
      site->now += std::chrono::minutes(1);
      ASSERT_TRUE(site->send(&err_)) << err_;
    }
    league_.carry_all();
    ASSERT_TRUE(hub().toss(&err_)) << err_;
    league_.carry_all();
    for (int n = 1; n <= 2; ++n) ASSERT_TRUE(league_.node(n).toss(&err_)) << err_;
  }
  // A scores packet "from" `from` with one row, newer than anything so far.
  Packet scores_from(const Site& site, const FtnAddress& from, const std::string& name, std::int64_t account) {
    Packet p;
    p.league = site.config.league;
    p.from = from;
    p.bbs = "Forged";
    p.seq = static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(site.now.time_since_epoch()).count()) +
            60'000;
    p.sent = "2026-12-25 12:30:00";
    p.month = *parse_month("2026-12");
    p.rows = {{account, "12-25-2026", name}};
    return p;
  }
  zarn::testing::ScratchDir root_;
  TestLeague league_{root_, 2};
  std::string err_;
};

// The hub's sysop puts the hub's own key on node 1's `member` line and signs
// scores "from" node 1: its own pins hold, and where they were wiped, every
// node refuses the list whole and the scores with it.
TEST_F(LeagueTrust, AHubSigningAsAMemberIsRefusedByItsPinsAndByEveryNode) {
  const std::string node1_fp = fingerprint(node1().keys.pub);
  const std::string hub_fp = fingerprint(hub().keys.pub);
  hub().config.members[1].key = hub().keys.pub;
  hub().now += std::chrono::minutes(1);
  ASSERT_TRUE(hub().toss(&err_)) << err_;
  const std::string at_hub = note_with(hub(), "the `member` line of 1:1/2 has another key");
  EXPECT_TRUE(lists(at_hub, "pinned " + node1_fp + ", offered " + hub_fp)) << at_hub;
  EXPECT_EQ(league_.carry_all(), 0) << "no new list";
  // A forgery the hub's pins catch: signed by the hub, "from" node 1.
  hub().put("in/forged.zkl", hub().sign(scores_from(hub(), kNode1, "Mallory", 99999)));
  ASSERT_TRUE(hub().toss(&err_)) << err_;
  EXPECT_TRUE(lists(note_with(hub(), "forged.zkl"), "refused: not signed by the member's key"));

  // The hub wipes its pins: its new list gives node 1 the hub's key.
  std::filesystem::remove(hub().dir + "/" + kPinsFileName);
  hub().now += std::chrono::minutes(1);
  ASSERT_TRUE(hub().toss(&err_)) << err_;
  const std::string forged = hub().sign(scores_from(hub(), kNode1, "Mallory", 99999));
  league_.carry_all();
  node2().put("in/forged.zkl", forged);
  ASSERT_TRUE(node2().toss(&err_)) << err_;
  const std::string refused = note_with(node2(), "refused: the member list gives 1:1/2 has another key");
  EXPECT_TRUE(lists(refused, "(pinned " + node1_fp + ", offered " + hub_fp)) << refused;
  EXPECT_TRUE(lists(note_with(node2(), "forged.zkl"), "refused: not signed by the member's key"));
  EXPECT_EQ(node2().files_in("league.bad").size(), 2u);
  EXPECT_FALSE(lists(node2().file("ZARNLEAG.ASC"), "Mallory"));
  EXPECT_TRUE(lists(node2().file("ZARNLEAG.ASC"), "Ann"));
  // The list kept is the one before.
  EXPECT_EQ(find_member(node2().state().member_list->packet.members, kNode1)->key, node1().keys.pub);
}

// A sysop who means the new key says so at his own BBS: `league trust` shows
// both fingerprints, and the next key offered is taken.
TEST_F(LeagueTrust, TrustTakesTheNextKeyOfferedAtANodeAndAtTheHub) {
  const testing::KeyPair lost = node1().keys;
  node1().keys = testing::new_keys();  // node 1 lost its key file and made another
  hub().config.members[1].key = node1().keys.pub;
  hub().now += std::chrono::minutes(1);
  ASSERT_TRUE(hub().toss(&err_)) << err_;
  note_with(hub(), "the `member` line of 1:1/2 has another key");
  const std::vector<std::string> lines = hub().trust(kNode1);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "1:1/2 pinned:  " + fingerprint(lost.pub));
  EXPECT_EQ(lines[1], "1:1/2 offered: " + fingerprint(node1().keys.pub));
  EXPECT_TRUE(lists(lines[2], "is taken")) << lines[2];
  hub().now += std::chrono::minutes(1);
  ASSERT_TRUE(hub().toss(&err_)) << err_;
  note_with(hub(), "is taken in place of " + fingerprint(lost.pub));
  league_.carry_all();  // the new list
  ASSERT_TRUE(node2().toss(&err_)) << err_;
  note_with(node2(), "refused: the member list gives 1:1/2 has another key");
  EXPECT_EQ(node2().trust(kNode1)[1], "1:1/2 offered: " + fingerprint(node1().keys.pub));
  // Node 2's packets show the list it holds: once one was made after the
  // new list (the sequence is the sender's clock), the hub sends it again.
  node2().now += std::chrono::minutes(10);
  for (const char* cid : {" 41", " 42"}) {
    node2().put("ZARN.dat", players({{"Cid", cid}}));
    round();
  }
  note_with(hub(), "1:1/3 holds member list ");
  note_with(node2(), "is taken in place of");
  node1().put("ZARN.dat", players({{"Ann", " 5000"}}));
  round();
  for (Site* site : {&hub(), &node2()}) EXPECT_TRUE(lists(site->file("ZARNLEAG.ASC"), "$5,000")) << site->dir;
}

// A list refused for a key, moved back into the inbound after `league
// trust`, is taken at once.
TEST_F(LeagueTrust, ARefusedListMovedBackAfterTrustIsTaken) {
  node1().keys = testing::new_keys();
  hub().config.members[1].key = node1().keys.pub;
  hub().trust(kNode1);
  hub().now += std::chrono::minutes(1);
  ASSERT_TRUE(hub().toss(&err_)) << err_;
  league_.carry_all();
  ASSERT_TRUE(node2().toss(&err_)) << err_;
  const std::vector<std::string> bad = node2().files_in("league.bad");
  ASSERT_EQ(bad.size(), 1u);
  node2().trust(kNode1);
  std::filesystem::rename(node2().dir + "/league.bad/" + bad[0], node2().inbound() + "/" + bad[0]);
  ASSERT_TRUE(node2().toss(&err_)) << err_;
  note_with(node2(), "is taken in place of");
  EXPECT_EQ(find_member(node2().state().member_list->packet.members, kNode1)->key, node1().keys.pub);
}

// `league rekey`: the change signed by the old key goes to the hub, which
// forwards it like scores; every member moves its pin, the new key's packets
// are taken, and KEY.old goes once the change was sent.
TEST_F(LeagueTrust, ARekeyMovesEveryPinAndTheOldKeyGoesOnceSent) {
  const testing::KeyPair old_keys = node1().keys;
  node1().now += std::chrono::minutes(1);
  ASSERT_TRUE(node1().rekey(&err_)) << err_;
  EXPECT_NE(node1().keys.pub, old_keys.pub);
  const std::string old_file = old_key_path(node1().config);
  EXPECT_TRUE(std::filesystem::exists(old_file));
  note_with(node1(), "signed by the old key " + fingerprint(old_keys.pub) + ", is queued for the hub");
  // A second rekey before the change went is refused.
  EXPECT_FALSE(node1().rekey(&err_));
  node1().put("ZARN.dat", players({{"Ann", " 7000"}}));
  round();
  note_with(hub(), "1:1/2 changed its key, signed by the old one");
  note_with(node2(), "1:1/2 changed its key, signed by the old one");
  for (Site* site : {&hub(), &node2()}) {
    EXPECT_TRUE(lists(site->file("ZARNLEAG.ASC"), "$7,000")) << site->dir;
    EXPECT_TRUE(site->files_in("league.bad").empty()) << site->dir;
  }
  // The hub's list names the new key though league.cfg still gives the old one.
  EXPECT_EQ(find_member(node2().state().member_list->packet.members, kNode1)->key, node1().keys.pub);
  // The change was carried: node 1's next run lets KEY.old go.
  EXPECT_FALSE(std::filesystem::exists(old_file));
  note_with(node1(), "removed: the change to the new key was sent");
  // The old key speaks for node 1 no more.
  Packet old_said = scores_from(hub(), kNode1, "Mallory", 99999);
  hub().put("in/old.zkl", sign_packet(old_said, old_keys.secret));
  ASSERT_TRUE(hub().toss(&err_)) << err_;
  note_with(hub(), "refused: not signed by the member's key");
  note_with(hub(), "names the key the member replaced");
}

// The hub's own rekey: every node takes the change signed by the hub's old
// key, checks the hub's lists and scores by the new one from then on, though
// its `hub-key` line still names the old one.
TEST_F(LeagueTrust, ARekeyOfTheHubMovesEveryNodesPinOfTheHub) {
  const testing::KeyPair old_keys = hub().keys;
  hub().now += std::chrono::minutes(1);
  ASSERT_TRUE(hub().rekey(&err_)) << err_;
  note_with(hub(), "is queued for every member");
  hub().put("ZARN.dat", players({{"Hubert", " 6000"}}));
  round();
  for (Site* site : {&node1(), &node2()}) {
    note_with(*site, "1:1/1 changed its key, signed by the old one");
    EXPECT_TRUE(lists(site->file("ZARNLEAG.ASC"), "$6,000")) << site->dir;
    EXPECT_TRUE(site->files_in("league.bad").empty()) << site->dir;
    EXPECT_EQ(find_member(site->state().member_list->packet.members, FtnAddress{1, 1, 1, 0})->key, hub().keys.pub);
  }
  // league.cfg still names the old keys: the pins hold.
  EXPECT_EQ(node1().config.hub_key, old_keys.pub);
  node1().put("ZARN.dat", players({{"Ann", " 1400"}}));
  round();
  note_with(node1(), "`hub-key` names the key the hub replaced");
  EXPECT_TRUE(lists(node2().file("ZARNLEAG.ASC"), "$1,400"));
  EXPECT_FALSE(std::filesystem::exists(old_key_path(hub().config)));
}

// A change killed between its steps: the key file is whole, and the change
// of whatever key it holds is queued.
TEST_F(LeagueTrust, ARekeyKilledAfterTheNewKeyQueuesItsChangeOnTheNextRun) {
  const testing::KeyPair old_keys = node1().keys;
  ASSERT_TRUE(node1().rekey(&err_)) << err_;
  // As if killed before league.dat held the change.
  node1().put("league.dat", "");
  std::filesystem::remove(node1().dir + "/league.dat");
  std::filesystem::remove_all(node1().dir + "/league.out");
  node1().now += std::chrono::minutes(1);
  ASSERT_TRUE(node1().send(&err_)) << err_;
  note_with(node1(), "signed by the old key " + fingerprint(old_keys.pub));
  league_.carry_all();
  ASSERT_TRUE(hub().toss(&err_)) << err_;
  note_with(hub(), "1:1/2 changed its key");
}

// A toss killed after league.pins moved and before league.dat held the
// change: the next toss takes the change again and forwards it.
TEST_F(LeagueTrust, AKeyChangeOfATossKilledBeforeItsStateIsTakenAgain) {
  const LeagueState before = hub().state();
  ASSERT_TRUE(node1().rekey(&err_)) << err_;
  league_.carry_all();
  const std::vector<std::string> names = hub().files_in("in");
  ASSERT_EQ(names.size(), 1u);
  const std::string change = hub().file("in/" + names[0]);
  ASSERT_TRUE(hub().toss(&err_)) << err_;
  ASSERT_TRUE(save_state(hub().dir + "/league.dat", before, &err_));
  std::filesystem::remove_all(hub().dir + "/league.out");
  std::filesystem::remove_all(hub().dir + "/out");
  std::filesystem::create_directories(hub().dir + "/out");
  hub().put("in/" + names[0], change);
  ASSERT_TRUE(hub().toss(&err_)) << err_;
  note_with(hub(), "1:1/2 changed its key");
  league_.carry_all();
  ASSERT_TRUE(node2().toss(&err_)) << err_;
  note_with(node2(), "1:1/2 changed its key");
  EXPECT_TRUE(node2().files_in("league.bad").empty());
}

// Standings show each address under the member list's name, whatever its
// packet's `bbs` line says; the all-time high is the best of the packets
// kept from the current members, the same at every member.
TEST_F(LeagueTrust, NamesComeFromTheListAndTheAllTimeHighFromThePacketsKept) {
  node1().config.bbs = "Hub BBS";
  Packet cheat = scores_from(node1(), kNode1, "Ann", 1250);
  cheat.bbs = "Hub BBS";
  cheat.all_time = ScoreRow{999'999'999'999'999, "01-01-2026", "Cheater"};
  node1().now += std::chrono::minutes(2);
  cheat.seq += 120'000;
  league_.carry_all();
  hub().put("in/cheat.zkl", node1().sign(cheat));
  hub().now += std::chrono::minutes(5);
  ASSERT_TRUE(hub().toss(&err_)) << err_;
  league_.carry_all();
  ASSERT_TRUE(node2().toss(&err_)) << err_;
  for (Site* site : {&hub(), &node2()}) {
    const std::string ascii = site->file("ZARNLEAG.ASC");
    EXPECT_TRUE(lists(ascii, "Cheater of Node 1")) << ascii;
    const std::size_t ann = ascii.find("1.  Ann ");
    ASSERT_NE(ann, std::string::npos) << ascii;
    const std::string line = ascii.substr(ann, ascii.find('\n', ann) - ann);
    EXPECT_TRUE(lists(line, " Node 1 ")) << line;
    EXPECT_FALSE(lists(line, "Hub BBS")) << line;
  }
  EXPECT_EQ(hub().file("ZARNLEAG.ASC"), node2().file("ZARNLEAG.ASC"));
  // Node 1 is removed: its claims leave with it, everywhere alike.
  hub().config.members.erase(hub().config.members.begin() + 1);
  hub().now += std::chrono::minutes(1);
  ASSERT_TRUE(hub().toss(&err_)) << err_;
  league_.carry_all();
  ASSERT_TRUE(node2().toss(&err_)) << err_;
  for (Site* site : {&hub(), &node2()}) {
    EXPECT_FALSE(lists(site->file("ZARNLEAG.ASC"), "Cheater")) << site->dir << "\n" << site->file("ZARNLEAG.ASC");
    for (const std::string& n : site->notes) ADD_FAILURE() << n;
  }
  EXPECT_EQ(hub().file("ZARNLEAG.ASC"), node2().file("ZARNLEAG.ASC"));
}

// A node that lost league.dat: its next packet holds no list, and the hub
// queues its list and every other member's newest packet for it at once.
TEST_F(LeagueTrust, ANodeThatLostLeagueDatRecoversInOneRound) {
  node1().put("ZARN.dat", players({{"Ann", " 1260"}}));
  round();  // node 1's packet shows the list it holds
  std::filesystem::remove(node1().dir + "/league.dat");
  round();
  note_with(hub(), "1:1/2 holds no member list; list ");
  EXPECT_TRUE(node1().state().member_list);
  const std::string ascii = node1().file("ZARNLEAG.ASC");
  for (const char* name : {"Hubert", "Ann", "Cid"}) EXPECT_TRUE(lists(ascii, name)) << ascii;
  // Caught up: the next round asks for nothing more.
  node1().put("ZARN.dat", players({{"Ann", " 1300"}}));
  round();
  for (const std::string& n : hub().notes) EXPECT_FALSE(lists(n, "holds")) << n;
}

// A sequence more than a day ahead of the clock is refused; one an older door
// took locks the member out no longer.
TEST_F(LeagueTrust, ASequenceFarAheadIsRefusedAndLocksNobodyOut) {
  Packet ahead = scores_from(node1(), kNode1, "Future", 5);
  ahead.seq = 9'999'999'999'999'999'999ULL;
  hub().put("in/ahead.zkl", node1().sign(ahead));
  ASSERT_TRUE(hub().toss(&err_)) << err_;
  EXPECT_TRUE(lists(note_with(hub(), "ahead.zkl"), "more than a day ahead of this BBS's clock"));
  // Kept by an older door, at the hub and in node 1's own league.dat.
  LeagueState hub_state = hub().state();
  const std::string bytes = node1().sign(ahead);
  accept_packet(hub_state, Kept{bytes, parsed_packet(bytes)->packet, 0});
  ASSERT_TRUE(save_state(hub().dir + "/league.dat", hub_state, &err_));
  LeagueState node_state = node1().state();
  node_state.last_seq = ahead.seq;
  ASSERT_TRUE(save_state(node1().dir + "/league.dat", node_state, &err_));
  node1().put("ZARN.dat", players({{"Ann", " 8000"}}));
  round();
  EXPECT_LT(node1().state().last_seq, ahead.seq);
  for (Site* site : {&hub(), &node2()}) EXPECT_TRUE(lists(site->file("ZARNLEAG.ASC"), "$8,000")) << site->dir;
}

// Inbound files whose names start with a dot are no packets: refused to
// league.bad/ with their reason, never left behind unseen.
TEST_F(LeagueTrust, DotNamesInTheInboundAreRefused) {
  for (const char* name : {"..zkl", ".zkl", ".hidden.zkl"}) hub().put(std::string("in/") + name, "x");
  ASSERT_TRUE(hub().toss(&err_)) << err_;
  EXPECT_TRUE(hub().files_in("in").empty());
  EXPECT_EQ(hub().files_in("league.bad").size(), 3u);
  EXPECT_TRUE(lists(note_with(hub(), "/..zkl"), "refused: a name that starts with a dot is no packet's"));
}

}  // namespace
}  // namespace zarn::league
