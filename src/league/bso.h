#pragma once
// BinkleyTerm-style outbound: where a packet for an address is listed.
//   zone = the outbound's own zone:  OUTBOUND/NNNNnnnn.flo
//   another zone (three hex digits): OUTBOUND.ZZZ/NNNNnnnn.flo
//   a point:                         .../NNNNnnnn.pnt/0000PPPP.flo
// net and node in four lower-case hex digits each; .flo normal, .clo crash,
// .hlo hold. A line "^/full/path" asks the mailer to send the file and
// delete it after. The busy flag (the same name, .bsy) says that a mailer
// (or this door) is working on the address's files.
#include <chrono>
#include <string>
#include <vector>

#include "league/address.h"
#include "league/config.h"

namespace zarn::league {

/// The directory of the address's flow files, no slash at the end.
std::string bso_directory(const std::string& outbound, int default_zone, const FtnAddress& to);

/// The file name, without directory, of the address's flow file (or busy
/// flag with `extension` "bsy").
std::string bso_name(const FtnAddress& to, const std::string& extension);

/// ".flo", ".clo" or ".hlo" without the dot.
std::string flow_extension(Flavour flavour);

enum class QueueResult { kQueued, kBusy, kFailed };

/// Appends a "^/full/path" line for each of `files` (absolute paths) that the
/// flow file does not already name, under the busy flag: made with O_EXCL,
/// waited for up to `wait` when another holds it, removed after.
/// kBusy: the flag stayed; nothing was written. kFailed: the reason in `err`.
QueueResult queue_files(const std::string& outbound, int default_zone, const FtnAddress& to, Flavour flavour,
                        const std::vector<std::string>& files, std::chrono::milliseconds wait, std::string* err);

}  // namespace zarn::league
