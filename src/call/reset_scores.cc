#include "call/reset_scores.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "monitor/monitor_listing.h"
#include "monitor/run_dir.h"
#include "platform/files/file_io.h"
#include "platform/files/file_lock.h"
#include "platform/files/fresh_dir.h"
#include "platform/process/clock_real.h"
#include "platform/run_error.h"
#include "records/champion.h"
#include "records/player_file.h"
#include "records/record_update.h"
#include "records/sequential.h"

namespace zarn {
namespace {

constexpr char kConfigName[] = "ZARN.CFG";
constexpr char kUsage[] = "Usage: zarnkrow reset-scores [DIR]\n";

// A file of the working directory as the sysop names it.
std::string in_dir(const std::string& dir, std::string_view name) {
  if (dir == "." || dir.empty()) return std::string(name);
  if (!name.empty() && name.front() == '/') return std::string(name);
  return dir + (dir.back() == '/' ? "" : "/") + std::string(name);
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

ResetOutcome refused(int status, const std::string& why) {
  return {status, "zarnkrow: the scores were not reset: " + why + "\n"};
}

// The calls, named for the line that refuses.
std::string calls_text(const std::vector<ListedCall>& calls) {
  std::string text;
  for (const ListedCall& c : calls) {
    if (!text.empty()) text += "; ";
    text += "node " + shown_text(c.name, false) + " ";
    switch (c.state) {
      case ListedCall::State::kRunning:
        text += shown_text(c.info.caller, false);
        break;
      case ListedCall::State::kAnotherUsers:
        text += "of user " + shown_text(c.detail, false);
        break;
      case ListedCall::State::kNoAnswer:
        text += "does not answer";
        break;
      case ListedCall::State::kUnreadable:
        text += "of a door this one cannot read";
        break;
      case ListedCall::State::kRefused:
        text += "refuses the listing";
        break;
    }
  }
  return text;
}

// The two bulletins ZARN.CFG names (lines 4 and 5), where they are.
std::vector<std::string> bulletins(const std::string& dir, const std::string& config) {
  std::vector<std::string> names;
  try {
    std::vector<std::string> lines = parse_whole_lines(config, 5);
    for (size_t i : {3u, 4u}) {
      if (!lines[i].empty()) names.push_back(in_dir(dir, lines[i]));
    }
  } catch (const RunError&) {
    // Too short a file names no bulletins; a call would stop on it anyway.
  }
  return names;
}

}  // namespace

ResetOutcome reset_scores(const std::string& dir, const std::string& run_dir, const std::string& stamp) {
  const std::string players = in_dir(dir, kPlayerFileName), champion = in_dir(dir, kChampionFileName);
  FileFailure failure;
  std::optional<std::string> config = read_whole_file(in_dir(dir, kConfigName), &failure);
  for (const std::string& needed : {players, champion}) {
    if (config && !read_whole_file(needed, &failure)) config.reset();
  }
  if (!config) {
    if (failure.kind == FileError::kNotFound)
      return {kResetRefused,
              "zarnkrow: " + failure.reason + "; is " + (dir.empty() ? "." : dir) + " the door's working directory?\n"};
    return refused(kResetFailed, failure.reason);
  }
  // The record update's lock, held to the end: no call saves meanwhile, and
  // a call that starts waits for it before it reads the player file.
  FileLock lock(lock_path_for(players), LockWait::kTry);
  if (lock.busy())
    return refused(kResetRefused,
                   kLockFileName + std::string(" is held: a call is saving its scores; try again in a moment"));
  if (!lock.held()) return refused(kResetFailed, lock.failure().reason);
  std::vector<ListedCall> calls;
  std::string why;
  if (!find_calls(run_dir, kListingBoundMs, &calls, &why))
    return refused(kResetRefused, "cannot tell whether a call runs: " + why);
  if (!calls.empty())
    return refused(kResetRefused, "a call runs in " + (dir.empty() ? std::string(".") : dir) + " (" +
                                      calls_text(calls) + "); try again when none does");
  // The backup first: the files as they are now, under the lock.
  std::vector<std::pair<std::string, std::string>> kept;
  for (const std::string& path : {players, champion}) {
    std::optional<std::string> bytes = read_whole_file(path, &failure);
    if (!bytes) return refused(kResetFailed, failure.reason);
    kept.emplace_back(base_name(path), *bytes);
  }
  for (const std::string& path : bulletins(dir, *config)) {
    // A bulletin not written yet has nothing to keep.
    if (std::optional<std::string> bytes = read_whole_file(path)) kept.emplace_back(base_name(path), *bytes);
  }
  const std::string backup = make_fresh_directory(dir == "." ? "" : dir, "backup-" + stamp, &failure);
  if (backup.empty()) return refused(kResetFailed, "no backup: " + failure.reason);
  for (const auto& [name, bytes] : kept) {
    if (!write_file_atomic(backup + "/" + name, bytes, &failure))
      return refused(kResetFailed, "no backup: " + failure.reason);
  }
  if (!write_file_atomic(players, format_player_file(PlayerTable{}), &failure))
    return refused(kResetFailed, failure.reason + "; the old files are in " + backup + "/");
  if (!write_file_atomic(champion, format_champion(Champion{}), &failure))
    return {kResetFailed, "zarnkrow: " + players + " starts over, but " + failure.reason + "; the old files are in " +
                              backup + "/\n"};
  return {kResetDone, "The scores start over; the old files are in " + backup + "/\n"};
}

int reset_scores_main(int argc, char** argv) {
  if (argc == 3 && (std::string_view(argv[2]) == "--help" || std::string_view(argv[2]) == "-h")) {
    std::fputs(kUsage, stdout);
    return kResetDone;
  }
  if (argc > 3 || (argc == 3 && argv[2][0] == '-')) {
    std::fprintf(stderr, "zarnkrow: reset-scores takes one directory at most, not \"%s\"\n%s", argv[argc > 3 ? 3 : 2],
                 kUsage);
    return kResetBadUsage;
  }
  const std::string dir = argc == 3 ? argv[2] : ".";
  // The run directory as a call in `dir` has it: ZARN_RUN_DIR from there.
  const std::string run_dir = in_dir(dir, monitor_run_dir());
  RealClock clock;
  std::string date = clock.date_text(), time = clock.time_text();  // MM-DD-YYYY, HH:MM:SS
  std::string stamp = date.substr(6, 4) + date.substr(0, 2) + date.substr(3, 2) + "-" + time.substr(0, 2) +
                      time.substr(3, 2) + time.substr(6, 2);
  ResetOutcome done = reset_scores(dir, run_dir, stamp);
  std::fputs(done.line.c_str(), done.status == kResetDone ? stdout : stderr);
  return done.status;
}

}  // namespace zarn
