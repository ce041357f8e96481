#pragma once
#include <QString>

#include "platform/net/NetworkError.h"
#include "platform/net/XmlRpcRequest.h"
#include "platform/net/XmlRpcResponse.h"

// The callbacks of an XML-RPC call. They arrive on the thread that sent the
// call, through its event loop.
//  - an answer body (also after a failed HTTP status that had a body, and for
//    fault documents, with isFault() set);
//  - a failure: no network, time-out, connection error, or an HTTP status of
//    400 or more (domain "HTTP");
//  - neither for a 304 status or an empty body, nor for a call whose sender's
//    session has ended (XmlRpcRequest::session): only requestDidFinishWithoutAnswer.
// A delegate that is a QObject is not called once it is destroyed.
class XmlRpcConnectionDelegate {
 public:
  virtual ~XmlRpcConnectionDelegate() = default;
  virtual void requestDidReceiveResponse(const XmlRpcRequest& request,
                                         const XmlRpcResponse& response) = 0;
  virtual void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) = 0;
  // The call ended without an answer or a failure (a 304 status, an empty
  // body, or a session that has ended): a delegate that lives only for its
  // call can go now.
  virtual void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) {}
  // Authentication hooks of the HTTP exchange; the app's delegates accept a
  // protection space and ignore challenges.
  virtual bool requestCanAuthenticateAgainstProtectionSpace(const XmlRpcRequest& request,
                                                            const QString& space) {
    return true;
  }
  virtual void requestDidReceiveAuthenticationChallenge(const XmlRpcRequest& request) {}
  virtual void requestDidCancelAuthenticationChallenge(const XmlRpcRequest& request) {}
};
