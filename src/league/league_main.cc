#include "league/league_main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "league/config.h"
#include "league/keys.h"
#include "league/outbox.h"
#include "league/send.h"
#include "league/state.h"
#include "league/toss.h"
#include "platform/file_lock.h"
#include "platform/run_error.h"
#include "platform/unique_fd.h"
#include "records/call_log.h"
#include "records/player_file.h"
#include "records/record_update.h"
#include "codec/text_ops.h"

namespace zarn::league {
namespace {

constexpr int kDone = 0;
constexpr int kBadConfig = 1;
constexpr int kBadUsage = 2;

constexpr char kUsage[] =
    "usage: zarnkrow league keygen|send|toss|status [--league-config=PATH]\n";

// A line for standard error. File names of the inbound come from other
// systems: a control byte in one is shown as '?', never sent to the terminal.
void say(std::string line) {
  for (char& c : line) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

std::string time_text(std::int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

void print_status(const RunContext& ctx, const LeagueState& state) {
  const LeagueConfig& cfg = ctx.config;
  std::printf("league %s: this BBS %s (%s), %s\n", cfg.league.c_str(), format_address(*cfg.address).c_str(),
              cfg.bbs.c_str(),
              cfg.is_hub() ? "the hub" : ("a node of hub " + format_address(*cfg.hub)).c_str());
  const std::vector<Member>& members = current_members(ctx, state);
  if (!cfg.is_hub()) {
    if (state.member_list) {
      std::printf("member list of %s, sequence %llu, taken %s\n", state.member_list->packet.sent.c_str(),
                  static_cast<unsigned long long>(state.member_list->packet.seq),
                  time_text(state.member_list->received).c_str());
    } else {
      std::printf("no member list from the hub yet\n");
    }
  }
  for (const Member& m : members) {
    auto it = state.packets.find(m.address);
    std::printf("member %-16s %-30s ", format_address(m.address).c_str(), m.bbs.c_str());
    if (it == state.packets.end()) {
      std::printf("no packet yet\n");
    } else {
      const Packet& p = it->second.packet;
      std::printf("month %s, %zu rows, sequence %llu, taken %s\n", format_month(p.month).c_str(), p.rows.size(),
                  static_cast<unsigned long long>(p.seq), time_text(it->second.received).c_str());
    }
  }
  // What league.out/ still holds, per destination.
  std::map<FtnAddress, int> waiting;
  std::vector<Forward> kept;
  if (state.member_list && state.member_list->packet.from == *cfg.address) {
    kept.push_back(Forward{PacketKind::kMembers, *cfg.address, state.member_list->packet.seq, std::nullopt, true});
  }
  for (const auto& [addr, k] : state.packets) kept.push_back(Forward{PacketKind::kScores, addr, k.packet.seq, {}, true});
  std::vector<FtnAddress> everyone;
  for (const Member& m : members) everyone.push_back(m.address);
  if (!cfg.is_hub()) everyone = {*cfg.hub};
  for (const Forward& f : kept) {
    for (const FtnAddress& to : everyone) {
      if (!queued_copy(ctx, f, to).empty()) ++waiting[to];
    }
  }
  for (const Forward& f : state.forwards) {
    for (const FtnAddress& to : destinations(f, ctx, state)) {
      std::printf("not yet in the flow file of %s: %s\n", format_address(to).c_str(), out_file_name(f, to).c_str());
    }
  }
  if (waiting.empty()) std::printf("nothing queued in league.out/\n");
  for (const auto& [to, count] : waiting) {
    std::printf("queued in league.out/ for %s: %d packet(s)\n", format_address(to).c_str(), count);
  }
}


// The run's lines in the call log, beside the calls': what the run did (each
// line it left for standard error) and how it ended. A log that cannot be
// written is one more line on standard error, never a failed run.
void log_run(const RunContext& ctx, const std::string& command, const std::string& failure) {
  const std::string head = ctx.now_text + " | league " + command + " | ";
  std::vector<std::string> lines;
  for (std::string note : ctx.notes) {
    if (note.rfind("zarnkrow: ", 0) == 0) note.erase(0, 10);
    if (note.rfind("league: ", 0) == 0) note.erase(0, 8);
    mask_control_bytes(note);
    lines.push_back(head + note);
  }
  std::string end = failure.empty() ? std::string("done") : "failed: " + failure;
  mask_control_bytes(end);
  lines.push_back(head + end);
  for (const std::string& line : lines) {
    std::string why;
    if (!append_call_log(line, &why)) {
      say("zarnkrow: league: " + why);
      return;
    }
  }
}

}  // namespace

int league_main(int argc, char** argv) {
  std::string command;
  std::string config_path = kDefaultConfigName;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--league-config=", 0) == 0) {
      config_path = arg.substr(16);
    } else if (arg == "--league-config" && i + 1 < argc) {
      config_path = argv[++i];
    } else if (command.empty() && arg[0] != '-') {
      command = arg;
    } else {
      std::fprintf(stderr, "zarnkrow: league: unknown argument %s\n%s", arg.c_str(), kUsage);
      return kBadUsage;
    }
  }
  if (command != "keygen" && command != "send" && command != "toss" && command != "status") {
    std::fprintf(stderr, "zarnkrow: league: %s\n%s", command.empty() ? "which league command?" : ("unknown command " + command).c_str(), kUsage);
    return kBadUsage;
  }
  if (!sodium_ready()) {
    say("zarnkrow: league: libsodium could not start");
    return kExitRunError;
  }
  RunContext ctx;
  std::string err;
  if (config_path.empty() || !load_league_config(config_path, &ctx.config, &err)) {
    say("zarnkrow: league: " + (config_path.empty() ? std::string("--league-config names no file") : err));
    return kBadConfig;
  }
  if (auto missing = missing_for(ctx.config, command == "keygen" ? Need::kKeygen : Need::kRun)) {
    say("zarnkrow: league: " + *missing);
    return kBadConfig;
  }
  if (command == "keygen") {
    std::optional<PublicKey> pk = make_key_file(ctx.config.key, &err);
    if (!pk) {
      say("zarnkrow: league: " + err);
      return kBadConfig;
    }
    std::printf("%s\n", to_hex(*pk).c_str());
    return kDone;
  }
  std::optional<SecretKey> secret = load_secret_key(ctx.config.key, &err);
  if (!secret) {
    say("zarnkrow: league: " + err);
    return kBadConfig;
  }
  ctx.secret = *secret;
  if (ctx.config.is_hub()) {
    const Member* self = ctx.config.member(*ctx.config.address);
    if (self->key != public_key_of(ctx.secret)) {
      say("zarnkrow: league: " + ctx.config.path + ": the hub's own `member` line names another key than " +
          ctx.config.key + "'s");
      return kBadConfig;
    }
  }
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd)) {
    say("zarnkrow: league: the working directory: " + os_error("getcwd"));
    return kExitRunError;
  }
  ctx.workdir = cwd;
  set_times(ctx, std::chrono::system_clock::now());
  const std::string state_path = ctx.workdir + "/" + kStateFileName;
  LeagueState state;
  bool ok = true;
  {
    // send and toss change what the calls read: under the player file's lock.
    std::optional<FileLock> lock;
    if (command != "status") lock.emplace(lock_path_for(ctx.workdir + "/" + kPlayerFileName));
    if (!load_state(state_path, &state, &err)) {
      ok = false;
    } else if (command == "status") {
      print_status(ctx, state);
    } else if (command == "send") {
      ok = run_send(ctx, state, &err);
    } else {
      ok = run_toss(ctx, state, &err);
    }
  }
  for (const std::string& line : ctx.notes) say(line);
  if (!ok) say("zarnkrow: league: " + err);
  if (command == "send" || command == "toss") log_run(ctx, command, ok ? std::string() : err);
  return ok ? kDone : kExitRunError;
}

}  // namespace zarn::league
