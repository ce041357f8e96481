#pragma once
#include <QtGlobal>

// The session of the family signed in at the device: one number that changes
// whenever the family does (a log-in, a log-out, an expired log-in, another
// family's log-in), so that whatever was started for one family can tell, as
// it comes back, that it is no longer wanted. A call of the account carries
// the number it was sent under (XmlRpcRequest::session), and the connection
// drops what comes back for an ended one before any screen sees it.
//
// Every change of family goes through begin(), which also lets go of what the
// device kept for the family that leaves and that is not kept under its own
// name: the scanner's list of added books, and everything the web pages
// remember (their histories, cookies, storage and caches).
class FamilySession {
 public:
  // The session running now (any thread).
  static quint64 current();
  // Whether session is the one running now (any thread).
  static bool isCurrent(quint64 session);
  // A new family's session starts (or nobody's, after a log-out): the one
  // before it has ended. Called where the log-in token changes.
  static void begin();
};
