/*
 * Draws the two possible last rows of a list: a line of text with a spinner, and a picture for the
 * end. A LoadCell shows what setType() picks from the text table, which also lays the row out
 * again because the spinner's place depends on the width of the text. Starting and stopping the
 * spinner is left to the caller.
 */
#include "views/LoadCell.h"

#include "platform/Log.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"

namespace {
// The index is the type. A new text also needs the upper limit of 12 raised in both textForType()
// and setType().
const char* const kTexts[] = {
    "加载更多...",      "加载更多推荐APPS", "加载下十条榜单", "加载更多导购",
    "加载更多专题",     "加载更多评论",     "暂无评论,还不快抢沙发!", "加载更多本类APPS",
    "正在加载数据...",  "点击加载更多数据", "加载失败请下拉重试", "暂无APP等待下载,可以下拉刷新看看",
    "清空下载队列"};
}  // namespace

LoadCell::LoadCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(Style::Default, reuseIdentifier, parent) {
  setBackgroundColor(UIColor::clear());
  label = new Label(QRectF(0, 0, 320, 47), contentView());
  label->setTextColor(UIColor::rgb255(87, 108, 137));
  label->setHighlightedTextColor(UIColor::gray());
  label->setFont(UIFont::boldSystemFont(13));
  label->setTextAlignment(Qt::AlignHCenter);
  spinner = new ActivityIndicatorView(ActivityIndicatorView::Style::Gray, contentView());
  spinner->setHidesWhenStopped(true);
}

QString LoadCell::textForType(int type) {
  if (type < 0 || type > 12) return QString();
  return QString::fromUtf8(kTexts[type]);
}

void LoadCell::setType(int type) {
  // Outside the table the row keeps its text and says so in the log.
  if (type < 0 || type > 12) {
    qCWarning(lcViews) << "load row type out of range:" << type;
    return;
  }
  type_ = type;
  label->setText(textForType(type));
  layoutSubviews();
}

void LoadCell::layoutSubviews() {
  const int W = width(), H = height();
  label->setGeometry(0, 0, W, 48);
  // Measured as one line. With the text starting at x 360 in a row 48 high, the spinner goes to
  // (330, 16) and ends 14 short of the text.
  const QRectF text = label->textRectForBounds(QRectF(0, 0, W, 48), 1);
  spinner->setGeometry(int(text.left() - 30), H / 2 - 8, 16, 16);
  label->setGeometry(0, 0, W, qMax(0, H - 1));
}

WarningCell::WarningCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(Style::Default, reuseIdentifier, parent) {
  setBackgroundColor(UIColor::clear());
  setSelectionStyle(SelectionStyle::None);
  warningImg = new ImageView(QRectF(343, 15, 133, 22), contentView());
  warningImg->setImage(UIImage::named("cell_noMore"));
}

WarningCell::WarningCell(const QString& reuseIdentifier, const QPointF& center, QWidget* parent)
    : WarningCell(reuseIdentifier, parent) {
  // For a picture 133 by 22 centred on (410, 26) this gives 343.5, rounded to 344, and 15.
  warningImg->move(qRound(center.x() - warningImg->width() / 2.0), qRound(center.y() - warningImg->height() / 2.0));
}

void WarningCell::setSelected(bool selected, bool animated) {
  TableViewCell::setSelected(selected, animated);
  // From the first selection change on, mouse events pass the row by.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
}
