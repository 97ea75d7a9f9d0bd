#pragma once
// The league's working directory: the directory that holds its league.cfg,
// whatever the directory a command was started in (a cron line that names
// the configuration from elsewhere). The player file, league.dat,
// league.out/, league.bad/, the bulletins, the call log and the relative
// paths of league.cfg are all that directory's.
#include <string>

namespace zarn::league {

/// The directory of `config_path` as written (a link named league.cfg counts
/// where it stands), entered; `workdir` its absolute name. False with the
/// directory and the reason in `err`.
bool enter_league_dir(const std::string& config_path, std::string* workdir, std::string* err);

}  // namespace zarn::league
