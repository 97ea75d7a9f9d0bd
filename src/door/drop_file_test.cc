#include "door/drop_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "testing/drop_files.h"
#include "testing/other_user.h"
#include "testing/scratch_dir.h"

namespace zarn {
namespace {

namespace fs = std::filesystem;

// The fields a parse fills, rendered as one string so a case compares whole.
std::string describe(const SessionRecord& r) {
  return "name=" + r.caller_name + "|bbs=" + r.bbs_name + "|baud=" + r.baud_text + "|port=" + r.port_text +
         "|gfx=" + r.graphics_text + "|time=" + r.time_left_text + "|handle=" + std::to_string(r.door32_handle) +
         "|comm=" + std::to_string(r.door32_comm_type);
}

std::string fields(const std::string& name, const std::string& bbs, const std::string& baud, const std::string& port,
                   const std::string& gfx, const std::string& time, int handle = -1, int comm = 0) {
  SessionRecord r;
  r.caller_name = name;
  r.bbs_name = bbs;
  r.baud_text = baud;
  r.port_text = port;
  r.graphics_text = gfx;
  r.time_left_text = time;
  r.door32_handle = handle;
  r.door32_comm_type = comm;
  return describe(r);
}

using testing::lines_file;
using testing::pcboard_record;

// One valid file of every format and the record it must give.
struct Sample {
  int type;
  int lines;  // 0 for the PCBOARD record
  std::map<int, std::string> set;
  std::string expected;
};

std::vector<Sample> samples() {
  return {
      {kDropDorinfo,
       12,
       {{1, "Zarn Test BBS"}, {4, "COM2"}, {5, "2400 BAUD,N,8,1"}, {7, "JOHN"}, {8, "DOE"}, {10, "1"}, {12, "45"}},
       fields("JOHN DOE", "Zarn Test BBS", "2400 BAUD,N,8,1", "2", "1", "45")},
      {kDropDoorSys,
       20,
       {{1, "COM1:"}, {2, "2400"}, {10, "JANE ROE"}, {19, "60"}, {20, "GR"}},
       fields("JANE ROE", "", "2400 BAUD", "1", "1", "60")},
      {kDropInfoBbs,
       9,
       {{1, "ann smith"}, {2, "9600"}, {3, "1"}, {5, "FALSE"}, {7, "25"}, {8, "TRUE"}},
       fields("ann smith", "", "9600", "1", "1", "25")},
      {kDropCallinf,
       29,
       {{1, "BOB"}, {2, "3"}, {5, "20"}, {6, "COLOR"}, {28, "REMOTE"}, {29, "COM2"}},
       fields("BOB", "", "9600 Baud", "2", "1", "20")},
      {kDropSfDat,
       11,
       {{2, "CAROL"}, {5, "1200"}, {6, "3"}, {7, "15"}, {10, "TRUE"}},
       fields("CAROL", "", "1200 Baud", "3", "1", "15")},
      {kDropChainTxt,
       32,
       {{3, "DAVE"}, {14, "1"}, {16, "2730"}, {20, "14400"}, {21, "2"}},
       fields("DAVE", "", "14400", "2", "1", " 45")},
      {kDropDobbsBat, 1, {{1, "DOOR.EXE 2400 1"}}, fields("Unknown", "", "2400", "1", "1", "180")},
      {kDropDoor32,
       11,
       {{1, "2"}, {2, "7"}, {3, "38400"}, {4, "Zarn BBS"}, {6, "Frank Real"}, {7, "frankie"}, {9, "55"}, {10, "1"}},
       fields("Frank Real", "", "38400 BAUD", "1", "1", "55", 7, 2)},
  };
}

std::string parsed(const std::string& bytes, int type, std::string* error = nullptr) {
  SessionRecord r;
  std::optional<DropFileError> e = parse_drop_file(bytes, type, "/bbs/drop", r);
  if (error) *error = e ? e->message : "";
  return e ? "error: " + e->message : describe(r);
}

TEST(IntegerTextValue, DoorTextToIntegerRule) {
  struct Case {
    std::string text;
    int value;
  };
  const Case cases[] = {
      {" 45", 45},
      {"2 ", 2},
      {"COM1", 0},
      {"", 0},
      {"   ", 0},
      {"-7", -7},
      {" -12x", -12},
      {"- 5", 0},
      {"+5", 0},
      {"007", 7},
      {"12.9", 12},
      {"&H1F", 31},
      {" &hff", 255},
      {"&HFFFFFFFF", -1},
      {"&H7FFFFFFF", INT_MAX},
      {"&H", 0},
      {"&", 0},
      {"&HZZ", 0},
      {"&H10G", 16},
      {"&H1234567890", -1},
      {"2147483647", INT_MAX},
      {"99999999999999999999", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-99999999999999999999", INT_MIN},
      {std::string("3\0", 2), 3},
      {"\t5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(integer_text_value(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(integer_text_value(std::string(100000, '9')), INT_MAX);
}

TEST(DetectDropFileType, LastMatchingTestWins) {
  struct Case {
    const char* upper_tail;
    int type;
  };
  const Case cases[] = {
      {"C:\\BBS\\DORINFO1.DEF", kDropDorinfo},
      {"C:\\WILDCAT\\DOOR.SYS", kDropDoorSys},
      {"C:\\BBS\\USERINFO.BBS", kDropInfoBbs},
      {"C:\\BBS\\CALLINFO.BBS", kDropCallinf},  // tests 3 and 4 both match
      {"C:\\SFDOORS.DAT", kDropSfDat},
      {"D:\\DATA\\SF\\X.DAT", kDropSfDat},
      {"C:\\X.DAT\\SF", kDropSfDat},  // both anywhere, in any order
      {"C:\\WWIV\\CHAIN.TXT", kDropChainTxt},
      {"C:\\PCB\\PCBOARD.SYS", kDropPcboard},
      {"D:\\PCBOARD\\DOOR.SYS", kDropPcboard},  // the directory name decides
      {"C:\\DOBBS.BAT", kDropDobbsBat},
      {"C:\\BBS\\DOOR32.SYS", kDropDoor32},
      {"C:\\PCBOARD\\DOOR32.SYS", kDropDoor32},
      {"/HOME/BBS/NODE1/DOOR.SYS", kDropDoorSys},
      {"/VAR/SPOOL/BBS/DORINFO1.DEF", kDropDorinfo},
      {"/SRV/BBS/TEMP/1/DOOR32.SYS", kDropDoor32},
      {"/SRV/SFBBS/NODE.DAT", kDropSfDat},
      {"/SRV/BBS/CHAIN.TXT", kDropChainTxt},
      {"/OPT/PCBOARD/NODE1/PCBOARD.SYS", kDropPcboard},
      {"/BBS/INFO.BBS.OLD", kDropNone},  // test 3 looks at the end only
      {"/BBS/DOOR32.SYS.BAK", kDropNone},
      {"/BBS/DOOR32.SYS ", kDropNone},
      {"/BBS/SF.TXT", kDropNone},
      {"/BBS/X.DAT", kDropNone},
      {"/BBS/NOTES.TXT", kDropNone},
      {"", kDropNone},
      {"c:\\door.sys", kDropNone},  // the caller upper-cases first
  };
  for (const Case& c : cases) EXPECT_EQ(detect_drop_file_type(c.upper_tail), c.type) << c.upper_tail;
}

TEST(ParseDropFile, EveryFormatWithEveryLineEnd) {
  for (const Sample& s : samples()) {
    for (const char* eol : {"\r\n", "\n", "\r"}) {
      std::string bytes = lines_file(s.lines, s.set, eol);
      EXPECT_EQ(parsed(bytes, s.type), s.expected) << "type " << s.type << " eol " << int(eol[0]);
      // A final line without its line end still counts.
      bytes.resize(bytes.size() - std::string(eol).size());
      EXPECT_EQ(parsed(bytes, s.type), s.expected) << "type " << s.type << " unterminated";
      // Lines after the last one the format reads are ignored.
      EXPECT_EQ(parsed(bytes + eol + "extra" + eol, s.type), s.expected) << "type " << s.type;
    }
  }
}

TEST(ParseDropFile, MixedLineEndsInOneFile) {
  // "4\n\r" ends line 4 and then an empty line 5; "ROE\r\r\n" ends line 10
  // and then an empty line 11.
  const std::string head = "COM2:\n2400\r\n3\r4\n\r6\r\n7\n8\n9\nJANE ROE\r\r\n";
  EXPECT_EQ(parsed(head + std::string(7, '\n') + "60\rGR", kDropDoorSys),
            fields("JANE ROE", "", "2400 BAUD", "2", "1", "60"));
  EXPECT_EQ(parsed(head + std::string(6, '\n') + "60\rGR", kDropDoorSys),
            "error: ERROR: /bbs/drop is too short: line 20 of 20 is missing.");
}

TEST(ParseDropFile, PcboardRecord) {
  std::string rec = pcboard_record('Y', "2400", "EVE ADAMS", 44, 1, '1');
  EXPECT_EQ(parsed(rec, kDropPcboard), fields("EVE ADAMS", "", "2400", "1", "1", "300"));
  EXPECT_EQ(parsed(rec + "more bytes after the record", kDropPcboard), parsed(rec, kDropPcboard));

  struct Case {
    std::string rec;
    std::string expected;
  };
  const Case cases[] = {
      {pcboard_record('N', "14400", "A B", 0, 0, '2'), fields("A B", "", "14400", "2", "", "0")},
      {pcboard_record('y', "300  ", "  LEAD", 255, 255, '\x02'),
       fields("  LEAD", "", "300", std::string(1, '\x02'), "", "65535")},
      {pcboard_record('Y', "", std::string(25, 'Z'), 30, 0, '\0'),
       fields(std::string(25, 'Z'), "", "", std::string(1, '\0'), "1", "30")},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.rec, kDropPcboard), c.expected);
}

TEST(ParseDropFile, DoorSysFields) {
  struct Case {
    std::string line1, line20;
    std::string port, gfx;
  };
  const Case cases[] = {
      {"COM1:", "GR", "1", "1"}, {"COM2:", "RIP", "2", "1"}, {"COM0:", "NG", "0", ""},
      {"COM", "gr", "", ""},     {"", "GR ", "", ""},        {"COM12:", "7E", "1", ""},
  };
  for (const Case& c : cases) {
    SessionRecord r;
    ASSERT_FALSE(parse_drop_file(lines_file(20, {{1, c.line1}, {20, c.line20}}, "\n"), kDropDoorSys, "d", r));
    EXPECT_EQ(r.port_text, c.port) << c.line1;
    EXPECT_EQ(r.graphics_text, c.gfx) << c.line20;
  }
}

TEST(ParseDropFile, DorinfoAndInfoBbsPorts) {
  SessionRecord r;
  ASSERT_FALSE(parse_drop_file(lines_file(12, {{4, "COM0"}, {7, ""}}), kDropDorinfo, "d", r));
  EXPECT_EQ(r.port_text, "0");
  EXPECT_EQ(r.caller_name, " L8");
  ASSERT_FALSE(parse_drop_file(lines_file(12, {{4, ""}}), kDropDorinfo, "d", r));
  EXPECT_EQ(r.port_text, "");

  ASSERT_FALSE(parse_drop_file(lines_file(9, {{3, "2"}, {5, "TRUE"}, {8, "FALSE"}}), kDropInfoBbs, "d", r));
  EXPECT_EQ(r.port_text, "0");
  EXPECT_EQ(r.graphics_text, "");
  ASSERT_FALSE(parse_drop_file(lines_file(9, {{3, "2"}, {5, "true"}}), kDropInfoBbs, "d", r));
  EXPECT_EQ(r.port_text, "2");
}

// A name is shown to other callers in the score list and the bulletins and
// written as one line of the player file: no control byte gets through, in
// any format, and the same bytes always give the same name.
TEST(ParseDropFile, ControlBytesInTheCallerNameBecomeQuestionMarks) {
  const std::string raw = std::string("A\x1B[2JB\0\tC\x7F\x01\x8E", 12);
  const std::string shown = "A?[2JB??C??\x8E";
  struct Case {
    int type;
    int lines;
    int name_line;
  };
  const Case cases[] = {{kDropDoorSys, 20, 10}, {kDropInfoBbs, 9, 1},   {kDropCallinf, 29, 1},
                        {kDropSfDat, 11, 2},    {kDropChainTxt, 32, 3}, {kDropDoor32, 11, 6}};
  for (const Case& c : cases) {
    SessionRecord r;
    ASSERT_FALSE(parse_drop_file(lines_file(c.lines, {{c.name_line, raw}}), c.type, "d", r)) << c.type;
    EXPECT_EQ(r.caller_name, shown) << "type " << c.type;
  }
  // DORINFO joins first and last name; each part is masked.
  SessionRecord dorinfo;
  ASSERT_FALSE(parse_drop_file(lines_file(12, {{7, "JO\x1B"},
                                               {8,
                                                "\x07"
                                                "DOE"}}),
                               kDropDorinfo, "d", dorinfo));
  EXPECT_EQ(dorinfo.caller_name, "JO? ?DOE");
  // The PCBOARD record is bytes, not lines: CR and LF reach the name there.
  SessionRecord pcb;
  ASSERT_FALSE(parse_drop_file(pcboard_record('Y', "2400", "EVE\r\nADAMS\x1B", 1, 0, '1'), kDropPcboard, "d", pcb));
  EXPECT_EQ(pcb.caller_name, "EVE??ADAMS?");
  SessionRecord again;
  ASSERT_FALSE(parse_drop_file(pcboard_record('Y', "2400", "EVE\r\nADAMS\x1B", 1, 0, '1'), kDropPcboard, "d", again));
  EXPECT_EQ(again.caller_name, pcb.caller_name);
}

TEST(ParseDropFile, CallinfBaudCodesAndLocalLine) {
  struct Case {
    std::string line2;
    std::string baud;
  };
  const Case cases[] = {
      {"1", "300 Baud"},
      {"2", "1200 Baud"},
      {"3", "9600 Baud"},
      {"4", "2400 Baud"},
      {"0", "0"},
      {"5", "5"},
      {"", "0"},
      {"X", "0"},
      {" 3", "9600 Baud"},
      {"3 BAUD", "9600 Baud"},
      {"1.5", "1200 Baud"},
      {"2.5", "1200 Baud"},
      {"3.5", "2400 Baud"},
      {"4.5", "2400 Baud"},
      {"0.5", "0"},
      {"0.51", "300 Baud"},
      {"-1", "-1"},
      {"-0.5", "0"},
      {"2.49", "1200 Baud"},
      {".3E1", "9600 Baud"},
      {"4D0", "2400 Baud"},
      {"40e-1", "2400 Baud"},
      {"3E", "9600 Baud"},
      {"1e400", "2147483647"},
      {"-1e400", "-2147483648"},
      {"1e-400", "0"},
      {"+2", "1200 Baud"},
      {std::string(100000, '0') + "3", "9600 Baud"},
  };
  for (const Case& c : cases) {
    SessionRecord r;
    ASSERT_FALSE(parse_drop_file(lines_file(29, {{2, c.line2}}), kDropCallinf, "d", r));
    EXPECT_EQ(r.baud_text, c.baud) << '"' << c.line2.substr(0, 20) << '"';
  }

  SessionRecord r;
  ASSERT_FALSE(parse_drop_file(lines_file(29, {{6, "MONO"}, {28, "LOCAL"}, {29, "COM3"}}), kDropCallinf, "d", r));
  EXPECT_EQ(r.port_text, "0");
  EXPECT_EQ(r.graphics_text, "");
  ASSERT_FALSE(parse_drop_file(lines_file(29, {{6, "mono"}, {28, "LOCAL "}, {29, "COM3"}}), kDropCallinf, "d", r));
  EXPECT_EQ(r.port_text, "3");
  EXPECT_EQ(r.graphics_text, "1");
}

TEST(ParseDropFile, ChainTxtSecondsToMinutes) {
  struct Case {
    std::string line16;
    std::string time;
  };
  const Case cases[] = {
      {"2730", " 45"}, {"59", " 0"},  {"60", " 1"},    {"0", " 0"},     {"", " 0"},           {"abc", " 0"},
      {"-90", "-1"},   {"-59", " 0"}, {"119.5", " 2"}, {"118.5", " 1"}, {" 600 secs", " 10"}, {"1e400", " 35791394"},
  };
  for (const Case& c : cases) {
    SessionRecord r;
    ASSERT_FALSE(parse_drop_file(lines_file(32, {{16, c.line16}}), kDropChainTxt, "d", r));
    EXPECT_EQ(r.time_left_text, c.time) << '"' << c.line16 << '"';
  }
}

TEST(ParseDropFile, DobbsBatParts) {
  struct Case {
    std::string line;
    std::string baud, port;
  };
  const Case cases[] = {
      {"DOOR.EXE 2400 1", "2400", "1"}, {"DOOR.EXE 2400", "2400", ""}, {"DOOR.EXE", "", ""}, {"", "", ""},
      {"DOOR.EXE  2400 1", "", "2400"}, {"A 9600 2 X Y", "9600", "2"},
  };
  for (const Case& c : cases) {
    SessionRecord r;
    ASSERT_FALSE(parse_drop_file(c.line + "\r\n", kDropDobbsBat, "d", r)) << c.line;
    EXPECT_EQ(r.baud_text, c.baud) << c.line;
    EXPECT_EQ(r.port_text, c.port) << c.line;
    EXPECT_EQ(r.caller_name, "Unknown");
    EXPECT_EQ(r.time_left_text, "180");
  }
}

TEST(ParseDropFile, Door32ConnectionAndEmulation) {
  struct Case {
    std::string comm, handle, emulation;
    std::string port, gfx;
    int want_handle, want_comm;
  };
  const Case cases[] = {
      {"0", "0", "1", "0", "1", -1, 0},  {"1", "5", "0", "1", "0", 5, 1},   {"2", "12", "2", "1", "2", 12, 2},
      {"2", "12", "3", "1", "1", 12, 2}, {"2", "12", "4", "1", "1", 12, 2}, {"2", "0", "1", "1", "1", -1, 2},
      {"1", "-3", "1", "1", "1", -1, 1}, {"2", "", "1", "1", "1", -1, 2},   {"2", "-1", "1", "1", "1", -1, 2},
      {"3", "9", "1", "0", "1", -1, 0},  {"", "9", "", "0", "0", -1, 0},    {" 2", " 9 ", "junk", "1", "0", 9, 2},
      {"0", "9", "1", "0", "1", -1, 0},
  };
  for (const Case& c : cases) {
    SessionRecord r;
    std::string bytes = lines_file(11, {{1, c.comm}, {2, c.handle}, {10, c.emulation}}, "\n");
    ASSERT_FALSE(parse_drop_file(bytes, kDropDoor32, "d", r));
    EXPECT_EQ(r.port_text, c.port) << c.comm << "/" << c.handle;
    EXPECT_EQ(r.graphics_text, c.gfx) << c.emulation;
    EXPECT_EQ(r.door32_handle, c.want_handle) << c.comm << "/" << c.handle;
    EXPECT_EQ(r.door32_comm_type, c.want_comm) << c.comm << "/" << c.handle;
  }
}

TEST(ParseDropFile, ShortFileNamesTheMissingLine) {
  EXPECT_EQ(parsed(lines_file(19, {}, "\n"), kDropDoorSys),
            "error: ERROR: /bbs/drop is too short: line 20 of 20 is missing.");
  EXPECT_EQ(parsed("", kDropDobbsBat), "error: ERROR: /bbs/drop is too short: line 1 of 1 is missing.");
  EXPECT_EQ(parsed("\r\n\r\n", kDropDorinfo), "error: ERROR: /bbs/drop is too short: line 3 of 12 is missing.");
  EXPECT_EQ(parsed(std::string(126, 'x'), kDropPcboard),
            "error: ERROR: /bbs/drop is too short: byte 127 of 127 is missing.");
  EXPECT_EQ(parsed("", kDropPcboard), "error: ERROR: /bbs/drop is too short: byte 1 of 127 is missing.");
}

TEST(ParseDropFile, ShortFileLeavesTheRecordAlone) {
  SessionRecord r;
  r.caller_name = "kept";
  ASSERT_TRUE(parse_drop_file(lines_file(10, {{10, "NEW NAME"}}), kDropDoorSys, "d", r));
  EXPECT_EQ(r.caller_name, "kept");
}

constexpr char kUnknownType[] =
    ": BBS type not recognized; the file's name tells its type: DOOR32.SYS, DOOR.SYS, DORINFO*.DEF,"
    " *INFO.BBS, CALLINFO.BBS, SF*.DAT, CHAIN.TXT, PCBOARD.SYS or DOBBS.BAT.";

TEST(ParseDropFile, UnknownTypeIsAnError) {
  for (int type : {int{kDropNone}, int{kDropLocal}, 10, 1000}) {
    SessionRecord r;
    std::optional<DropFileError> e = parse_drop_file("a\r\n", type, "/x/y", r);
    ASSERT_TRUE(e) << type;
    EXPECT_EQ(e->message, "ERROR: /x/y" + std::string(kUnknownType));
  }
}

// Every prefix of a valid file gives the clear error or a record, and once a
// prefix is long enough for a record every longer one is too.
TEST(ParseDropFile, EveryPrefixGivesRecordOrClearError) {
  std::vector<std::pair<int, std::string>> files;
  for (const Sample& s : samples()) {
    for (const char* eol : {"\r\n", "\n", "\r"}) files.push_back({s.type, lines_file(s.lines, s.set, eol)});
  }
  files.push_back({kDropPcboard, pcboard_record('Y', "2400", "EVE ADAMS", 44, 1, '1')});
  for (const auto& [type, bytes] : files) {
    bool seen_record = false;
    for (size_t n = 0; n <= bytes.size(); ++n) {
      std::string error;
      parsed(bytes.substr(0, n), type, &error);
      if (error.empty()) {
        seen_record = true;
      } else {
        EXPECT_FALSE(seen_record) << "type " << type << " prefix " << n;
        EXPECT_EQ(error.rfind("ERROR: /bbs/drop is too short: ", 0), 0u) << error;
      }
    }
    EXPECT_TRUE(seen_record) << "type " << type;
  }
}

TEST(ParseDropFile, HostileBytesNeverCrash) {
  // A 100 KB name, every byte value, and lines of nothing but line ends.
  std::string big(100 * 1024, 'N');
  EXPECT_EQ(parsed(lines_file(20, {{10, big}}, "\n"), kDropDoorSys), fields(big, "", "L2 BAUD", "", "", "L19"));
  std::string binary, masked;
  for (int b = 0; b < 256; ++b) {
    if (b != '\r' && b != '\n') binary += static_cast<char>(b);
    if (b != '\r' && b != '\n') masked += (b < 32 || b == 127) ? '?' : static_cast<char>(b);
  }
  EXPECT_EQ(parsed(lines_file(20, {{10, binary}}, "\n"), kDropDoorSys), fields(masked, "", "L2 BAUD", "", "", "L19"));
  // Lines of nothing name no caller.
  EXPECT_EQ(parsed(std::string(20, '\n'), kDropDoorSys), "error: ERROR: /bbs/drop: line 10 names no caller.");
  EXPECT_EQ(parsed(std::string(12, '\r'), kDropDorinfo), "error: ERROR: /bbs/drop: line 7 names no caller.");

  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> byte(0, 255), size(0, 400);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(static_cast<size_t>(size(rng)), '\0');
    for (char& c : bytes) {
      int b = byte(rng);
      c = static_cast<char>(b < 40 ? (b % 2 ? '\n' : '\r') : b);  // plenty of line ends
    }
    for (int type = kDropDorinfo; type <= kDropDoor32; ++type) {
      std::string error;
      parsed(bytes, type, &error);
      if (!error.empty()) {
        EXPECT_TRUE(error.rfind("ERROR: /bbs/drop is too short: ", 0) == 0 || error.ends_with(" names no caller."))
            << error;
      }
    }
  }
}

class ReadDropFileTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    scratch_.put(name, bytes);
    return scratch_.path(name);
  }
  std::string door_sys() const {
    return lines_file(20, {{1, "COM2:"}, {2, "19200"}, {10, "JANE ROE"}, {19, "60"}, {20, "GR"}}, "\n");
  }

