#pragma once
#include <QString>

// The texts by which the app names this device and itself to the server: the
// hardware address, the advertising and vendor ids, and the User-Agent of API
// calls and uploads. The hub, the API client and the configuration all read
// them here. Any thread.
class DeviceIdentity {
 public:
  DeviceIdentity() = delete;

  // The user default that keeps the vendor id once it is made.
  static constexpr const char* kDeviceIdKey = "qiv_device_id";

  // The main interface's hardware address ("0A:1B:..."); empty when unknown.
  static QString macString();
  // No advertising framework on this platform: always empty.
  static QString idfaString();
  // The vendor id: a random upper-case UUID made on first use and kept.
  static QString idfvString();

  // "<app name>/<app version> <device model>/<system version>", made anew.
  static QString userAgentText();
  // The same, built on first read and kept for the run.
  static QString userAgent();
};
