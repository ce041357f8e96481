/*
 * Builds the strip of playback controls from fixed measures and draws the two controls whose look
 * depends on their content, the cover and the sleep-timer button. The constructor places the left
 * group from the cover rightwards and the right group from the panel's right edge leftwards, then
 * settles the stacking order. The widget starts kOverflowTop above the given frame, so each y goes
 * through one helper that adds that amount back. The controls are children held through guarded
 * pointers, which the setters check before use.
 */
#include "player/SongPlayPanelView.h"

#include <QFontMetrics>
#include <QPainter>
#include <QtMath>
#include <QPainterPath>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "player/DDPlayerProgressView.h"

namespace {
const QColor kTextColor(25, 184, 191);

Button* makeButton(QWidget* parent, const QRectF& frame) {
  Button* b = new Button(parent);
  b->setFrame(frame);
  return b;
}
// The sleep-timer button: text margins, and the clock's place and gap.
constexpr int kQuantityMargin = 10;
// These two feed both the button's insets and its computed width, so the text keeps its room when
// either changes.
constexpr int kClockLeft = 6;
constexpr int kClockGap = 4;
}  // namespace

// Defined here because the header only forward-declares Button, and destroying the unique_ptr
// members needs the full type.
SongPlayPanelView::~SongPlayPanelView() = default;

// The left edge stays and the width follows the text. A text 36 wide gives 10 + 36 + 10 = 56
// without the clock; with a clock 12 wide it gives 6 + 12 + 4 + 36 + 10 = 68.
void SongPlayPanelView::setTimeQuantityTitle(const QString& title) {
  Button* b = timeQuantityButton;
  if (!b) return;
  b->setTitle(title);
  const int text = QFontMetrics(b->titleFont()).horizontalAdvance(title);
  // A null picture means the clock is not shown yet. Otherwise its size counts in points: 24
  // pixels at ratio 2 are 12.
  const QPixmap clock = b->imageForState(Button::Normal);
  const int lead = clock.isNull() ? kQuantityMargin : kClockLeft + qCeil(clock.deviceIndependentSize().width()) + kClockGap;
  const QRectF f = b->frame();
  b->setFrame(QRectF(f.x(), f.y(), lead + text + kQuantityMargin, f.height()));
}

void SongPlayPanelView::showTimeQuantityClock() {
  Button* b = timeQuantityButton;
  if (!b || !b->imageForState(Button::Normal).isNull()) return;
  b->setImage(UIImage::named("playPanel_Icon_clock"));
  b->setContentHorizontalAlignment(Qt::AlignLeft);
  b->setContentEdgeInsets(QMargins(kClockLeft, 0, 0, 0));
  b->setTitleEdgeInsets(QMargins(kClockGap, 0, 0, 0));
  // Sets the same title again only to measure the width anew, now that the clock's picture is in
  // place.
  setTimeQuantityTitle(b->titleForState(Button::Normal));
}

void SongPlayPanelView::setCoverImage(const QPixmap& image) {
  if (!songIconBtn) return;
  const QSizeF size = songIconBtn->size();
  // The result takes the picture's pixel density: 94 points at ratio 2 give 188 pixels, while the
  // painter still works in points.
  const qreal dpr = qMax<qreal>(1.0, image.devicePixelRatio());
  QPixmap out((size * dpr).toSize());
  out.setDevicePixelRatio(dpr);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF r(0, 0, size.width(), size.height());
  QPainterPath clip;
  clip.addRoundedRect(r, 10, 10);
  p.setClipPath(clip);
  // White shows behind the transparent parts of a picture, and alone when the picture is null.
  p.fillRect(r, UIColor::white());
  if (!image.isNull()) p.drawPixmap(r, image, QRectF(image.rect()));
  p.setClipping(false);
  p.setPen(QPen(UIColor::white(), 2));
  // A 2-point pen straddles its path, so the inset of 1 keeps the border inside the edge, and
  // radius 9 plus half the pen meets the clip's radius 10.
  p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 9, 9);
  p.end();
  songIconBtn->setImage(out);
}

