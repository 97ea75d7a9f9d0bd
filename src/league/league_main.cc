/*
 * Runs one `zarnkrow league` command from its arguments to its exit code. league_main checks the
 * usage first, then the configuration, then enters the league's directory, loads the secret key
 * and the state, and hands over to the command. The commands share one RunContext, which carries
 * the configuration, the key, the pins and the notes gathered on the way. Results go to standard
 * output, notes and errors to standard error through say, and each run that got as far as loading
 * the state, except status, is also written to the call log.
 */
#include "league/league_main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "codec/text_ops.h"
#include "league/command_line.h"
#include "league/config.h"
#include "league/keys.h"
#include "league/league_dir.h"
#include "league/outbox.h"
#include "league/pins.h"
#include "league/rekey.h"
#include "league/send.h"
#include "league/state.h"
#include "league/toss.h"
#include "league/trust.h"
#include "platform/files/file_lock.h"
#include "platform/run_error.h"
#include "platform/unique_fd.h"
#include "records/call_log.h"
#include "records/player_file.h"
#include "records/record_update.h"

namespace zarn::league {
namespace {

// Bad usage and a bad configuration or key have codes of their own; what fails later in a run ends
// with kExitRunError.
constexpr int kDone = 0;
constexpr int kBadConfig = 1;
constexpr int kBadUsage = 2;

constexpr char kUsage[] =
    "usage: zarnkrow league keygen|send [--again]|toss|status|rekey [--league-config=PATH]\n"
    "       zarnkrow league trust ADDRESS [--league-config=PATH]\n";

// A line for standard error. File names of the inbound come from other
// systems: a control byte in one is shown as '?', never sent to the terminal.
void say(std::string line) {
  // A newline is a control byte too, so one message stays one line. Bytes from 0x80 up pass
  // unchanged.
  for (char& c : line) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

// The time is shown in the local time zone.
std::string time_text(std::int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Prints what the state, the pins and league.out/ say, and changes none of them itself. The caller
// runs start_pins first, because the refused keys below come from ctx.pins, and has passed
// ready_for, because the address and the hub are read here without a check.
void print_status(const RunContext& ctx, const LeagueState& state) {
  const LeagueConfig& cfg = ctx.config;
  std::printf("league %s: this BBS %s (%s), %s\n", cfg.league.c_str(), format_address(*cfg.address).c_str(),
              cfg.bbs.c_str(), cfg.is_hub() ? "the hub" : ("a node of hub " + format_address(*cfg.hub)).c_str());
  const std::vector<Member> members = checked_members(ctx, state);
  std::printf("this BBS's key %s\n", fingerprint(public_key_of(ctx.secret)).c_str());
  if (!cfg.is_hub()) {
    if (state.member_list) {
      std::printf("member list of %s, sequence %llu, taken %s\n", state.member_list->packet.sent.c_str(),
                  static_cast<unsigned long long>(state.member_list->packet.seq),
                  time_text(state.member_list->received).c_str());
    } else {
      std::printf("no member list from the hub yet\n");
    }
  }
  // Goes by the member list, not by the packets held, so a member that has not sent anything still
  // gets its line.
  for (const Member& m : members) {
    auto it = state.packets.find(m.address);
    std::printf("member %-16s %-30s ", format_address(m.address).c_str(), m.bbs.c_str());
    if (it == state.packets.end()) {
      std::printf("no packet yet\n");
    } else {
      const Packet& p = it->second.packet;
      std::printf("month %s, %zu rows, sequence %llu, taken %s\n", format_month(p.month).c_str(), it->second.row_count,
                  static_cast<unsigned long long>(p.seq), time_text(it->second.received).c_str());
    }
    std::printf("  key %s\n", fingerprint(m.key).c_str());
    if (auto offered = ctx.pins.offered.find(m.address); offered != ctx.pins.offered.end()) {
      std::printf("  another key offered and refused: %s\n", fingerprint(offered->second).c_str());
    }
  }
  // What league.out/ still holds, per destination.
  std::map<FtnAddress, int> waiting;
  std::vector<Forward> kept;
  // Only the system that issued the member list queues it, so a node holding the hub's list leaves
  // it out.
  if (state.member_list && state.member_list->packet.from == *cfg.address) {
    kept.push_back(Forward{PacketKind::kMembers, *cfg.address, state.member_list->packet.seq, std::nullopt, true});
  }
  for (const auto& [addr, k] : state.packets)
    kept.push_back(Forward{PacketKind::kScores, addr, k.packet.seq, {}, true});
  std::vector<FtnAddress> everyone;
  for (const Member& m : members) everyone.push_back(m.address);
  // A node sends to its hub alone, so the hub replaces the whole member list as the destination.
  if (!cfg.is_hub()) everyone = {*cfg.hub};
  for (const Forward& f : kept) {
    for (const FtnAddress& to : everyone) {
      if (!queued_copy(ctx, f, to).empty()) ++waiting[to];
    }
  }
  // These are forwards the state still lists as unfinished, shown one line for each destination
  // and apart from the counts below.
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
  // Every line of one run starts with the same time and command, so the lines can be matched up in
  // a log shared with the calls.
  const std::string head = ctx.now_text + " | league " + command + " | ";
  std::vector<std::string> lines;
  // A copy of each note, since the text is edited here and ctx.notes is left as it was.
  for (std::string note : ctx.notes) {
    // The command is already in the head, so the prefixes meant for standard error go: "zarnkrow:
    // league: x" is logged as "x". The order matters, as the second prefix is at the front only
    // once the first is gone.
    if (note.rfind("zarnkrow: ", 0) == 0) note.erase(0, 10);
    if (note.rfind("league: ", 0) == 0) note.erase(0, 8);
    // Notes can carry file names from other systems; masking keeps a newline in one from starting
    // a false log line.
    mask_control_bytes(note);
    lines.push_back(head + note);
  }
  std::string end = failure.empty() ? std::string("done") : "failed: " + failure;
  mask_control_bytes(end);
  lines.push_back(head + end);
  for (const std::string& line : lines) {
    std::string why;
    // Stops at the first failure, so an unwritable log gives one message and not one for each
    // line.
    if (!append_call_log(line, &why)) {
      say("zarnkrow: league: " + why);
      return;
    }
  }
}

// The hub's own `member` line names its key, or the key its own signed
// change replaced (league.cfg not edited since its rekey).
bool own_member_line_fits(const RunContext& ctx) {
  // Not null for a hub: ready_for refuses a hub whose own address has no `member` line, and it
  // runs before this.
  const Member* self = ctx.config.member(*ctx.config.address);
  if (self->key == public_key_of(ctx.secret)) return true;
  Pins pins;
  std::string err;
  // Pins that cannot be read cannot vouch for a changed key, so the line counts as not fitting.
  if (!load_pins(ctx.workdir + "/" + kPinsFileName, &pins, &err)) return false;
  auto pin = pins.pinned.find(*ctx.config.address);
  // Both ends of the change must match. After a rekey from A to B, with league.cfg still naming A,
  // the pin must hold B as its key and A as the key it replaced.
  return pin != pins.pinned.end() && pin->second.key == public_key_of(ctx.secret) && pin->second.replaced == self->key;
}

}  // namespace

int league_main(int argc, char** argv) {
  const LeagueArgs args = parse_league_args(argc, argv);
  const std::string& command = args.command;
  if (!args.error.empty()) {
    std::fprintf(stderr, "zarnkrow: league: %s\n%s", args.error.c_str(), kUsage);
    return kBadUsage;
  }
  // trust's address: the one word after the command that trust takes.
  std::vector<std::string> words = args.words;
  // Stays empty for every command but trust, and an empty text is no address. The parsed value is
  // therefore read only under trust, where the check below has proved it present.
  std::string trusted;
  if (command == "trust" && !words.empty()) {
    trusted = words.front();
    words.erase(words.begin());
  }
  std::optional<FtnAddress> trust_address_given = parse_address(trusted);
  // The address must also be written in its usual form: "1:2/3.0" parses but is written back as
  // "1:2/3", so it is refused.
  if (command == "trust" && (!trust_address_given || format_address(*trust_address_given) != trusted)) {
    std::fprintf(stderr, "zarnkrow: league: trust: %s\n%s",
                 trusted.empty() ? "which address?" : ("not an address: " + trusted).c_str(), kUsage);
    return kBadUsage;
  }
  if (command != "keygen" && command != "send" && command != "toss" && command != "status" && command != "rekey" &&
      command != "trust") {
    std::fprintf(stderr, "zarnkrow: league: %s\n%s",
                 command.empty() ? "which league command?" : ("unknown command " + command).c_str(), kUsage);
    return kBadUsage;
  }
  // trust's address was taken out of `words` above, so any word left here is one too many,
  // whatever the command.
  if (!words.empty() || (args.again && command != "send")) {
    std::fprintf(stderr, "zarnkrow: league: %s\n%s",
                 (args.again ? std::string("--again is for send alone") : "unknown argument " + words[0]).c_str(),
                 kUsage);
    return kBadUsage;
  }
  const std::string& config_path = args.config_path;
  if (!sodium_ready()) {
    say("zarnkrow: league: libsodium could not start");
    return kExitRunError;
  }
  RunContext ctx;
  std::string err;
  // Read before the change of directory, because a relative path on the command line counts from
  // where the command was started.
  if (config_path.empty() || !load_league_config(config_path, &ctx.config, &err)) {
    say("zarnkrow: league: " + (config_path.empty() ? std::string("--league-config names no file") : err));
    return kBadConfig;
  }
  // keygen asks for less than the rest, so that a key can be made before the other lines of
  // league.cfg are filled in.
  if (!ready_for(ctx.config, command == "keygen" ? Need::kKeygen : Need::kRun, &err)) {
    say("zarnkrow: league: " + err);
    return kBadConfig;
  }
  // From here on every path is the league's directory's.
  if (!enter_league_dir(config_path, &ctx.workdir, &err)) {
    say("zarnkrow: league: " + err);
    return kExitRunError;
  }
  // Comes after the change of directory, so a relative `key` path lands beside league.cfg, and
  // before the key is loaded, as there is none yet. It takes no lock and writes nothing to the
  // call log.
  if (command == "keygen") {
    PublicKey pk{};
    if (!make_key_file(ctx.config.key, &pk, &err)) {
      say("zarnkrow: league: " + err);
      return kBadConfig;
    }
    std::printf("%s\n", to_hex(pk).c_str());
    return kDone;
  }
  // A key file that is missing, open to others or damaged counts as a configuration error, and
  // nothing of the state has been touched yet.
  if (!load_secret_key(ctx.config.key, &ctx.secret, &err)) {
    say("zarnkrow: league: " + err);
    return kBadConfig;
  }
  // Only the hub is checked here, as its own address must have a `member` line whose key can be
  // compared with the key file.
  if (ctx.config.is_hub() && !own_member_line_fits(ctx)) {
    say("zarnkrow: league: " + ctx.config.path + ": the hub's own `member` line names another key than " +
        ctx.config.key + "'s");
    return kBadConfig;
  }
  set_times(ctx, std::chrono::system_clock::now());
  const std::string state_path = ctx.workdir + "/" + kStateFileName;
  LeagueState state;
  bool ok = true;
  // Filled inside the block below and printed after it, when the lock has been released.
  std::vector<std::string> out;  // for standard output
  {
    // send and toss change what the calls read: under the player file's lock;
    // rekey and trust change the keys and pins they work with.
    std::optional<FileLock> lock;
    // status only reads and goes without the lock, so it does not wait for a call in progress. For
    // the others the lock is taken before the state is loaded and held until the block ends, so
    // that what they read is still true when they write.
    if (command != "status") lock.emplace(lock_path_for(ctx.workdir + "/" + kPlayerFileName));
    // A state that cannot be loaded skips every command, and the run goes on to report the failure
    // and log it.
    if (!load_state(state_path, &state, &err, &ctx.notes)) {
      ok = false;
    } else if (command == "status") {
      ok = start_pins(ctx, state, &err);
      if (ok) print_status(ctx, state);
    } else if (command == "send") {
      ok = run_send(ctx, state, args.again, &err);
    } else if (command == "rekey") {
      ok = run_rekey(ctx, state, &err);
      // Reads ctx.secret after run_rekey has returned, so the key shown is the one the run ended
      // with.
      if (ok) out.push_back(to_hex(public_key_of(ctx.secret)));
    } else if (command == "trust") {
      ok = start_pins(ctx, state, &err);
      if (ok) out = trust_address(ctx, *trust_address_given);
      // Saved only if start_pins succeeded; otherwise the pins on disk stay untouched.
      ok = ok && save_pins_if_changed(ctx, &err);
    } else {
      ok = run_toss(ctx, state, &err);
    }
  }
  for (const std::string& line : out) std::printf("%s\n", line.c_str());
  // Notes are shown for a failed run as well, and before the error, so the reason it stopped comes
  // last.
  for (const std::string& line : ctx.notes) say(line);
  if (!ok) say("zarnkrow: league: " + err);
  // Runs that ended earlier, over usage, configuration or key, returned above and leave no line in
  // the log.
  if (command != "status") log_run(ctx, command, ok ? std::string() : err);
  return ok ? kDone : kExitRunError;
}

}  // namespace zarn::league
