#include "door/node_number.h"

#include <gtest/gtest.h>

#include "door/drop_file.h"
#include "testing/drop_files.h"

namespace zarn {
namespace {

using testing::lines_file;

TEST(NodeNumber, OnlyNodeNumbersCount) {
  struct Case {
    const char* text;
    std::optional<int> node;
  };
  const Case cases[] = {{"1", 1},
                        {" 12 ", 12},
                        {"65535", 65535},
                        {"65536", std::nullopt},
                        {"0", std::nullopt},
                        {"", std::nullopt},
                        {"-3", std::nullopt},
                        {"3a", std::nullopt},
                        {"../1", std::nullopt},
                        {"000007", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(parse_node(c.text), c.node) << c.text;
}

TEST(NodeNumber, TheOptionThenTheDropFileThenTheProcess) {
  SessionRecord door_sys;
  ASSERT_FALSE(parse_drop_file(lines_file(20, {{4, "4"}}), kDropDoorSys, "DOOR.SYS", door_sys));
  EXPECT_EQ(resolve_node(std::nullopt, door_sys, 999), 4);
  EXPECT_EQ(resolve_node(9, door_sys, 999), 9);
  SessionRecord door32;
  ASSERT_FALSE(parse_drop_file(lines_file(11, {{11, "17"}}, "\n"), kDropDoor32, "DOOR32.SYS", door32));
  EXPECT_EQ(resolve_node(std::nullopt, door32, 999), 17);
  SessionRecord dorinfo;  // no node line
  EXPECT_EQ(resolve_node(std::nullopt, dorinfo, 999), 999);
  door32.node_text = "x";
  EXPECT_EQ(resolve_node(std::nullopt, door32, 999), 999);
}

}  // namespace
}  // namespace zarn
