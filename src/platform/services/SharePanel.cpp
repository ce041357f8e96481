/*
 * Covers a view with a dimmed layer and a box holding a preview, a grid of platform buttons and a
 * cancel button. A press on a platform goes to selectPlatform, which lets the delegate adjust the
 * data at once or later, hands it to ShareClient::postShare and closes. Escape, cancel, a press
 * beside the box and a finished share all run through close, which tells the delegate if it still
 * exists. The flags closed_ and waiting_ make late or repeated calls do nothing.
 */
#include "platform/services/SharePanel.h"

#include <QMouseEvent>

#include "platform/services/ShareClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"

namespace {
constexpr int kColumns = 4;
constexpr int kIcon = 64;
const QColor kInk = UIColor::rgbF(0, 0.24, 0.28);
}  // namespace

SharePanel::SharePanel(QWidget* over, const QString& text, const QPixmap& image, const QStringList& platforms,
                       SharePanelDelegate* delegate)
    : View(QRectF(0, 0, over->width(), over->height()), over),
      text_(text),
      image_(image),
      platforms_(platforms),
      delegate_(delegate) {
  // A delegate that is also a QObject can be watched for deletion; delegateIsObject_ remembers
  // that it was one, so delegate() can tell a deleted object from a plain delegate. A plain one
  // has to stay alive until the panel is closed.
  delegateObject_ = dynamic_cast<QObject*>(delegate);
  delegateIsObject_ = delegateObject_ != nullptr;
  setObjectName(QStringLiteral("sharePanel"));
  // Escape closes the panel as its cancel button does, and nothing under it.
  EscapeKey::setAction(this, [this] { close(); });
  setBackgroundColor(UIColor::grey(0, 0.4));

  const QSize size = ShareClient::sharePanelSize();
  box_ = new View(QRectF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0, size.width(), size.height()), this);
  box_->setObjectName(QStringLiteral("sharePanelBox"));
  box_->setBackgroundColor(UIColor::white());
  box_->setCornerRadius(20);

  auto* head = new View(QRectF(0, 0, size.width(), 56), box_);
  head->setBackgroundColor(UIColor::fromHex(QStringLiteral("#5ED8DB")));
  head->setRoundedCorners(View::TopLeftCorner | View::TopRightCorner);
  head->setCornerRadius(20);
  auto* title = new Label(QRectF(0, 0, size.width(), 56), head);
  title->setText(QStringLiteral("分享给朋友"));
  title->setFont(UIFont::boldSystemFont(20));
  title->setTextColor(UIColor::white());
  title->setTextAlignment(Qt::AlignHCenter);

  auto* picture = new ImageView(QRectF(30, 76, 72, 72), box_);
  picture->setImage(image_);
  picture->setContentMode(ImageView::ContentMode::ScaleAspectFit);
  auto* preview = new Label(QRectF(118, 76, size.width() - 148, 72), box_);
  preview->setObjectName(QStringLiteral("sharePanelText"));
  preview->setText(text_);
  preview->setNumberOfLines(3);
  preview->setFont(UIFont::systemFont(15));
  preview->setTextColor(kInk);

  // In the default 520 by 480 box a cell is (520 - 40) / 4 = 120 wide. The sixth platform, i = 5,
  // is in column 1 of row 1, so x = 140 and y = 284. Its name ends at 376, above the cancel button
  // at 414, so two rows fit.
  const qreal cell = (size.width() - 40) / qreal(kColumns);
  for (int i = 0; i < platforms_.size(); ++i) {
    const QString platform = platforms_.at(i);
    const qreal x = 20 + (i % kColumns) * cell;
    const qreal y = 172 + (i / kColumns) * 112;
    auto* button = new Button(QRectF(x + (cell - kIcon) / 2, y, kIcon, kIcon), box_);
    button->setObjectName(QStringLiteral("share_") + platform);
    button->setImage(UIImage::named(QStringLiteral("share_") + platform));
    button->addTarget(this, [this, platform](Button*) { selectPlatform(platform); });
    // Kept in the order of platforms_, as buttonForPlatform uses an index from one list in the
    // other.
    buttons_ << button;
    auto* name = new Label(QRectF(x, y + kIcon + 6, cell, 22), box_);
    name->setText(ShareClient::platformName(platform));
    name->setFont(UIFont::systemFont(14));
    name->setTextColor(kInk);
    name->setTextAlignment(Qt::AlignHCenter);
  }

  auto* cancel = new Button(QRectF(30, size.height() - 66, size.width() - 60, 46), box_);
  cancel->setObjectName(QStringLiteral("sharePanelCancel"));
  cancel->setBackgroundColor(UIColor::fromHex(QStringLiteral("#EAF9FB")));
  cancel->setCornerRadius(23);
  cancel->setTitle(QStringLiteral("取消"));
  cancel->setTitleFont(UIFont::systemFont(18));
  cancel->setTitleColor(UIColor::fromHex(QStringLiteral("#34B5BC")));
  cancel->addTarget(this, [this](Button*) { close(); });

  raise();
  show();
}

// A panel taken down with the view it covers tells nobody: its owner is going too.
SharePanel::~SharePanel() = default;

Button* SharePanel::buttonForPlatform(const QString& platform) const {
  const qsizetype i = platforms_.indexOf(platform);
  return i < 0 ? nullptr : buttons_.value(i);
}

SharePanelDelegate* SharePanel::delegate() const {
  if (delegateIsObject_ && !delegateObject_) return nullptr;
  return delegate_;
}

void SharePanel::selectPlatform(const QString& platform) {
  if (closed_ || waiting_ || !platforms_.contains(platform)) return;
  ShareData data;
  data.text = text_;
  data.image = image_;
  if (SharePanelDelegate* owner = delegate()) {
    QPointer<SharePanel> self(this);
    // Set before the call, as the delegate may reply from inside it and a reply is dropped unless
    // waiting_ is on. While it is on, further presses on platforms do nothing.
    waiting_ = true;
    const bool later = owner->completeSnsPlatformLater(platform, data, [self, platform](const ShareData& done) {
      if (!self || self->closed_ || !self->waiting_) return;
      self->waiting_ = false;
      ShareClient::postShare(platform, done, self->parentWidget());
      self->close();
    });
    if (later) return;
    waiting_ = false;
    // The delegate may have been deleted during the call, so it is looked up again.
    owner = delegate();
    if (!owner) return;
    owner->didSelectSnsPlatform(platform, data);
  }
  ShareClient::postShare(platform, data, parentWidget());
  close();
}

void SharePanel::close() {
  if (closed_) return;
  // Set first, so that a close called from the delegate's own handler returns at once.
  closed_ = true;
  hide();
  SharePanelDelegate* owner = delegate();
  delegate_ = nullptr;
  delegateObject_.clear();
  if (owner) owner->didCloseSharePanel();
  // Not an immediate delete: close can run inside the click handler of a child button, which still
  // has to return.
  deleteLater();
}

void SharePanel::mousePressEvent(QMouseEvent* e) {
  if (!box_->geometry().contains(e->position().toPoint())) close();
  // Accepting keeps the press from reaching the view underneath.
  e->accept();
}
