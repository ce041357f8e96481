#pragma once
#include <optional>

// Whether the internet can be reached now, and through which medium. Every
// call asks afresh. Where the system cannot tell the medium, a connected
// network counts as Wi-Fi.
class Reachability {
 public:
  enum class Status { NotReachable, ReachableViaWiFi, ReachableViaWWAN };

  static Status currentStatus();
  // The answer when the system has no network information backend: an
  // interface that is up, not loopback and holds a routable address.
  static Status statusFromInterfaces();

  // Tests (and the debug tool) may pin the answer; nullopt asks the system again.
  static void setStatusOverride(std::optional<Status> status);
};