  testing::ScratchDir scratch_;
  const fs::path& dir_ = scratch_.dir();
};

TEST_F(ReadDropFileTest, LocalModeDefaults) {
  std::string path = write("DOOR.SYS", door_sys());
  const std::vector<std::string> tails = {"",
                                          "   ",
                                          "/LOCAL",
                                          "/local",
                                          "C:\\DOOR.SYS /LOCAL",
                                          path + " /LOCAL",
                                          path + " /Local",
                                          path + "/LOCAL",
                                          "X/LOCALIZED"};
  for (const std::string& tail : tails) {
    DropFileResult res = read_drop_file(tail);
    EXPECT_FALSE(res.error) << tail;
    const SessionRecord& r = res.record;
    EXPECT_EQ(r.drop_file_type, kDropLocal) << tail;
    EXPECT_EQ(r.drop_file_path, "No file Name");
    EXPECT_EQ(describe(r), fields("Unknown", "", "0 BAUD,N,8,1", "0", "1", "30")) << tail;
    EXPECT_EQ(r.loaded_flag, 0);
  }
}

TEST_F(ReadDropFileTest, DropFileUnderALocalDirectoryIsNotALocalCall) {
  // "/usr/local/..." upper-cases to hold "/LOCAL"; the file must still be read.
  std::string path = write("usr/local/bbs/door.sys", door_sys());
  DropFileResult res = read_drop_file(path);
  ASSERT_FALSE(res.error) << *res.error;
  EXPECT_EQ(res.record.drop_file_type, kDropDoorSys);
  EXPECT_EQ(res.record.caller_name, "JANE ROE");
}

TEST_F(ReadDropFileTest, FileOpenedByThePathAsGiven) {
  std::string path = write("Node1/Door.Sys", door_sys());
  DropFileResult res = read_drop_file("  " + path);
  ASSERT_FALSE(res.error) << *res.error;
  const SessionRecord& r = res.record;
  EXPECT_EQ(r.drop_file_path, path);
  EXPECT_EQ(r.drop_file_type, kDropDoorSys);
  EXPECT_EQ(r.loaded_flag, 1);
  EXPECT_EQ(describe(r), fields("JANE ROE", "", "19200 BAUD", "2", "1", "60"));

  // The upper-cased name is another file on Linux.
  std::string upper = (dir_ / "NODE1/DOOR.SYS").string();
  res = read_drop_file(upper);
  ASSERT_TRUE(res.error);
  EXPECT_EQ(*res.error, "ERROR: " + upper + " not found.");
}

TEST_F(ReadDropFileTest, EveryFormatFromAFile) {
  const std::map<int, std::string> names = {
      {kDropDorinfo, "dorinfo1.def"}, {kDropDoorSys, "door.sys"},  {kDropInfoBbs, "USERINFO.BBS"},
      {kDropCallinf, "callinfo.bbs"}, {kDropSfDat, "sfdoors.dat"}, {kDropChainTxt, "chain.txt"},
      {kDropDobbsBat, "dobbs.bat"},   {kDropDoor32, "door32.sys"},
  };
  for (const Sample& s : samples()) {
    std::string path = write("t" + std::to_string(s.type) + "/" + names.at(s.type), lines_file(s.lines, s.set, "\n"));
    DropFileResult res = read_drop_file(path);
    ASSERT_FALSE(res.error) << *res.error;
    EXPECT_EQ(res.record.drop_file_type, s.type) << path;
    EXPECT_EQ(res.record.loaded_flag, 1);
    EXPECT_EQ(describe(res.record), s.expected) << path;
  }
  std::string path = write("pcb/pcboard.sys", pcboard_record('Y', "2400", "EVE ADAMS", 44, 1, '1'));
  DropFileResult res = read_drop_file(path);
  ASSERT_FALSE(res.error) << *res.error;
  EXPECT_EQ(res.record.drop_file_type, kDropPcboard);
  EXPECT_EQ(res.record.time_left_text, "300");
}

TEST_F(ReadDropFileTest, ErrorLines) {
  std::string missing = (dir_ / "door.sys").string();
  std::string notes = write("notes.txt", "hello\r\n");
  std::string short_file = write("short/door.sys", lines_file(18, {}, "\n"));
  fs::create_directories(dir_ / "adir/door.sys");
  std::string a_dir = (dir_ / "adir/door.sys").string();
  std::string pcb = write("pcb/pcboard.sys", std::string(100, ' '));
  std::string no_name = write("noname/door.sys", lines_file(20, {{10, ""}}, "\n"));
  std::string blank_name = write("blank/door32.sys", lines_file(11, {{6, "   "}}, "\n"));
  std::string pcb_no_name = write("pcb2/pcboard.sys", pcboard_record('Y', "2400", "", 44, 1, '1'));
  // A FIFO nobody writes and a device: the door waited for ever in open(),
  // or said "not found" of a name that is there.
  fs::create_directories(dir_ / "fifo");
  const std::string fifo = (dir_ / "fifo/door.sys").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(dir_ / "dev");
  const std::string device = (dir_ / "dev/door.sys").string();
  fs::create_symlink("/dev/null", device);
  // A name of 2 MiB took its size in memory, and in the log line.
  std::string huge = write("huge/door.sys", lines_file(20, {{10, std::string(2 << 20, 'x')}}, "\n"));
  std::string just = write("just/door.sys", lines_file(20, {{10, "x"}, {20, std::string(1 << 20, ' ')}}, "\n"));

  struct Case {
    std::string tail;
    std::string error;  // on the console, as it always was
    std::string log;    // on standard error, after "zarnkrow: "
    int type;
  };
  const std::string known = std::string(kUnknownType).substr(0, std::string(kUnknownType).size() - 1);
  const Case cases[] = {
      // A file that is not there and one whose name tells no type are told
      // apart; the second lists the names the door reads.
      {missing, "ERROR: " + missing + " not found.", missing + ": not found", kDropNone},
      {notes, "ERROR: " + notes + kUnknownType, notes + known, kDropNone},
      {a_dir, "ERROR: " + a_dir + " is a directory.", a_dir + ": is a directory", kDropNone},
      {short_file, "ERROR: " + short_file + " is too short: line 19 of 20 is missing.",
       short_file + ": too short: line 19 of 20 is missing", kDropDoorSys},
      {pcb, "ERROR: " + pcb + " is too short: byte 101 of 127 is missing.",
       pcb + ": too short: byte 101 of 127 is missing", kDropPcboard},
      {notes + " extra", "ERROR: " + notes + " extra not found.", notes + " extra: not found", kDropNone},
      // No caller's name: his row could never be found again.
      {no_name, "ERROR: " + no_name + ": line 10 names no caller.", no_name + ": line 10: no caller name",
       kDropDoorSys},
      {blank_name, "ERROR: " + blank_name + ": line 6 names no caller.", blank_name + ": line 6: no caller name",
       kDropDoor32},
      {pcb_no_name, "ERROR: " + pcb_no_name + ": bytes 85 to 109 name no caller.",
       pcb_no_name + ": bytes 85 to 109: no caller name", kDropPcboard},
      {fifo, "ERROR: " + fifo + " is not a regular file.", fifo + ": not a regular file (a FIFO)", kDropNone},
      {device, "ERROR: " + device + " is not a regular file.", device + ": not a regular file (a character device)",
       kDropNone},
      {huge, "ERROR: " + huge + " is larger than 1 MiB, too large for a drop file.",
       huge + ": larger than 1 MiB, too large for a drop file", kDropDoorSys},
      {just, "ERROR: " + just + " is larger than 1 MiB, too large for a drop file.",
       just + ": larger than 1 MiB, too large for a drop file", kDropDoorSys},
  };
  for (const Case& c : cases) {
    DropFileResult res = read_drop_file(c.tail);
    ASSERT_TRUE(res.error) << c.tail;
    EXPECT_EQ(*res.error, c.error);
    EXPECT_EQ(res.log, c.log);
    EXPECT_EQ(res.record.drop_file_type, c.type) << c.tail;
    EXPECT_EQ(res.record.loaded_flag, 0) << c.tail;
  }
  // 1 MiB itself is still read.
  std::string at_bound = lines_file(20, {{10, "Jane"}}, "\n");
  at_bound += std::string((1 << 20) - at_bound.size(), ' ');
  DropFileResult res = read_drop_file(write("bound/door.sys", at_bound));
  EXPECT_FALSE(res.error) << *res.error;
}

// A number line with no number still reads as 0, as it always has; the
// sysop reading the BBS's log is told which file and line it was.
TEST_F(ReadDropFileTest, ANumberThatIsNoNumberIsReportedAndReadAsZero) {
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> warnings;  // after the path
    std::string time_left;
  };
  const std::string bell = "\x07\x1b[2J\x82";
  const Case cases[] = {
      {"a/DOOR.SYS",
       lines_file(20, {{4, "1"}, {10, "Jane"}, {19, "abc"}}, "\n"),
       {": line 19: \"abc\" is not a number; read as 0"},
       "abc"},
      {"b/DOOR.SYS", lines_file(20, {{4, "1"}, {10, "Jane"}, {19, "  45"}}, "\n"), {}, "  45"},
      {"c/DOOR32.SYS",
       lines_file(11, {{1, "2"}, {2, "x"}, {6, "Jane"}, {9, "-5"}, {10, "1"}, {11, "3"}}, "\n"),
       {": line 2: \"x\" is not a number; read as 0"},
       "-5"},
      // The file's bytes never reach the log raw.
      {"d/DOOR.SYS",
       lines_file(20, {{4, "1"}, {10, "Jane"}, {19, bell}}, "\n"),
       {": line 19: \"\\x07\\x1b[2J\\x82\" is not a number; read as 0"},
       bell},
      {"e/DOOR.SYS",
       lines_file(20, {{4, ""}, {10, "Jane"}, {19, std::string(500, 'z')}}, "\n"),
       {": line 4: \"\" is not a number; read as 0",
        ": line 19: \"" + std::string(40, 'z') + "...\" is not a number; read as 0"},
       std::string(500, 'z')},
  };
  for (const Case& c : cases) {
    std::string path = write(c.name, c.bytes);
    DropFileResult res = read_drop_file(path);
    ASSERT_FALSE(res.error) << *res.error;
    std::vector<std::string> want;
    for (const std::string& w : c.warnings) want.push_back(path + w);
    EXPECT_EQ(res.warnings, want) << c.name;
    EXPECT_EQ(res.record.time_left_text, c.time_left);
  }
}

