#include "league/bso.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "codec/text_ops.h"
#include "platform/files/file_io.h"
#include "platform/unique_fd.h"

namespace zarn::league {
namespace {

std::string hex(unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*x", digits, value);
  return buf;
}

bool make_dir(const std::string& path, std::string* err) {
  if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  return fail(err, os_error(path));
}

constexpr char kFlagMark[] = " zarnkrow league\n";
constexpr char kFlagTemp[] = ".zktmp";

// The flag made, or false with errno EEXIST while another holds it. The flag
// holds the process number first, as mailers write theirs; it is written
// beside the flag and linked to its name, so that it never exists empty.
bool take_flag(const std::string& path, UniqueFd* fd) {
  const std::string temp = path + "." + std::to_string(::getpid()) + kFlagTemp;
  fd->reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!*fd) return false;
  const std::string text = std::to_string(::getpid()) + kFlagMark;
  const bool written = ::write(fd->get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
  const int saved = errno;
  ::unlink(temp.c_str());
  errno = written ? saved : EIO;
  return linked;
}

// True when `pid` is the process number this door writes (decimal digits
// alone) of a process that no longer runs.
bool dead_process(std::string_view pid) {
  const std::optional<pid_t> number = digits_value<pid_t>(pid, 1, std::numeric_limits<pid_t>::max());
  return number && ::kill(*number, 0) != 0 && errno == ESRCH;
}

// A flag of this door whose process is gone (killed before it could take the
// flag away): removed, so that neither the mailer nor the next run waits on
// it for ever. Another program's flag is never touched.
void remove_own_stale_flag(const std::string& path) {
  std::optional<std::string> text = read_whole_file(path);
  if (!text) return;
  const std::size_t blank = text->find(' ');
  if (blank == std::string::npos || text->substr(blank) != kFlagMark) return;
  if (dead_process(text->substr(0, blank))) ::unlink(path.c_str());
}

// What a run killed while it made its flag left beside it.
void remove_own_stale_temporaries(const std::string& dir, const std::string& flag_name) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> gone;
  const std::string prefix = flag_name + ".";
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name.size() <= prefix.size() + std::strlen(kFlagTemp) || name.substr(0, prefix.size()) != prefix ||
        !name.ends_with(kFlagTemp)) {
      continue;
    }
    const std::string_view pid = name.substr(prefix.size(), name.size() - prefix.size() - std::strlen(kFlagTemp));
    if (dead_process(pid)) gone.emplace_back(name);
  }
  ::closedir(d);
  for (const std::string& name : gone) ::unlink((dir + "/" + name).c_str());
}

}  // namespace

std::string bso_directory(const std::string& outbound, int default_zone, const FtnAddress& to) {
  std::string dir = outbound;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (to.zone != default_zone) dir += "." + hex(to.zone, 3);
  if (to.point != 0) dir += "/" + hex(to.net, 4) + hex(to.node, 4) + ".pnt";
  return dir;
}

std::string bso_name(const FtnAddress& to, const std::string& extension) {
  if (to.point != 0) return "0000" + hex(to.point, 4) + "." + extension;
  return hex(to.net, 4) + hex(to.node, 4) + "." + extension;
}

std::string flow_extension(Flavour flavour) {
  switch (flavour) {
    case Flavour::kCrash:
      return "clo";
    case Flavour::kHold:
      return "hlo";
    case Flavour::kNormal:
      break;
  }
  return "flo";
}

QueueResult queue_files(const std::string& outbound, int default_zone, const FtnAddress& to, Flavour flavour,
                        const std::vector<std::string>& files, std::chrono::milliseconds wait, std::string* err) {
  const std::string dir = bso_directory(outbound, default_zone, to);
  // The zone's directory, then the point's.
  if (to.zone != default_zone || to.point != 0) {
    std::string zone_dir = bso_directory(outbound, default_zone, FtnAddress{to.zone, to.net, to.node, 0});
    if (!make_dir(zone_dir, err)) return QueueResult::kFailed;
    if (to.point != 0 && !make_dir(dir, err)) return QueueResult::kFailed;
  }
  // The busy flag is the node's own name, also for a point.
  const std::string flag = dir + "/" + bso_name(to, "bsy");
  const std::string flow = dir + "/" + bso_name(to, flow_extension(flavour));
  UniqueFd flag_fd;
  remove_own_stale_flag(flag);
  remove_own_stale_temporaries(dir, bso_name(to, "bsy"));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!take_flag(flag, &flag_fd)) {
    if (errno != EEXIST) {
      fail(err, os_error(flag));
      return QueueResult::kFailed;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return QueueResult::kBusy;
    // The mailer holds the flag for a session: look again every quarter second.
    ::poll(nullptr, 0, static_cast<int>(std::min<long long>(left.count(), 250)));
  }
  QueueResult result = QueueResult::kQueued;
  FileFailure failure;
  std::optional<std::string> listed = read_whole_file(flow, &failure);
  if (!listed && failure.kind != FileError::kNotFound) {
    fail(err, std::move(failure.reason));
    result = QueueResult::kFailed;
  } else {
    std::string lines;
    for (const std::string& file : files) {
      // Named already (a run killed after its append): not again.
      if (listed && listed->find(file) != std::string::npos) continue;
      lines += "^" + file + "\n";
    }
    if (!lines.empty() && listed && !listed->empty() && listed->back() != '\n') lines.insert(0, "\n");
    if (!lines.empty() && !append_to_file(flow, lines, &failure)) {
      fail(err, std::move(failure.reason));
      result = QueueResult::kFailed;
    }
  }
  ::unlink(flag.c_str());
  return result;
}

}  // namespace zarn::league
