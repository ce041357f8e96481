#include "DemoScenery.h"

#include <QJsonObject>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "views/QivViewUtil.h"
#include "views/VKPushedView.h"

namespace DemoScenery {

View* makeWindowScenery(QWidget* root) {
  auto* head = new View(QRectF(0, 0, 1024, 59), root);
  head->setBackgroundColor(UIColor::rgb255(94, 216, 219));
  auto* logo = new Label(QRectF(24, 0, 200, 59), head);
  logo->setText(QStringLiteral("文乐故事"));
  logo->setFont(UIFont::boldSystemFont(24));
  logo->setTextColor(Qt::white);
  const QStringList tabs{QStringLiteral("我的"), QStringLiteral("故事商店"), QStringLiteral("视频"),
                         QStringLiteral("广场")};
  for (int i = 0; i < tabs.size(); ++i) {
    auto* t = new Label(QRectF(430 + i * 110, 10, 96, 39), head);
    t->setText(tabs[i]);
    t->setFont(UIFont::boldSystemFont(18));
    t->setTextAlignment(Qt::AlignHCenter);
    t->setCornerRadius(19.5);
    t->setTextColor(i == 0 ? UIColor::rgb255(52, 181, 188) : QColor(255, 255, 255));
    if (i == 0) t->setBackgroundColor(QColor(255, 255, 255));
  }
  auto* body = new View(QRectF(0, 59, 1024, 624), root);
  auto* pattern = new ImageView(QRectF(0, 0, 1024, 624), body);
  pattern->setContentMode(ImageView::ContentMode::Tile);
  pattern->setImage(UIImage::named("homeVC_BG"));
  auto* foot = new View(QRectF(0, 683, 1024, 85), root);
  foot->setBackgroundColor(QivViewUtil::buildViewBackgroundColor());
  auto* art = new ImageView(QRectF(20, 8, 69, 69), foot);
  art->setImage(cover("auto_stories", "#FFD54A", "#FFAD1F"));
  art->setCornerRadius(12);
  auto* name = new Label(QRectF(104, 16, 400, 26), foot);
  name->setText(QStringLiteral("小熊的月亮船"));
  name->setFont(UIFont::boldSystemFont(18));
  name->setTextColor(Qt::white);
  auto* time = new Label(QRectF(104, 46, 400, 20), foot);
  time->setText(QStringLiteral("03:12 / 08:45"));
  time->setFont(UIFont::systemFont(14));
  time->setTextColor(QColor(255, 255, 255, 220));
  auto* play = new ImageView(QRectF(930, 18, 48, 48), foot);
  play->setImage(UIImage::fromRecipe(QJsonObject{{"size", QJsonArray{48, 48}}, {"shape", "circle"},
                                                 {"fill", "white"}, {"glyph", "pause"},
                                                 {"glyphColor", "tealDark"}, {"glyphScale", 0.6}}));
  return body;
}

View* makePane(View* body, const QString& title) {
  // The dimming under the pane and the pane at the body's right edge.
  auto* dim = new View(QRectF(0, 0, 1024, 624), body);
  dim->setBackgroundColor(QColor(0, 0, 0, 128));
  return new VKPushedView(QRectF(204, 0, 820, 624), title, body);
}

QPixmap cover(const QString& glyph, const QString& top, const QString& bottom) {
  return UIImage::fromRecipe(QJsonObject{{"size", QJsonArray{88, 88}},
                                         {"shape", "rect"},
                                         {"fill", QJsonArray{top, bottom}},
                                         {"glyph", glyph},
                                         {"glyphColor", "white"},
                                         {"glyphScale", 0.55}});
}

}  // namespace DemoScenery
