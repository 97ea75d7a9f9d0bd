#include "league/league_main.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "league/command_line.h"
#include "testing/scratch_dir.h"

namespace zarn::league {
namespace {

// The whole command line as given, the program first.
int run_line(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return league_main(static_cast<int>(args.size()), argv.data());
}

int run(std::vector<std::string> args) {
  args.insert(args.begin(), {"zarnkrow", "league"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return league_main(static_cast<int>(args.size()), argv.data());
}

const char kNode[] = "league ZKL\naddress 1:1/2\nbbs Node\nhub 1:1/1\noutbound out\ninbound in\nkey node.key\n";

TEST(LeagueMain, ExitStatuses) {
  zarn::testing::ScratchDir dir(zarn::testing::kEnterDir);
  EXPECT_EQ(run({}), 2);
  EXPECT_EQ(run({"launch"}), 2);
  EXPECT_EQ(run({"toss", "--bogus"}), 2);
  EXPECT_EQ(run({"toss"}), 1);  // no league.cfg
  dir.put("league.cfg", "league ZKL\nkey\n");
  EXPECT_EQ(run({"keygen"}), 1);  // a bad line
  dir.put("other.cfg", kNode);
  EXPECT_EQ(run({"keygen", "--league-config=other.cfg"}), 0);
  struct stat st {};
  ASSERT_EQ(::stat("node.key", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(run({"keygen", "--league-config", "other.cfg"}), 1);  // never over a key
  EXPECT_EQ(run({"send", "--league-config=other.cfg"}), 1);       // a node needs the hub's key
  dir.put("other.cfg", std::string(kNode) + "hub-key " + std::string(64, 'a') + "\n");
  dir.make_dir("in");
  dir.make_dir("out");
  EXPECT_EQ(run({"send", "--league-config=other.cfg"}), 3);  // no player file
  dir.put("ZARN.dat", "\"\",\"\",\"\"\r\n\"Ann\",\"12-20-2026\",\" 5\"\r\n");
  EXPECT_EQ(run({"send", "--league-config=other.cfg"}), 0);
  EXPECT_TRUE(dir.has("out/00010001.flo"));
  EXPECT_TRUE(dir.has("ZARNLEAG.ASC"));
  EXPECT_EQ(run({"toss", "--league-config=other.cfg"}), 0);
  EXPECT_EQ(run({"status", "--league-config=other.cfg"}), 0);
  ::chmod("node.key", 0640);
  EXPECT_EQ(run({"toss", "--league-config=other.cfg"}), 1);
}

// rekey prints the new key and keeps the old one until its change is sent;
// trust names an address; a hub's rekey is refused.
TEST(LeagueMain, RekeyAndTrust) {
  zarn::testing::ScratchDir dir(zarn::testing::kEnterDir);
  dir.put("league.cfg", std::string(kNode) + "hub-key " + std::string(64, 'a') + "\n");
  dir.make_dir("in");
  dir.make_dir("out");
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(run({"keygen"}), 0);
  const std::string first = ::testing::internal::GetCapturedStdout();
  dir.put("ZARN.dat", "\"\",\"\",\"\"\r\n\"Ann\",\"12-20-2026\",\" 5\"\r\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(run({"rekey"}), 0);
  const std::string second = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(second.size(), 65u) << second;
  EXPECT_NE(second, first);
  struct stat st {};
  ASSERT_EQ(::stat("node.key.old", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(dir.has("out/00010001.flo"));
  EXPECT_EQ(run({"rekey"}), 3);  // the change is not sent yet
  EXPECT_EQ(run({"trust"}), 2);
  EXPECT_EQ(run({"trust", "1:1"}), 2);
  EXPECT_EQ(run({"trust", "1:1/3", "1:1/4"}), 2);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(run({"trust", "1:1/3"}), 0);
  const std::string trusted = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(trusted.find("1:1/3 pinned:  no key yet\n"), std::string::npos) << trusted;
  EXPECT_TRUE(dir.has("league.pins"));
  // A hub whose own `member` line names neither its key nor the one it replaced.
  dir.put("league.cfg",
          "league ZKL\naddress 1:1/2\nbbs Node\nhub self\noutbound out\ninbound in\nkey node.key\n"
          "member 1:1/2 " +
              first.substr(0, 64) + " Node\n");
  EXPECT_EQ(run({"status"}), 0);  // the key its own change replaced
  dir.put("league.cfg",
          "league ZKL\naddress 1:1/2\nbbs Node\nhub self\noutbound out\ninbound in\nkey node.key\n"
          "member 1:1/2 " +
              std::string(64, 'b') + " Node\n");
  EXPECT_EQ(run({"status"}), 1);
}

// send and toss leave their lines in the call log beside the calls'; the
// failed send's reason is there too, status and refused configurations are not.
TEST(LeagueMain, SendAndTossAreLogged) {
  zarn::testing::ScratchDir dir(zarn::testing::kEnterDir);
  dir.put("league.cfg", std::string(kNode) + "hub-key " + std::string(64, 'a') + "\n");
  dir.make_dir("in");
  dir.make_dir("out");
  ASSERT_EQ(run({"keygen"}), 0);
  EXPECT_EQ(run({"send"}), 3);  // no player file
  dir.put("ZARN.dat", "\"\",\"\",\"\"\r\n\"Ann\",\"12-20-2026\",\" 5\"\r\n");
  EXPECT_EQ(run({"send"}), 0);
  EXPECT_EQ(run({"toss"}), 0);
  EXPECT_EQ(run({"status"}), 0);
  const std::string log = dir.get("zarnkrow.log");
  EXPECT_NE(log.find(" | league send | failed: "), std::string::npos) << log;
  EXPECT_NE(log.find("ZARN.dat"), std::string::npos) << log;
  EXPECT_NE(log.find(" | league send | done\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" | league toss | done\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("league status"), std::string::npos) << log;
  EXPECT_EQ(log.find("keygen"), std::string::npos) << log;
}

TEST(LeagueMain, TheLeagueCommandStandsAfterLeagueOptionsAlone) {
  struct Case {
    std::vector<std::string> line;
    bool league;
  };
  const std::vector<Case> cases = {
      {{"zarnkrow", "league", "toss"}, true},
      {{"zarnkrow", "--league-config=/bbs/league.cfg", "league", "toss"}, true},
      {{"zarnkrow", "--league-config", "/bbs/league.cfg", "league", "send", "--again"}, true},
      {{"zarnkrow", "--league", "league"}, false},  // the door entry, with a drop file named so
      {{"zarnkrow", "--node", "1", "league"}, false},
      {{"zarnkrow", "DOOR.SYS"}, false},
      {{"zarnkrow"}, false},
  };
  for (Case c : cases) {
    std::vector<char*> argv;
    for (std::string& a : c.line) argv.push_back(a.data());
    EXPECT_EQ(is_league_command(static_cast<int>(argv.size()), argv.data()), c.league) << c.line.back();
  }
  std::vector<std::string> line = {"zarnkrow", "--league-config", "a.cfg", "league", "send", "--again"};
  std::vector<char*> argv;
  for (std::string& a : line) argv.push_back(a.data());
  const LeagueArgs args = parse_league_args(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(args.command, "send");
  EXPECT_EQ(args.config_path, "a.cfg");
  EXPECT_TRUE(args.again);
  EXPECT_TRUE(args.error.empty());
}

// A cron line that names league.cfg from another directory works in the
// league's own: the player file, the state, league.out/, the bulletins and
// the log are the configuration's directory's, and so are its relative paths.
TEST(LeagueMain, TheLeaguesDirectoryIsTheOneThatHoldsItsConfiguration) {
  zarn::testing::ScratchDir dir(zarn::testing::kEnterDir);
  dir.make_dir("elsewhere");
  dir.put("bbs/league.cfg", std::string(kNode) + "hub-key " + std::string(64, 'a') + "\n");
  dir.make_dir("bbs/in");
  dir.make_dir("bbs/out");
  dir.put("bbs/ZARN.dat", "\"\",\"\",\"\"\r\n\"Ann\",\"12-20-2026\",\" 5\"\r\n");
  const std::string cfg = dir.path("bbs/league.cfg");
  ASSERT_EQ(::chdir(dir.path("elsewhere").c_str()), 0);
  EXPECT_EQ(run_line({"zarnkrow", "--league-config=" + cfg, "league", "keygen"}), 0);
  ASSERT_EQ(::chdir(dir.path("elsewhere").c_str()), 0);
  EXPECT_EQ(run_line({"zarnkrow", "league", "--league-config", cfg, "send"}), 0);
  ASSERT_EQ(::chdir(dir.path("elsewhere").c_str()), 0);
  EXPECT_EQ(run_line({"zarnkrow", "--league-config=" + cfg, "league", "toss"}), 0);
  for (const char* name :
       {"bbs/node.key", "bbs/league.dat", "bbs/ZARNLEAG.ASC", "bbs/zarnkrow.log", "bbs/out/00010001.flo"}) {
    EXPECT_TRUE(dir.has(name)) << name;
  }
  ASSERT_EQ(::chdir(dir.path("elsewhere").c_str()), 0);
  EXPECT_TRUE(dir.names().size() == 2u);  // bbs and elsewhere alone
  EXPECT_FALSE(dir.has("elsewhere/league.dat"));
  EXPECT_FALSE(dir.has("elsewhere/zarnkrow.log"));
  EXPECT_FALSE(dir.has("elsewhere/league.out"));
  // The flow file names the packet where it is.
  EXPECT_NE(dir.get("bbs/out/00010001.flo").find("^" + dir.path("bbs/league.out/")), std::string::npos)
      << dir.get("bbs/out/00010001.flo");
  EXPECT_EQ(run_line({"zarnkrow", "league", "toss", "--again"}), 2);  // --again is send's alone
}

}  // namespace
}  // namespace zarn::league
