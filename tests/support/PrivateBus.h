#pragma once
// A dbus-daemon of the test's own, open to every caller, on an abstract
// socket (a path in the test's folder could be too long for one): the bus
// that stand-ins for system services own their names on.

#include <cstdint>
#include <string>

#include "TempFolder.h"

namespace vtest {

class PrivateBus {
 public:
  // Starts the daemon with its configuration in the folder and waits until
  // it listens; Running() tells whether it does, and Why() why not.
  explicit PrivateBus(const TempFolder& folder);
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  ~PrivateBus();

  bool Running() const noexcept { return !address_.empty(); }
  const std::string& Why() const noexcept { return why_; }
  const std::string& Address() const noexcept { return address_; }
  // The bus goes away, as when the system's bus ends.
  void Stop();

 private:
  std::int64_t pid_ = -1;  // the daemon's process id
  std::string address_;
  std::string why_;
};

}  // namespace vtest
