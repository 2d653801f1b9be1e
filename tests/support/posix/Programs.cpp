/*
 * Starts external programs with posix_spawnp, searching PATH. Stdin comes from /dev/null, stdout
 * and stderr go to one file, and descriptors from 3 up are closed. The child starts with an empty
 * signal mask and with common signals back at their defaults. Spawn returns the pid without
 * waiting, while Run waits and reports a clean exit.
 */
#include "Programs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace vtest {

std::int64_t Spawn(const std::vector<std::string>& arguments, const std::string& output)
{
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Must follow the open of descriptor 1 so that stderr lands in the same file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  // The mask is stored while the set is still empty, and the same set is then filled for the
  // defaults.
  posix_spawnattr_setsigmask(&attributes, &signals);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&signals, signal);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = -1;
  const int failed = ::posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    // posix_spawnp returns its error instead of setting errno, so it is copied there for callers.
    errno = failed;
    return -1;
  }
  return child;
}

bool Run(const std::vector<std::string>& arguments)
{
  const auto child = static_cast<pid_t>(Spawn(arguments, "/dev/null"));
  int status = 0;
  while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A spawn failure, which is -1 after the cast, or a death by signal gives false.
  return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vtest