// Only the top edge moves: a frame at y 21 and 85 high becomes a widget at y 0 and 106 high.
SongPlayPanelView::SongPlayPanelView(const QRectF& frame, QWidget* parent)
    : View(frame.adjusted(0, -kOverflowTop, 0, 0), parent) {
  setObjectName("songPlayPanelView");
  const qreal w = frame.width(), h = frame.height();
  // Frames below are in the panel's own terms (its top edge at 0).
  auto at = [](qreal x, qreal y, qreal fw, qreal fh) { return QRectF(x, y + kOverflowTop, fw, fh); };

  background = new ImageView(at(0, -20, w, h + 20), this);
  background->setImageNamed(QStringLiteral("footVC_BG"));
  background->setContentMode(ImageView::ContentMode::ScaleToFill);

  songIconBtn = makeButton(this, at(43, -15, 94, 94));
  songIconBtn->setObjectName("songIconBtn");
  songIconBtn->setCornerRadius(10);
  songIconBtn->setBorder(2, UIColor::white());
  setCoverImage(UIImage::named("placeholder_editSceneSong"));

  lyric = new ImageView(at(110, -21, 22, 27), this);
  lyric->setImage(UIImage::named("playPanel_lyric"));
  lyric->setHidden(true);

  // Only x and width are read back from a frame, since its y already holds the overflow. The chain
  // gives x 172, 226 and 303 for the three buttons and 378 for the slider.
  const QRectF cover = songIconBtn->frame();
  prevButton = makeButton(this, at(cover.x() + cover.width() + 35, 22, 40, 40));
  prevButton->setImageNamed("playPanel_btn_prev.png");
  const QRectF prev = prevButton->frame();
  playButton = makeButton(this, at(prev.x() + prev.width() + 14, 11, 63, 63));
  playButton->setImageNamed("playPanel_btn_play");
  const QRectF playF = playButton->frame();
  nextButton = makeButton(this, at(playF.x() + playF.width() + 14, 22, 40, 40));
  nextButton->setImageNamed("playPanel_btn_next.png");
  const QRectF next = nextButton->frame();

  // The buffer bar is inset by 2 points at both ends of the slider: 380 to 683 inside 378 to 685.
  trackView = new DDPlayerProgressView(at(next.x() + next.width() + 35 + 2, 50, 303, 8), this);
  trackView->setBackgroundColor(UIColor::clear());
  trackView->setDownloadTintColor(QColor(232, 236, 239));
  trackView->setProgressTintColor(QColor(212, 220, 220));
  trackView->setProgress(0);

  // The slider's frame is (x, 50, 307, 8); its widget is taller by 8 points
  // above and below so that the thumb is not cut off (the track keeps the
  // height of its picture, centred).
  const qreal sliderX = next.x() + next.width() + 35;
  progressView = new Slider(at(sliderX, 50 - 8, 307, 8 + 16), this);
  progressView->setObjectName("progressView");
  progressView->setBackgroundColor(UIColor::clear());
  progressView->setContinuous(true);  // every move is reported; the engine seeks on release
  progressView->setMinimumTrackImage(UIImage::named("playPanel_slider_bg1"));
  progressView->setMaximumTrackImage(UIImage::named("playPanel_slider_bg"));
  progressView->setThumbImage(UIImage::named("playPanel_slider_star"));
  progressView->setValue(0);
  const qreal sliderY = 50, sliderW = 307;

  songName = new Label(at(sliderX, sliderY - 30, 200, 30), this);
  songName->setObjectName("songName");
  songName->setBackgroundColor(UIColor::clear());
  songName->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  songName->setTextColor(kTextColor);
  songName->setFont(UIFont::systemFont(15));
  songName->setText(QStringLiteral("BrevinWenlo"));

  playingTime = new Label(at(sliderX + 200, sliderY - 20, 100, 20), this);
  playingTime->setObjectName("playingTime");
  playingTime->setBackgroundColor(UIColor::clear());
  playingTime->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  playingTime->setTextColor(kTextColor);
  playingTime->setFont(UIFont::systemFont(13));
  playingTime->setText(QStringLiteral("00:00"));

  // The width of 80 lasts only until setTimeQuantityTitle() fits the button to its text.
  timeQuantityButton = makeButton(this, at(sliderX + sliderW + 35, 31, 80, 23));
  timeQuantityButton->setObjectName("timeQuantityButton");
  timeQuantityButton->setBackgroundImageNamed("playPanel_Icon_time");
  timeQuantityButton->setTitleColor(kTextColor);
  timeQuantityButton->setTitleFont(UIFont::systemFont(12));

  // In a panel 1024 wide the three buttons start at x 953, 893 and 833.
  playListButton = makeButton(this, at(w - 40 - 31, (h - 40) / 2, 40, 40));
  playListButton->setImageNamed("playPanel_btn_playList");
  const QRectF list = playListButton->frame();
  volumeButton = makeButton(this, at(list.x() - 40 - 20, (h - 40) / 2, 40, 40));
  volumeButton->setBackgroundImageNamed("playPanel_btn_volume");
  const QRectF volume = volumeButton->frame();
  timeModeButton = makeButton(this, at(volume.x() - 40 - 20, (h - 40) / 2, 40, 40));
  timeModeButton->setImageNamed("playPanel_btn_time_normal.png");

  // These three have no parent to delete them, hence the unique_ptr.
  downButton = std::make_unique<Button>();
  downButton->setImageNamed("playPanel_btn_download.png");
  favButton = std::make_unique<Button>();
  favButton->setImageNamed("playPanel_btn_favorite.png");
  inforButton = std::make_unique<Button>();
  inforButton->setBackgroundColor(UIColor::gray());
  inforButton->setTitle(QString::fromUtf8("详情"));

  // Stacking order, bottom to top.
  const QList<QWidget*> order{background, playingTime, playButton, trackView, progressView, songIconBtn, lyric,
                              songName, prevButton, nextButton, playListButton, timeModeButton,
                              timeQuantityButton, volumeButton};
  // Each raise() puts a widget on top of its siblings, so the last in the list ends uppermost. The
  // buffer bar must come before the slider, and the cover before the lyric indicator.
  for (QWidget* w8 : order) w8->raise();
}
