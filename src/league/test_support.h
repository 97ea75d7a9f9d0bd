#pragma once
// League test helpers: BBSes of one league in a scratch directory, each with
// its own working directory, outbound and inbound, and a mailer stand-in that
// carries what a flow file lists into another BBS's inbound.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/config.h"
#include "league/run_context.h"
#include "league/state.h"
#include "testing/scratch_dir.h"

namespace zarn::league::testing {

/// A fixed moment: 2026-12-25 12:00 in local time.
std::chrono::system_clock::time_point test_time(int year = 2026, int month = 12, int day = 25);

struct KeyPair {
  PublicKey pub{};
  SecretKey secret{};
};
KeyPair new_keys();

/// The packet parse_packet reads from the bytes, or nullopt when it refuses
/// them (the reason in `why`).
std::optional<ParsedPacket> parsed_packet(std::string_view bytes, std::string* why = nullptr);

/// One player file line.
std::string player_line(const std::string& name, const std::string& date, const std::string& score);

struct Site {
  std::string dir;  ///< the working directory (absolute)
  LeagueConfig config;
  KeyPair keys;
  std::chrono::system_clock::time_point now = test_time();
  std::vector<std::string> notes;  ///< the last run's lines for standard error

  RunContext context() const;
  bool send(std::string* err = nullptr, bool again = false);
  bool toss(std::string* err = nullptr);
  /// `league rekey`: the key file written from `keys` first, the new key in
  /// `keys` after.
  bool rekey(std::string* err = nullptr);
  /// `league trust ADDRESS`: the lines it prints.
  std::vector<std::string> trust(const FtnAddress& address);
  /// A packet of this BBS's as another BBS would put it in the inbound.
  std::string sign(const Packet& packet) const;
  LeagueState state() const;
  std::string file(const std::string& name) const;
  void put(const std::string& name, const std::string& bytes) const;
  std::string inbound() const { return config.inbound; }
  /// The files in `sub` (relative to the working directory) and in the
  /// directories under it, by their paths under `sub`.
  std::vector<std::string> files_in(const std::string& sub) const;
};

/// A hub (sites[0], 1:1/1) and `nodes` nodes (1:1/2 upward) under `root`.
struct TestLeague {
  TestLeague(const zarn::testing::ScratchDir& root, int nodes);
  std::vector<std::unique_ptr<Site>> sites;
  Site& hub() { return *sites[0]; }
  Site& node(int n) { return *sites[static_cast<std::size_t>(n)]; }
  /// The mailer: every file `from`'s flow file for `to` lists goes into
  /// `to`'s inbound (delete after sending), and the flow file goes.
  /// Returns how many files were carried.
  int carry(Site& from, Site& to);
  /// Carries everything queued anywhere, once.
  int carry_all();
};

}  // namespace zarn::league::testing
