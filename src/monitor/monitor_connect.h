#pragma once
// A monitor's way to a call: the bounded connect to a call's socket, and
// which calls a monitor believes about what they show. Both the listing and
// the attached monitor use it; the call uses the connect to tell a live
// socket from one a killed call left behind.
#include <sys/types.h>

#include <optional>
#include <string>

#include "codec/monitor_frames.h"
#include "platform/unique_fd.h"

namespace zarn {

struct RunDir;

/// How a connect to a monitor socket went.
enum class SocketAnswer {
  kAnswers,   ///< a call accepted, or its backlog is full (it is alive)
  kNobody,    ///< the socket is there and nobody listens on it
  kGone,      ///< no such socket
  kDenied,    ///< no right to connect
  kTimedOut,  ///< the call's backlog stayed full for the whole bound
};
/// Connects without ever blocking for longer than `bound_ms` (0: one try);
/// on kAnswers with a connection made, `fd` holds it (a full backlog at
/// bound 0 is kAnswers with no descriptor).
SocketAnswer connect_monitor_socket(const std::string& path, int bound_ms, UniqueFd* fd);

/// A full backlog is tried again this soon, doubling up to kRetryLongestMs.
inline constexpr int kRetryFirstMs = 5;
inline constexpr int kRetryLongestMs = 200;

/// The user id of a connected Unix socket's peer, or -1.
long socket_peer_uid(int fd);

/// True when a process of `uid` may attach to (or be trusted by) a process
/// of this one's effective user: the same user, or root.
bool monitor_peer_allowed(unsigned uid);

/// True when a monitor of this user believes a call of `uid` found in
/// `dir`: a call of its own user or of root, and for root also a call of
/// the run directory's owner when only that owner may write to it (the
/// BBS's user, whom root watches).
bool monitor_trusts_call(unsigned uid, const RunDir& dir);

/// The login name of `uid`, or its number.
std::string user_name(unsigned uid);

/// Reads from `fd` until one whole frame is there or `deadline` (on the
/// monotonic clock) has passed; nullopt at the deadline, an end or a break.
std::optional<Frame> first_frame(int fd, FrameReader& reader, int64_t deadline);

}  // namespace zarn
