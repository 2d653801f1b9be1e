#pragma once
// Sending the station's finished records to the shared history, where one
// is set (the setting SharedHistory, or VELMORA_SHARED_HISTORY).

#include <functional>
#include <string>

namespace cli {

// The shared history's connection; empty where none is set.
std::string SharedConnection();

// Sends the records that wait, after a transfer's outcome was shown. A
// server that is down, refuses or does not answer within five seconds
// delays and fails nothing: the records wait for the next time, and the
// user is told why on standard error (as a "history" object with json).
// What ends the command's output (its "end" object) comes next, then the
// return; a send still on its way when the time is up ends the process
// there, with the exit code given, without waiting for it.
void ShareWaiting(bool json, int exitCode, const std::function<void()>& end);

}  // namespace cli
