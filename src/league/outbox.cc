#include "league/outbox.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>

#include "league/bso.h"
#include "league/members.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/unique_fd.h"

namespace zarn::league {
namespace {

bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// The bytes a forward sends, when the state still holds that packet.
const std::string* bytes_of(const Forward& f, const LeagueState& state) {
  if (f.kind == PacketKind::kMembers) {
    if (state.member_list && state.member_list->packet.seq == f.seq && state.member_list->packet.from == f.origin) {
      return &state.member_list->bytes;
    }
    return nullptr;
  }
  auto it = state.packets.find(f.origin);
  if (it == state.packets.end() || it->second.packet.seq != f.seq) return nullptr;
  return &it->second.bytes;
}

const std::vector<Member> kNoMembers;

}  // namespace

void set_times(RunContext& ctx, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  ctx.now_ms = static_cast<std::uint64_t>(duration_cast<milliseconds>(now.time_since_epoch()).count());
  ctx.now_unix = duration_cast<seconds>(now.time_since_epoch()).count();
  std::time_t t = static_cast<std::time_t>(ctx.now_unix);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  ctx.now_text = buf;
  std::strftime(buf, sizeof buf, "%m-%d-%Y", &tm);
  ctx.today = buf;
  std::time_t tomorrow = t + 86400;
  localtime_r(&tomorrow, &tm);
  ctx.latest_month = (tm.tm_year + 1900) * 12 + tm.tm_mon;
}

std::string out_file_name(const Forward& f, const FtnAddress& to) {
  const std::string packet = (f.kind == PacketKind::kMembers ? "members " : "scores ") + format_address(f.origin) +
                             " " + std::to_string(f.seq);
  // The destination in full (zone, net, node, point in hex): two
  // destinations never share a name, so no mailer deletes another's copy.
  char dest[32];
  std::snprintf(dest, sizeof dest, "-%03x%04x%04x%04x", to.zone, to.net, to.node, to.point);
  return digest_hex(packet).substr(0, 16) + dest + kPacketSuffix;
}

const std::vector<Member>& current_members(const RunContext& ctx, const LeagueState& state) {
  if (ctx.config.is_hub()) return ctx.config.members;
  return state.member_list ? state.member_list->packet.members : kNoMembers;
}

std::vector<FtnAddress> destinations(const Forward& f, const RunContext& ctx, const LeagueState& state) {
  if (f.to) return {*f.to};
  std::vector<FtnAddress> out;
  for (const Member& m : current_members(ctx, state)) {
    if (m.address != f.origin && m.address != *ctx.config.address) out.push_back(m.address);
  }
  return out;
}

void refresh_member_list(RunContext& ctx, LeagueState& state) {
  const LeagueConfig& cfg = ctx.config;
  const std::string digest = members_digest(cfg.members);
  if (digest == state.list_digest && state.member_list) return;
  std::set<FtnAddress> before;
  if (state.member_list) {
    for (const Member& m : state.member_list->packet.members) before.insert(m.address);
  }
  Packet list = member_list_packet(cfg, state.next_seq(ctx.now_ms), ctx.now_text);
  std::string bytes = sign_packet(list, ctx.secret);
  state.member_list = Kept{std::move(bytes), list, ctx.now_unix};
  state.list_digest = digest;
  state.forwards.push_back(Forward{PacketKind::kMembers, *cfg.address, list.seq, std::nullopt, false});
  // A member gone: its rows leave the standings. A packet by a member whose
  // key changed is dropped too: it no longer speaks for the member.
  for (auto it = state.packets.begin(); it != state.packets.end();) {
    const Member* m = cfg.member(it->first);
    const bool keep = m && (it->first == *cfg.address || signed_by(it->second.bytes, m->key));
    it = keep ? std::next(it) : state.packets.erase(it);
  }
  // A member new to the list gets every packet kept so far.
  for (const Member& m : cfg.members) {
    if (m.address == *cfg.address || before.count(m.address)) continue;
    for (const auto& [origin, kept] : state.packets) {
      if (origin == m.address) continue;
      state.forwards.push_back(Forward{PacketKind::kScores, origin, kept.packet.seq, m.address, false});
    }
  }
}

bool link_forwards(RunContext& ctx, LeagueState& state, std::string* err) {
  const std::string dir = ctx.workdir + "/" + kOutDirName;
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return fail(err, os_error(dir));
  for (Forward& f : state.forwards) {
    if (f.linked) continue;
    const std::string* bytes = bytes_of(f, state);
    if (!bytes) continue;  // a newer packet of the origin replaced it before it left
    std::string source;
    for (const FtnAddress& to : destinations(f, ctx, state)) {
      const std::string path = ctx.out_path(out_file_name(f, to));
      // One file written whole, the others links to it: the mailer's
      // "delete after sending" takes one name, the others stay. A name
      // there already is a killed run's.
      if (!source.empty() && (::link(source.c_str(), path.c_str()) == 0 || errno == EEXIST)) continue;
      if (source.empty() && exists(path)) {
        source = path;
        continue;
      }
      FileFailure failure;
      if (!write_file_atomic(path, *bytes, &failure)) return fail(err, std::move(failure.reason));
      if (source.empty()) source = path;
    }
    f.fresh = true;
    f.linked = true;
  }
  // Forwards whose packet was replaced before their files were made go.
  std::erase_if(state.forwards, [](const Forward& f) { return !f.linked; });
  return true;
}

bool queue_forwards(RunContext& ctx, LeagueState& state, bool* changed, std::string* err) {
  *changed = false;
  // The destinations, each once, in address order.
  std::set<FtnAddress> all;
  for (const Forward& f : state.forwards) {
    if (!f.linked) continue;
    for (const FtnAddress& to : destinations(f, ctx, state)) all.insert(to);
  }
  std::set<FtnAddress> members;
  for (const Member& m : current_members(ctx, state)) members.insert(m.address);
  const FtnAddress self = *ctx.config.address;
  auto goes_to = [&](const Forward& f, const FtnAddress& to) {
    return f.to ? *f.to == to : to != f.origin && to != self && members.count(to) != 0;
  };
  std::vector<bool> pending(state.forwards.size(), false);
  const int zone = ctx.config.address->zone;
  // One destination at a time: its files in the order of the forwards.
  for (const FtnAddress& to : all) {
    std::vector<std::string> paths;
    std::vector<std::size_t> owners;
    for (std::size_t i = 0; i < state.forwards.size(); ++i) {
      const Forward& f = state.forwards[i];
      if (!f.linked || !goes_to(f, to)) continue;
      std::string path = ctx.out_path(out_file_name(f, to));
      // Gone: sent by the mailer already (files made in this run are there).
      if (!f.fresh && !exists(path)) continue;
      paths.push_back(std::move(path));
      owners.push_back(i);
    }
    if (paths.empty()) continue;
    std::string why;
    const QueueResult r = queue_files(ctx.config.outbound, zone, to, ctx.config.flavour, paths, ctx.busy_wait, &why);
    if (r == QueueResult::kFailed) return fail(err, why);
    if (r == QueueResult::kBusy) {
      ctx.note("league: the mailer holds " + format_address(to) + " (its busy flag); " + std::to_string(paths.size()) +
               " packet(s) stay queued in league.out/ for the next run");
      for (std::size_t i : owners) pending[i] = true;
      // The callers may be waiting on the lock this run holds: a few
      // seconds in all, not a few for every busy destination.
      ctx.busy_wait = std::chrono::milliseconds(0);
    }
  }
  std::vector<Forward> left;
  for (std::size_t i = 0; i < state.forwards.size(); ++i) {
    if (!state.forwards[i].linked || pending[i]) left.push_back(state.forwards[i]);
  }
  *changed = left != state.forwards;
  state.forwards = std::move(left);
  return true;
}

void clear_leftovers(const RunContext& ctx) {
  for (const char* name : {kStateFileName, "ZARNLEAG.ANS", "ZARNLEAG.ASC"}) {
    remove_stale_temporaries(ctx.workdir + "/" + name, std::chrono::seconds(0));
  }
  const std::string dir = ctx.workdir + "/" + kOutDirName;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.find(std::string(kPacketSuffix) + ".tmp") != std::string::npos) names.push_back(name);
  }
  ::closedir(d);
  for (const std::string& name : names) ::unlink((dir + "/" + name).c_str());
}

bool deliver(RunContext& ctx, LeagueState& state, const std::string& state_path, std::string* err) {
  const bool unlinked = std::any_of(state.forwards.begin(), state.forwards.end(), [](const Forward& f) { return !f.linked; });
  if (unlinked) {
    if (!link_forwards(ctx, state, err)) return false;
    if (!save_state(state_path, state, err)) return false;
  }
  bool changed = false;
  if (!queue_forwards(ctx, state, &changed, err)) return false;
  if (changed && !save_state(state_path, state, err)) return false;
  return true;
}

}  // namespace zarn::league
