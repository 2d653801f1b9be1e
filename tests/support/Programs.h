#pragma once
// Other programs that fixtures start: daemons, and tools that make file
// systems.

#include <cstdint>
#include <string>
#include <vector>

namespace vtest {

// Starts a program found on PATH with no descriptors but its own, default
// signal actions and none blocked, standard input from /dev/null, standard
// output and error into the file given. -1 with errno when it cannot start.
std::int64_t Spawn(const std::vector<std::string>& arguments, const std::string& output);

// Runs a program quietly to its end; true when it exits with 0.
bool Run(const std::vector<std::string>& arguments);

}  // namespace vtest
