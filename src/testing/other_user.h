#pragma once
// Runs a check as a user without root's rights. Root ignores the write bits
// of a directory, so a test of a read-only directory runs as root only in a
// child process that has become the unprivileged user "nobody" (uid and gid
// 65534); as any other user it simply runs in the test's own process.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace zarn::testing {

/// The unprivileged ids a root test drops to.
constexpr uid_t kNobodyId = 65534;
/// What run_as_other_user returns when the rights could not be given up.
constexpr int kCannotDropRoot = 77;

/// Runs `check` without root's rights and returns its result (0 to 76),
/// or kCannotDropRoot. The files `check` touches must be open to "nobody".
inline int run_as_other_user(const std::function<int()>& check) {
  if (::geteuid() != 0) return check();
  pid_t pid = ::fork();
  if (pid < 0) return kCannotDropRoot;
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobodyId) != 0 || ::setuid(kNobodyId) != 0) {
      ::_exit(kCannotDropRoot);
    }
    ::_exit(check());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace zarn::testing
