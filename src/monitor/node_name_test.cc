#include "monitor/node_name.h"

#include <gtest/gtest.h>

namespace zarn {
namespace {

// What the sysop may write after --monitor, and the socket name it means.
TEST(NodeName, OneRuleForTheSocketTheListingAndTheAttach) {
  struct Case {
    const char* written;
    std::optional<std::string> name;
  } cases[] = {
      {"7", "7"},
      {"007", "7"},
      {"65535", "65535"},
      {"70000", "70000"},  // a call without a node is named by its process id
      {"4194304", "4194304"},
      {"3-4567", "3-4567"},
      {"70000-70001", "70000-70001"},
      {"03-04567", "3-4567"},
      {"0", std::nullopt},
      {"4194305", std::nullopt},
      {"12345678", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"3-", std::nullopt},
      {"-3", std::nullopt},
      {"3-0", std::nullopt},
      {"3-4-5", std::nullopt},
      {"+3", std::nullopt},
      {" 3", std::nullopt},
      {"../1", std::nullopt},
      {"1/", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(node_name(c.written), c.name) << c.written;
    // The run directory holds only names as a call writes them.
    EXPECT_EQ(is_monitor_name(c.written), c.name && *c.name == c.written) << c.written;
  }
  EXPECT_EQ(node_name_pid("3-4567"), 4567);
  EXPECT_EQ(node_name_pid("3"), 0);
  // The listing's node column and the info's node come from the same name.
  EXPECT_EQ(node_name_node("3-4567"), 3);
  EXPECT_EQ(node_name_node("70000"), 70000);
  EXPECT_EQ(node_name_node("12abc"), 0);
  EXPECT_EQ(node_name_node(""), 0);
}

TEST(NodeName, NodeNumbersStayWithinWhatADropFileOrTheOptionGives) {
  EXPECT_EQ(parse_node_number("65535"), 65535);
  EXPECT_EQ(parse_node_number("65536"), std::nullopt);
  EXPECT_EQ(parse_node_number("070000"), std::nullopt);
  EXPECT_EQ(parse_node_number("0"), std::nullopt);
  // Every socket a call makes reads back as its own name.
  for (int pid : {1, 65536, kMaxProcessId}) {
    EXPECT_TRUE(is_monitor_name(monitor_socket_name(pid, pid, false))) << pid;
    EXPECT_TRUE(is_monitor_name(monitor_socket_name(kMaxNode, pid, true))) << pid;
  }
}

}  // namespace
}  // namespace zarn
