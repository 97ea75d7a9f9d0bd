#pragma once
// `zarnkrow --monitor` without a node: the running calls of the run
// directory. Every call found is listed: one that runs, one of another user
// (with its owner), one that does not answer, one whose frames this door
// cannot read. A reset of the scores asks the same question.
#include <string>
#include <vector>

#include "codec/monitor_frames.h"

namespace zarn {

/// A call as the listing finds it.
struct ListedCall {
  enum class State {
    kRunning,       ///< it answered: `info`
    kAnotherUsers,  ///< a call this user may not attach: `detail` its owner
    kNoAnswer,      ///< stopped or busy: nothing within the bound
    kUnreadable,    ///< its frames are of a version this door cannot read: `detail`
    kRefused,       ///< it answered with a refusal (an older door): `detail` its words
  };
  State state = State::kRunning;
  std::string name;  ///< the socket's name, which the call is attached by
  int node = 0;
  MonitorInfo info;
  std::string detail;
  bool operator==(const ListedCall&) const = default;
};

/// A live call answers at once: this is the bound for all the calls of a
/// listing together.
inline constexpr int kListingBoundMs = 3000;

/// The calls whose sockets are in the run directory `dir`, asked all at
/// once and waited for `bound_ms` in all. A directory that is not there
/// holds no calls; false with the reason ("run: permission denied") when it
/// cannot be read.
bool find_calls(const std::string& dir, int bound_ms, std::vector<ListedCall>* calls, std::string* err);

/// The listing: a heading, then one line per call in node order; the
/// caller's code page 437 name as UTF-8 or as ASCII look-alikes.
std::string format_listing(std::vector<ListedCall> calls, bool utf8);

/// `zarnkrow --monitor`: the listing on standard output, exit 0; 1 with a
/// line on standard error when the run directory cannot be read.
int list_calls();

/// Text of the door's own (a caller's name, a user's) as it may be shown
/// on the sysop's terminal: control bytes as "?", the rest as UTF-8 or as
/// ASCII look-alikes.
std::string shown_text(std::string_view cp437, bool utf8);

}  // namespace zarn
