#pragma once
#include "platform/ui/View.h"

class ImageView;
class Label;

// The owner of an error page: where to show it, and how to send the failed
// request again.
class ErrorPageViewDelegate {
 public:
  virtual ~ErrorPageViewDelegate() = default;
  virtual QWidget* viewToShowErrorPage() = 0;
  virtual void resendRequest() = 0;
};

// The picture that covers a list or web area whose content could not be
// loaded or is empty. Kinds: 0 no network, -1 load error, -2 no content,
// -3 no content in a scene, -4 network error. A tap retries only for 0 and -1:
// the page takes itself away and asks its owner to send the request again.
class ErrorPageView : public View {
  Q_OBJECT
 public:
  enum Kind : qint64 { NoNetwork = 0, LoadError = -1, NoContent = -2, NoContentScene = -3, NetError = -4 };

  // A null colour gives a clear background.
  ErrorPageView(const QRectF& frame, const QColor& backgroundColor, QWidget* parent = nullptr);

  // An owner that is a QObject takes a page it no longer shows along when it
  // goes (a retry leaves the page without a parent view).
  void setDelegate(ErrorPageViewDelegate* d);
  ErrorPageViewDelegate* delegate() const { return delegate_; }
  void showErrorPageWithType(qint64 kind);
  // The tap handler.
  void resendRequest();

  qint64 errorType = 0;
  ImageView* warnImageView = nullptr;
  Label* warnLabel = nullptr;
  // The picture name of a kind (empty for a kind outside the table).
  static QString imageNameForType(qint64 kind);
  static bool retriesForType(qint64 kind) { return kind == NoNetwork || kind == LoadError; }

 private:
  ErrorPageViewDelegate* delegate_ = nullptr;
  QMetaObject::Connection ownerGone_;
  QString imageName_;
};

// The empty-list picture of the user's own lists and the download queue.
class EmptyView : public View {
  Q_OBJECT
 public:
  explicit EmptyView(const QRectF& frame, QWidget* parent = nullptr);
  void addEmptyWarn(const QString& text);
  ImageView* warnImageView = nullptr;
  Label* warnLabel = nullptr;
};
