#pragma once
#include <QMap>
#include <QString>
#include <QUrl>

class DownloadQueueRequest;

// What a file transfer of the download queue reports, always on the main
// thread. Every operation is optional.
class DownloadQueueDelegate {
 public:
  virtual ~DownloadQueueDelegate() = default;

  // The transfer starts, and again each time it starts over after a time-out
  // (request->retryCount() then tells how many times).
  virtual void requestStarted(DownloadQueueRequest* request) {}
  // The answer's headers of an accepted (2xx) answer, names in canonical
  // capitalisation ("Content-Length").
  virtual void requestDidReceiveResponseHeaders(DownloadQueueRequest* request,
                                                const QMap<QString, QString>& headers) {}
  // The server sent the transfer elsewhere; it follows the new address.
  virtual void requestWillRedirectToURL(DownloadQueueRequest* request, const QUrl& url) {}
  virtual void requestRedirected(DownloadQueueRequest* request) {}
  // The whole body is in the destination file.
  virtual void requestFinished(DownloadQueueRequest* request) {}
  // The transfer ended without a file; request->failureKind() says why.
  virtual void requestFailed(DownloadQueueRequest* request) {}
};
