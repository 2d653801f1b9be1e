/*
 * Turns the fault card's arguments into CardSettings in two passes. The loop takes each "--"
 * option together with the argument after it, and takes the one argument without "--" as the mount
 * point. The checks after the loop then judge the settings as a whole, because some options are
 * valid only together. Every mistake throws std::invalid_argument with text meant for the user,
 * and CardUsage is the usage text that matches.
 */
#include "CardSettings.h"

#include <cerrno>
#include <map>
#include <stdexcept>

namespace faultcard {
namespace {

// Accepts a text only when std::stoull reads all of it. "12k" stops after 2 of its 3 characters
// and is refused. A value too big for the type throws out_of_range, which is caught here; that
// leaves end at 0, so it is refused too.
std::uint64_t Number(const std::string& option, const std::string& text)
{
  std::size_t end = 0;
  unsigned long long value = 0;
  try {
    value = std::stoull(text, &end);
  } catch (const std::exception&) {
    end = 0;
  }
  // A leading '-' is refused because stoull would take "-1" and wrap it to the largest value.
  // Empty is tested first, so text[0] is never read past the end.
  if (text.empty() || end != text.size() || text[0] == '-')
    throw std::invalid_argument(option + " takes a number, not \"" + text + "\"");
  return value;
}

}  // namespace

const char* const CardUsage =
    "usage: velmora-faultcard --backing DIR [--unit BYTES] [--capacity BYTES] [--rate BYTES_PER_SECOND]\n"
    "                         [--read-rate BYTES_PER_SECOND] [--writeback-cache yes|no] [--direct-io yes|no]\n"
    "                         [--counterfeit BYTES] [--rename-delay MILLISECONDS]\n"
    "                         [--fail-after BYTES --fail-with ENOSPC|EIO|EROFS|EPERM|vanish [--fail-once yes|no]]\n"
    "                         MOUNT_POINT\n";

CardSettings ParseCardSettings(const std::vector<std::string>& arguments)
{
  // Only these four names map to an errno; "vanish" is handled on its own after the loop.
  static const std::map<std::string, int> errnos = {
      {"ENOSPC", ENOSPC}, {"EIO", EIO}, {"EROFS", EROFS}, {"EPERM", EPERM}};
  CardSettings settings;
  // Kept aside until the loop ends, because whether it is valid depends on --fail-after and
  // --fail-once, which may come later on the line.
  std::string failWith;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.rfind("--", 0) != 0) {
      if (!settings.mountPoint.empty())
        throw std::invalid_argument("one mount point only, not also \"" + argument + "\"");
      settings.mountPoint = argument;
      continue;
    }
    // An option given as the last argument has no value. The next argument is taken as the value
    // whatever it is, so "--backing --unit" sets backing to "--unit".
    if (i + 1 == arguments.size()) throw std::invalid_argument(argument + " needs a value");
    // Options given twice keep the later value; only a second mount point is refused.
    const std::string& value = arguments[++i];
    if (argument == "--backing")
      settings.backing = value;
    else if (argument == "--unit")
      settings.unit = Number(argument, value);
    else if (argument == "--capacity")
      settings.capacity = Number(argument, value);
    else if (argument == "--rate")
      settings.rate = Number(argument, value);
    else if (argument == "--read-rate")
      settings.readRate = Number(argument, value);
    else if (argument == "--rename-delay")
      settings.renameDelay = Number(argument, value);
    else if (argument == "--counterfeit")
      settings.counterfeitAfter = Number(argument, value);
    else if (argument == "--writeback-cache" && (value == "yes" || value == "no"))
      settings.writebackCache = value == "yes";
    else if (argument == "--writeback-cache")
      throw std::invalid_argument("--writeback-cache takes yes or no, not " + value);
    else if (argument == "--direct-io" && (value == "yes" || value == "no"))
      settings.directIo = value == "yes";
    else if (argument == "--direct-io")
      throw std::invalid_argument("--direct-io takes yes or no, not " + value);
    else if (argument == "--fail-after")
      settings.failAfter = Number(argument, value);
    else if (argument == "--fail-with")
      failWith = value;
    else if (argument == "--fail-once" && (value == "yes" || value == "no"))
      settings.failOnce = value == "yes";
    else if (argument == "--fail-once")
      throw std::invalid_argument("--fail-once takes yes or no, not " + value);
    else
      throw std::invalid_argument("unknown option " + argument);
  }
  if (settings.backing.empty()) throw std::invalid_argument("--backing is missing");
  if (settings.mountPoint.empty()) throw std::invalid_argument("the mount point is missing");
  // For example, 4096 passes, while 1000 and 0 are refused.
  if (settings.unit == 0 || settings.unit % 512 != 0)
    throw std::invalid_argument("--unit must be a positive multiple of 512");
  // This keeps capacity / unit, the card's count of units, at 1 or more.
  if (settings.capacity < settings.unit) throw std::invalid_argument("--capacity must hold one unit at least");
  // Both must be given or neither, so a fault always has a threshold and a way to fail.
  if (settings.failAfter.has_value() != !failWith.empty())
    throw std::invalid_argument("--fail-after and --fail-with go together");
  // A single lost write needs an errno to report. Vanishing ends the card, so it cannot happen
  // only once.
  if (settings.failOnce && (!settings.failAfter || failWith == "vanish"))
    throw std::invalid_argument("--fail-once goes with --fail-after and an errno");
  if (failWith == "vanish")
    settings.vanish = true;
  else if (!failWith.empty()) {
    const auto found = errnos.find(failWith);
    if (found == errnos.end())
      throw std::invalid_argument("--fail-with takes ENOSPC, EIO, EROFS, EPERM or vanish, not " + failWith);
    settings.failErrno = found->second;
  }
  return settings;
}

}  // namespace faultcard
