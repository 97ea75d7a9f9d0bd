/*
 * Builds a small league on disk and plays it in process, without a real mailer. The `TestLeague`
 * constructor gives each `Site` its directories, keys and config, and a test then goes round by
 * send, carry, toss at the hub, carry again and toss at the nodes. Each run makes a new
 * `RunContext` from the site's fields and loads the state from disk, so runs share only the files
 * and those fields.
 */
#include "league/test_support.h"

#include <sodium.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "league/bso.h"
#include "league/rekey.h"
#include "league/send.h"
#include "league/toss.h"
#include "league/trust.h"
#include "platform/files/file_io.h"
#include "records/sequential.h"

namespace zarn::league::testing {

namespace fs = std::filesystem;

// `mktime` settles summer time itself (`tm_isdst` of -1), so the hour stays 12 on the local clock.
// Years count from 1900 and months from 0: 2026-12 becomes 126 and 11.
std::chrono::system_clock::time_point test_time(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

KeyPair new_keys() {
  (void)sodium_ready();
  KeyPair k;
  crypto_sign_keypair(k.pub.data(), k.secret.data());
  return k;
}

std::optional<ParsedPacket> parsed_packet(std::string_view bytes, std::string* why) {
  ParsedPacket parsed;
  if (!parse_packet(bytes, &parsed, why)) return std::nullopt;
  return parsed;
}

std::string player_line(const std::string& name, const std::string& date, const std::string& score) {
  return format_quoted_line({name, date, score});
}

RunContext Site::context() const {
  RunContext ctx;
  ctx.config = config;
  ctx.secret = keys.secret;
  ctx.workdir = dir;
  ctx.busy_wait = std::chrono::milliseconds(0);
  // A test moves the clock by changing `now`; the next run's context picks it up.
  set_times(ctx, now);
  return ctx;
}

LeagueState Site::state() const {
  LeagueState s;
  std::string err;
  // Throws because the return value has no room for a failure.
  if (!load_state(dir + "/" + kStateFileName, &s, &err)) throw std::runtime_error(err);
  return s;
}

bool Site::send(std::string* err, bool again) {
  RunContext ctx = context();
  LeagueState s = state();
  std::string why;
  const bool ok = run_send(ctx, s, again, &why);
  // Notes are replaced after a failed run too, so a test reads those of the last run alone.
  notes = ctx.notes;
  if (err) *err = why;
  return ok;
}

bool Site::toss(std::string* err) {
  RunContext ctx = context();
  LeagueState s = state();
  std::string why;
  const bool ok = run_toss(ctx, s, &why);
  notes = ctx.notes;
  if (err) *err = why;
  return ok;
}

bool Site::rekey(std::string* err) {
  if (!fs::exists(config.key)) {
    // `put` wants a name under `dir`, so the absolute key path is made relative first, here
    // `secret.key`.
    put(fs::path(config.key).lexically_relative(dir).string(), to_hex(keys.secret) + "\n");
    fs::permissions(config.key, fs::perms::owner_read | fs::perms::owner_write);
  }
  RunContext ctx = context();
  LeagueState s = state();
  std::string why;
  const bool ok = run_rekey(ctx, s, &why);
  notes = ctx.notes;
  if (err) *err = why;
  // `context()` copies `keys.secret`, so without this the next run would still sign with the old
  // key. A failed rekey leaves `keys` as they were.
  if (ok) keys = KeyPair{public_key_of(ctx.secret), ctx.secret};
  return ok;
}

std::vector<std::string> Site::trust(const FtnAddress& address) {
  RunContext ctx = context();
  std::string why;
  if (!start_pins(ctx, state(), &why)) throw std::runtime_error(why);
  std::vector<std::string> lines = trust_address(ctx, address);
  if (!save_pins_if_changed(ctx, &why)) throw std::runtime_error(why);
  return lines;
}

std::string Site::sign(const Packet& packet) const { return sign_packet(packet, keys.secret); }

std::string Site::file(const std::string& name) const {
  std::optional<std::string> bytes = read_whole_file(dir + "/" + name);
  // The marker tells an absent file from an empty one when contents are compared.
  return bytes ? *bytes : "<missing>";
}

void Site::put(const std::string& name, const std::string& bytes) const {
  // Makes the directory first, so a name such as `in/replay.zkl` works before `in` exists.
  fs::create_directories(fs::path(dir + "/" + name).parent_path());
  std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
}

std::vector<std::string> Site::files_in(const std::string& sub) const {
  std::vector<std::string> out;
  std::error_code ec;
  // The files, also those in the directories under it (the hub's league.out/
  // has one per destination), by their path under `sub`.
  const fs::path top = dir + "/" + sub;
  // With `ec`, a directory that was never made, such as `league.bad`, gives an empty list instead
  // of an exception.
  for (const auto& e : fs::recursive_directory_iterator(top, ec)) {
    if (!e.is_directory()) out.push_back(e.path().lexically_relative(top).string());
  }
  // Directory order is unspecified; sorting lets tests compare two listings.
  std::sort(out.begin(), out.end());
  return out;
}

TestLeague::TestLeague(const zarn::testing::ScratchDir& root, int nodes) {
  std::vector<Member> members;
  for (int i = 0; i <= nodes; ++i) {
    auto site = std::make_unique<Site>();
    const std::string name = i == 0 ? "hub" : "node" + std::to_string(i);
    site->dir = root.path(name);
    fs::create_directories(site->dir + "/in");
    fs::create_directories(site->dir + "/out");
    site->keys = new_keys();
    LeagueConfig& c = site->config;
    c.path = site->dir + "/league.cfg";
    c.league = "ZKL";
    // `node(n)` has address 1:1/(n+1): with two nodes the hub is 1:1/1 and the nodes are 1:1/2 and
    // 1:1/3.
    c.address = FtnAddress{1, 1, static_cast<std::uint16_t>(i + 1), 0};
    c.bbs = i == 0 ? "Hub BBS" : "Node " + std::to_string(i);
    c.hub_is_self = i == 0;
    if (i != 0) c.hub = FtnAddress{1, 1, 1, 0};
    c.outbound = site->dir + "/out";
    c.inbound = site->dir + "/in";
    c.key = site->dir + "/secret.key";
    members.push_back(Member{*c.address, site->keys.pub, c.bbs});
    site->put("ZARN.dat", player_line("", "", ""));
    sites.push_back(std::move(site));
  }
  // Only the hub is given the members, itself included; a node learns them from the list the hub
  // sends.
  hub().config.members = members;
  // A node checks the hub's first member list against this key, before it has a pin for the hub.
  for (std::size_t i = 1; i < sites.size(); ++i) sites[i]->config.hub_key = hub().keys.pub;
}

int TestLeague::carry(Site& from, Site& to) {
  int carried = 0;
  for (const char* ext : {"flo", "clo", "hlo"}) {
    const std::string flow = bso_directory(from.config.outbound, from.config.address->zone, *to.config.address) + "/" +
                             bso_name(*to.config.address, ext);
    std::optional<std::string> lines = read_whole_file(flow);
    if (!lines) continue;
    std::istringstream in(*lines);
    std::string line;
    while (std::getline(in, line)) {
      // Only lines marked `^` (delete after sending) are carried; others are skipped and go with
      // the flow file.
      if (line.empty() || line[0] != '^') continue;
      const std::string path = line.substr(1);
      std::optional<std::string> bytes = read_whole_file(path);
      if (!bytes) continue;
      // Only the file name is kept, so a copy from a destination's own directory under
      // `league.out/` lands directly in the inbound.
      std::ofstream(to.config.inbound + "/" + fs::path(path).filename().string(), std::ios::binary) << *bytes;
      fs::remove(path);
      ++carried;
    }
    // With the flow file gone, a second carry without a new run returns 0.
    fs::remove(flow);
  }
  return carried;
}

int TestLeague::carry_all() {
  int carried = 0;
  for (auto& from : sites) {
    for (auto& to : sites) {
      // Pairs come from `sites` alone, so a BBS of another `TestLeague` needs its own `carry`
      // call.
      if (from != to) carried += carry(*from, *to);
    }
  }
  return carried;
}

}  // namespace zarn::league::testing
