/*
 * Finds the posting program and starts it as a child process. FindProgram gives a path that
 * StartProgram hands to posix_spawn, which does no search of its own. The child inherits the
 * environment, while its standard error, signal mask and signal defaults are set explicitly.
 * StartProgram does not wait for the child, so reaping the pid is left to the caller.
 */
#include "post/program.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace post {
namespace {

// An executable file that is not a directory, as the shell would run it.
bool Runnable(const std::string& path) {
  struct stat st {};
  return ::access(path.c_str(), X_OK) == 0 && ::stat(path.c_str(), &st) == 0 &&
         !S_ISDIR(st.st_mode);
}

// The shell's search path when PATH is not set.
constexpr std::string_view kDefaultPath =
    "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

}  // namespace

std::optional<std::string> FindProgram(std::string_view startedAs, const char* path) {
  const size_t slash = startedAs.rfind('/');
  // A name without a slash stands for the working directory; "/usr/bin/x" gives "/usr/bin".
  const std::string here =
      slash == std::string_view::npos ? "." : std::string(startedAs.substr(0, slash));
  if (std::string beside = here + "/ravelmoor"; Runnable(beside)) return beside;
  std::string_view dirs = path != nullptr ? std::string_view(path) : kDefaultPath;
  for (;;) {
    const size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    // An empty entry is the working directory.
    const std::string candidate = dir.empty() ? "ravelmoor" : std::string(dir) + "/ravelmoor";
    if (Runnable(candidate)) return candidate;
    // Tested after the candidate, so the last entry is tried too: "a::b" tries a, the working
    // directory and b.
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

pid_t StartProgram(const std::string& program, const std::string& today, const std::string& nextDay,
                   int errorFd, const sigset_t& mask) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, errorFd, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  // A signal the parent ignores would stay ignored across exec unless it is reset here.
  for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGCHLD, SIGPIPE}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &mask);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(today.c_str()),
                             const_cast<char*>(nextDay.c_str()), nullptr};
  pid_t pid = -1;
  // posix_spawn returns the error number itself; it is negated below so that a failure cannot be
  // taken for a pid.
  const int err = posix_spawn(&pid, program.c_str(), &files, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  return err == 0 ? pid : -err;
}

}  // namespace post
