#pragma once
#include <QString>

// What the device tells about itself when it registers its push token: the
// hardware and IPv4 address of its main interface ("en0") and the web view's
// User-Agent. Empty texts stand for "none".
class UIDeviceIdentifierAddition {
 public:
  UIDeviceIdentifierAddition() = delete;

  static QString macaddress();
  static QString deviceMacString() { return macaddress(); }
  static QString currentIPAddress();
  // The User-Agent of the app's web views, read by a one-off reader.
  static QString userAgentString();
};
