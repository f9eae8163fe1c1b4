#pragma once

#include <signal.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace post {

// The posting program: the ravelmoor beside this command, as it was started (the path given
// to exec: the package's /usr/bin, a build tree), else the first on PATH; nothing when neither.
std::optional<std::string> FindProgram(std::string_view startedAs, const char* path);

// Starts program with the two arguments, its standard error on errorFd, with the signal mask
// the command was started with and the stop signals at their defaults; the other files the
// command holds (the lock) are closed in it. The pid, or -errno.
pid_t StartProgram(const std::string& program, const std::string& today, const std::string& nextDay,
                   int errorFd, const sigset_t& mask);

}  // namespace post
