#pragma once
#include <QByteArray>
#include <optional>

// How the stand-in server misbehaves for one method (or one file route), so
// that tests can walk the client's error paths. Several switches may be set
// at once; they apply in this order: hold, delay, drop, HTTP status, empty
// body, fault document, broken body, forced retcode. An API call takes the
// misbehaviour of its method, or else the one under the key "*".
struct Misbehaviour {
  bool hold = false;                 // answer only once released (see SandboxServer::releaseHeld)
  int delayMs = 0;                   // wait this long before answering
  bool dropConnection = false;       // send headers, then close without the body
  int httpStatus = 0;                // answer this status instead (0 = normal)
  QByteArray httpBody;               // body sent with httpStatus
  QByteArray location;               // "Location" sent with httpStatus (a redirect)
  bool emptyBody = false;            // 200 with nothing in it
  bool fault = false;                // an XML-RPC fault document
  bool brokenBody = false;           // a body that decodes to nothing
  std::optional<int> retcode;        // overrides the answer's "retcode"
  std::optional<bool> enciphered;    // overrides the answering form
  // File transfers (used by the file routes).
  qint64 bytesPerSecond = 0;         // slow transfer (0 = full speed)
  qint64 stallAfterBytes = -1;       // stop sending after this many bytes
  qint64 dropAfterBytes = -1;        // close the connection after this many bytes
  qint64 closeAtByte = -1;           // close every answer at this byte of the file (an early close)
  int times = -1;                    // how many requests it applies to (-1 = all)
};
