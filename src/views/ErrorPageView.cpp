/*
 * Covers a host widget with a picture when a request failed or came back empty, and turns a tap on
 * that picture into a retry. showErrorPageWithType() records the kind, picks the picture and asks
 * the delegate for the host; resendRequest() reads the recorded kind, takes the page off and calls
 * the delegate. Both go through delegate_, so setDelegate() has to come first. EmptyView is a
 * separate picture with a caption and no tap.
 */
#include "views/ErrorPageView.h"

#include <QPointer>

#include "platform/Log.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"

namespace {
Label* makeWarnLabel(QWidget* parent) {
  auto* l = new Label(QRectF(20, 220, 280, 20), parent);
  l->setFont(UIFont::systemFont(16));
  l->setTextColor(UIColor::gray());
  l->setTextAlignment(Qt::AlignHCenter);
  return l;
}
}  // namespace

ErrorPageView::ErrorPageView(const QRectF& frame, const QColor& backgroundColor, QWidget* parent)
    : View(frame, parent) {
  setObjectName("ErrorPageView");
  setBackgroundColor(backgroundColor.isValid() ? backgroundColor : UIColor::clear());
  warnImageView = new ImageView(QRectF(0, 0, frame.width(), frame.height()), this);
  warnImageView->setContentMode(ImageView::ContentMode::Center);
  imageName_ = QStringLiteral("errorPages_noContent");
  // Most pages are made and never shown: the picture is drawn when painted.
  warnImageView->setImageNamed(imageName_);
  warnImageView->setUserInteractionEnabled(true);
  auto* tap = new TapGestureRecognizer([this](TapGestureRecognizer*) { resendRequest(); });
  addGestureRecognizer(warnImageView, tap);
  warnLabel = makeWarnLabel(this);
}

void ErrorPageView::setDelegate(ErrorPageViewDelegate* d) {
  // The former owner's destroyed signal would otherwise clear the new delegate.
  QObject::disconnect(ownerGone_);
  delegate_ = d;
  // An owner that is not a QObject cannot be watched, so it has to outlive the page or be unset by
  // hand.
  if (auto* owner = dynamic_cast<QObject*>(d)) {
    ownerGone_ = connect(owner, &QObject::destroyed, this, [this] {
      delegate_ = nullptr;
      // A page that still has a parent is left for that parent to delete.
      if (!parentWidget()) deleteLater();
    });
  }
}

QString ErrorPageView::imageNameForType(qint64 kind) {
  switch (kind) {
    case NoNetwork: return QStringLiteral("errorPages_noNetwork");
    case LoadError: return QStringLiteral("errorPages_loadError");
    case NoContent: return QStringLiteral("errorPages_noContent");
    case NoContentScene: return QStringLiteral("errorPages_noContentScene");
    case NetError: return QStringLiteral("errorPages_netError");
    default: return QString();
  }
}

void ErrorPageView::showErrorPageWithType(qint64 kind) {
  // Recorded even when the kind has no picture: kind 5 keeps the former picture, and a tap on it
  // then does nothing.
  errorType = kind;
  const QString name = imageNameForType(kind);
  if (!name.isEmpty()) {
    imageName_ = name;
    warnImageView->setImageNamed(name);
  }
  QWidget* host = delegate_ ? delegate_->viewToShowErrorPage() : nullptr;
  if (!host) return;
  if (parentWidget() != host) setParent(host);
  raise();
  show();
}

void ErrorPageView::resendRequest() {
  if (!retriesForType(errorType)) return;
  // Taking the page off may end in its deletion, so the guard is tested before delegate_ is read.
  QPointer<ErrorPageView> self(this);
  View::removeFromSuperview(this);
  if (self && delegate_) delegate_->resendRequest();
}

EmptyView::EmptyView(const QRectF& frame, QWidget* parent) : View(frame, parent) {
  setObjectName("EmptyView");
  // Centres a 304 by 209 picture: a 1024 by 624 frame puts it at (360, 207.5).
  warnImageView = new ImageView(QRectF((frame.width() - 304) / 2, (frame.height() - 209) / 2, 304, 209), this);
  warnImageView->setContentMode(ImageView::ContentMode::Center);
  warnImageView->setImageNamed(QStringLiteral("errorPages_noContent"));
  warnLabel = makeWarnLabel(this);
}

void EmptyView::addEmptyWarn(const QString& text) { warnLabel->setText(text); }