TEST_F(ReadDropFileTest, UnreadableFileIsAnError) {
  // Root reads every file: the read runs as a user without root's rights.
  std::string path = write("door.sys", door_sys());
  fs::permissions(path, fs::perms::none);
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  const std::string told = "ERROR: " + path + " could not be read.";
  int r = testing::run_as_other_user([&] {
    DropFileResult res = read_drop_file(path);
    return res.error && *res.error == told && res.record.loaded_flag == 0 ? 0 : 1;
  });
  if (r == testing::kCannotDropRoot) GTEST_SKIP() << "cannot give up root's rights";
  EXPECT_EQ(r, 0);
}

TEST(CommandTail, ArgumentsJoinedBySingleBlanks) {
  char prog[] = "zarnkrow", a[] = "/bbs/door.sys", b[] = "/LOCAL", empty[] = "";
  char* none[] = {prog, nullptr};
  char* one[] = {prog, a, nullptr};
  char* two[] = {prog, a, b, nullptr};
  char* blank[] = {prog, empty, a, nullptr};
  EXPECT_EQ(command_tail(1, none), "");
  EXPECT_EQ(command_tail(2, one), "/bbs/door.sys");
  EXPECT_EQ(command_tail(3, two), "/bbs/door.sys /LOCAL");
  EXPECT_EQ(command_tail(3, blank), " /bbs/door.sys");
  EXPECT_EQ(command_tail(0, none), "");
}

}  // namespace
}  // namespace zarn
