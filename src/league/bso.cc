#include "league/bso.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_io.h"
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

// The flag made, or false with errno EEXIST while another holds it.
bool take_flag(const std::string& path, UniqueFd* fd) {
  fd->reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!*fd) return false;
  const std::string pid = std::to_string(::getpid()) + "\n";
  (void)!::write(fd->get(), pid.data(), pid.size());
  return true;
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
    case Flavour::kCrash: return "clo";
    case Flavour::kHold: return "hlo";
    case Flavour::kNormal: break;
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
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!take_flag(flag, &flag_fd)) {
    if (errno != EEXIST) {
      fail(err, os_error(flag));
      return QueueResult::kFailed;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return QueueResult::kBusy;
    // The mailer holds the flag for a session: look again every quarter second.
    ::poll(nullptr, 0, static_cast<int>(std::min<long long>(left.count(), 250)));
  }
  QueueResult result = QueueResult::kQueued;
  FileError error = FileError::kNone;
  std::optional<std::string> listed = read_whole_file(flow, &error);
  if (!listed && error != FileError::kNotFound) {
    fail(err, os_error(flow));
    result = QueueResult::kFailed;
  } else {
    std::string lines;
    for (const std::string& file : files) {
      // Named already (a run killed after its append): not again.
      if (listed && listed->find(file) != std::string::npos) continue;
      lines += "^" + file + "\n";
    }
    if (!lines.empty() && listed && !listed->empty() && listed->back() != '\n') lines.insert(0, "\n");
    if (!lines.empty() && append_to_file(flow, lines) != FileError::kNone) {
      fail(err, os_error(flow));
      result = QueueResult::kFailed;
    }
  }
  ::unlink(flag.c_str());
  return result;
}

}  // namespace zarn::league
