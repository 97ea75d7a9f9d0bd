#include "league/outbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <system_error>

#include "league/bso.h"
#include "league/members.h"
#include "league/parallel.h"
#include "platform/files/file_io.h"
#include "platform/files/file_lock.h"
#include "platform/unique_fd.h"

namespace zarn::league {
namespace {

bool exists(const std::string& path) {
  struct stat st {};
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
  const std::map<FtnAddress, Kept>& kept = f.kind == PacketKind::kKey ? state.key_changes : state.packets;
  auto it = kept.find(f.origin);
  if (it == kept.end() || it->second.packet.seq != f.seq) return nullptr;
  return &it->second.bytes;
}

const std::vector<Member> kNoMembers;

// The packet's part of its files' names: 16 hex digits of its digest.
std::string packet_tag(const Forward& f) {
  const char* kind = f.kind == PacketKind::kMembers ? "members " : f.kind == PacketKind::kKey ? "key " : "scores ";
  const std::string packet = kind + format_address(f.origin) + " " + std::to_string(f.seq);
  return digest_hex(packet).substr(0, 16);
}

// The destination in full (zone, net, node, point in hex): two destinations
// never share a name, so no mailer deletes another's copy.
std::string destination_tag(const FtnAddress& to) {
  char dest[32];
  std::snprintf(dest, sizeof dest, "%03x%04x%04x%04x", to.zone, to.net, to.node, to.point);
  return dest;
}

std::string out_dir(const RunContext& ctx) { return ctx.workdir + "/" + kOutDirName; }

// The directory of the destination's files: the hub's own for each.
std::string destination_dir(const RunContext& ctx, const std::string& dest_tag) {
  return ctx.config.is_hub() ? out_dir(ctx) + "/" + dest_tag : out_dir(ctx);
}

std::string copy_path(const RunContext& ctx, const std::string& tag, const std::string& dest_tag) {
  return destination_dir(ctx, dest_tag) + "/" + tag + "-" + dest_tag + kPacketSuffix;
}

std::string queued_copy_of(const RunContext& ctx, const std::string& tag, const std::string& dest_tag) {
  std::string path = copy_path(ctx, tag, dest_tag);
  if (exists(path)) return path;
  if (!ctx.config.is_hub()) return {};
  path = out_dir(ctx) + "/" + tag + "-" + dest_tag + kPacketSuffix;
  return exists(path) ? path : std::string();
}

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
  return packet_tag(f) + "-" + destination_tag(to) + kPacketSuffix;
}

std::string out_path(const RunContext& ctx, const Forward& f, const FtnAddress& to) {
  return copy_path(ctx, packet_tag(f), destination_tag(to));
}

std::string queued_copy(const RunContext& ctx, const Forward& f, const FtnAddress& to) {
  return queued_copy_of(ctx, packet_tag(f), destination_tag(to));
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
    const bool keep = m && (it->first == *cfg.address || speaks_for(ctx.pins, *m, it->second.bytes));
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
  const std::string dir = out_dir(ctx);
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return fail(err, os_error(dir));
  struct Job {
    Forward* forward;
    const std::string* bytes;
    std::string tag;
    std::vector<FtnAddress> to;
    std::string source;  ///< the file written whole, the others' links lead to it
  };
  std::vector<Job> jobs;
  for (Forward& f : state.forwards) {
    if (f.linked) continue;
    const std::string* bytes = bytes_of(f, state);
    if (!bytes) continue;  // a newer packet of the origin replaced it before it left
    jobs.push_back(Job{&f, bytes, packet_tag(f), destinations(f, ctx, state), {}});
  }
  // Each destination once, with the packets it gets.
  std::map<FtnAddress, std::vector<std::size_t>> wanted;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    for (const FtnAddress& to : jobs[i].to) wanted[to].push_back(i);
  }
  struct Destination {
    std::string tag;
    std::string dir;
    const std::vector<std::size_t>* jobs;
  };
  std::vector<Destination> dests;
  for (const auto& [to, which] : wanted) {
    std::string tag = destination_tag(to);
    std::string where = destination_dir(ctx, tag);
    dests.push_back(Destination{std::move(tag), std::move(where), &which});
  }
  for (const Destination& d : dests) {
    if (d.dir != dir && ::mkdir(d.dir.c_str(), 0755) != 0 && errno != EEXIST) return fail(err, os_error(d.dir));
  }
  // Each packet's file for its first destination, written whole; one there
  // already is a killed run's, written whole too.
  auto write_source = [&](std::size_t i, std::string* why) {
    Job& job = jobs[i];
    if (job.to.empty()) return true;
    job.source = copy_path(ctx, job.tag, destination_tag(job.to[0]));
    if (exists(job.source)) return true;
    // Synced with the others below.
    FileFailure failure;
    if (!write_file_atomic(job.source, *job.bytes, &failure, Sync::kLater)) return fail(why, std::move(failure.reason));
    return true;
  };
  if (!for_each_index(jobs.size(), write_source, err)) return false;
  // The other destinations' files: links to it, so that the mailer's "delete
  // after sending" takes one name and the others stay; a copy where no link
  // can be made. A name there already is a killed run's.
  // Each destination in a directory of its own, so that no directory grows
  // to every copy of a large league.
  // Several destinations at once, each on one thread; each begins at
  // another packet, so that two threads seldom link one file at a time.
  // Names are taken relative to their directories, opened once: a link
  // then looks up two names, not two whole paths.
  std::map<std::string, UniqueFd> source_dirs;
  for (const Job& job : jobs) {
    if (job.source.empty()) continue;
    const std::string where = job.source.substr(0, job.source.rfind('/'));
    if (!source_dirs.count(where))
      source_dirs.emplace(where, UniqueFd(::open(where.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
  }
  auto link_destination = [&](std::size_t d, std::string* why) {
    const Destination& dest = dests[d];
    const std::vector<std::size_t>& mine = *dest.jobs;
    const UniqueFd dest_fd(::open(dest.dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t k = 0; k < mine.size(); ++k) {
      const Job& job = jobs[mine[(k + d) % mine.size()]];
      const std::string name = job.tag + "-" + dest.tag + kPacketSuffix;
      const std::string path = dest.dir + "/" + name;
      if (path == job.source) continue;
      const std::size_t slash = job.source.rfind('/');
      const UniqueFd& from = source_dirs.at(job.source.substr(0, slash));
      const bool linked =
          from && dest_fd ? ::linkat(from.get(), job.source.c_str() + slash + 1, dest_fd.get(), name.c_str(), 0) == 0
                          : ::link(job.source.c_str(), path.c_str()) == 0;
      if (linked || errno == EEXIST) continue;
      FileFailure failure;
      if (!write_file_atomic(path, *job.bytes, &failure)) return fail(why, std::move(failure.reason));
    }
    return true;
  };
  if (!for_each_index(dests.size(), link_destination, err)) return false;
  // The files' bytes and names are on disk before the state says that they
  // are made: each packet's file once (its links share its bytes), and each
  // directory.
  if (!jobs.empty()) {
    std::vector<std::string> synced{dir};
    for (const Destination& d : dests) {
      if (d.dir != dir) synced.push_back(d.dir);
    }
    for (const Job& job : jobs) {
      if (!job.source.empty()) synced.push_back(job.source);
    }
    if (!for_each_index(
            synced.size(),
            [&](std::size_t i, std::string* why) {
              FileFailure failure;
              if (sync_file(synced[i], &failure)) return true;
              *why = std::move(failure.reason);
              return false;
            },
            err)) {
      return false;
    }
  }
  for (Job& job : jobs) {
    job.forward->fresh = true;
    job.forward->linked = true;
  }
  // Forwards whose packet was replaced before their files were made go.
  std::erase_if(state.forwards, [](const Forward& f) { return !f.linked; });
  return true;
}

bool queue_forwards(RunContext& ctx, LeagueState& state, bool* changed, std::string* err) {
  *changed = false;
  // The destinations, each once, in address order.
  std::set<FtnAddress> all;
  std::vector<std::string> tags(state.forwards.size());
  for (std::size_t i = 0; i < state.forwards.size(); ++i) {
    const Forward& f = state.forwards[i];
    if (!f.linked) continue;
    tags[i] = packet_tag(f);
    for (const FtnAddress& to : destinations(f, ctx, state)) all.insert(to);
  }
  std::set<FtnAddress> members;
  for (const Member& m : current_members(ctx, state)) members.insert(m.address);
  const FtnAddress self = *ctx.config.address;
  auto goes_to = [&](const Forward& f, const FtnAddress& to) {
    return f.to ? *f.to == to : to != f.origin && to != self && members.count(to) != 0;
  };
  const int zone = ctx.config.address->zone;
  const std::vector<FtnAddress> dests(all.begin(), all.end());
  struct Queued {
    std::vector<std::size_t> owners;  ///< the forwards whose files it lists
    QueueResult result = QueueResult::kQueued;
  };
  std::vector<Queued> queued(dests.size());
  // The callers may be waiting on the lock this run holds: a busy flag is
  // waited for a few seconds in all, not a few for every busy destination.
  long long wait_ms = ctx.busy_wait.count();
  // Each destination's flow file on its own: its files in the order of the
  // forwards.
  for (std::size_t d = 0; d < dests.size(); ++d) {
    const FtnAddress& to = dests[d];
    const std::string dest_tag = destination_tag(to);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < state.forwards.size(); ++i) {
      const Forward& f = state.forwards[i];
      if (!f.linked || !goes_to(f, to)) continue;
      // Files made in this run are there; another's that is gone was sent
      // by the mailer already.
      std::string path = f.fresh ? copy_path(ctx, tags[i], dest_tag) : queued_copy_of(ctx, tags[i], dest_tag);
      if (path.empty()) continue;
      paths.push_back(std::move(path));
      queued[d].owners.push_back(i);
    }
    if (paths.empty()) continue;
    const QueueResult r =
        queue_files(ctx.config.outbound, zone, to, ctx.config.flavour, paths, std::chrono::milliseconds(wait_ms), err);
    if (r == QueueResult::kFailed) return false;
    queued[d].result = r;
    if (r == QueueResult::kBusy) wait_ms = 0;
  }
  std::vector<bool> pending(state.forwards.size(), false);
  for (std::size_t d = 0; d < dests.size(); ++d) {
    if (queued[d].result != QueueResult::kBusy) continue;
    ctx.note("league: the mailer holds " + format_address(dests[d]) + " (its busy flag); " +
             std::to_string(queued[d].owners.size()) + " packet(s) stay queued in league.out/ for the next run");
    for (std::size_t i : queued[d].owners) pending[i] = true;
  }
  ctx.busy_wait = std::chrono::milliseconds(wait_ms);
  std::vector<Forward> left;
  for (std::size_t i = 0; i < state.forwards.size(); ++i) {
    if (!state.forwards[i].linked || pending[i]) left.push_back(state.forwards[i]);
  }
  *changed = left != state.forwards;
  state.forwards = std::move(left);
  return true;
}

void clear_leftovers(const RunContext& ctx) {
  for (const char* name : {kStateFileName, kPinsFileName, "ZARNLEAG.ANS", "ZARNLEAG.ASC"}) {
    remove_stale_temporaries(ctx.workdir + "/" + name, std::chrono::seconds(0));
  }
  // league.out/ and the hub's directory of each destination.
  std::vector<std::string> dirs{out_dir(ctx)};
  for (std::size_t at = 0; at < dirs.size(); ++at) {
    DIR* d = ::opendir(dirs[at].c_str());
    if (!d) continue;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name.find(std::string(kPacketSuffix) + ".tmp") != std::string::npos) {
        names.push_back(name);
      } else if (at == 0 && name[0] != '.') {
        struct stat st {};
        const std::string path = dirs[0] + "/" + name;
        if (e->d_type == DT_DIR ||
            (e->d_type == DT_UNKNOWN && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
          dirs.push_back(path);
        }
      }
    }
    ::closedir(d);
    for (const std::string& name : names) ::unlink((dirs[at] + "/" + name).c_str());
  }
}
bool deliver(RunContext& ctx, LeagueState& state, const std::string& state_path, std::string* err) {
  const bool unlinked =
      std::any_of(state.forwards.begin(), state.forwards.end(), [](const Forward& f) { return !f.linked; });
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
