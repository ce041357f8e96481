/*
 * Shows the downloaded stories of one category: a picture head with the category's name, and below
 * it a list made from the same map. loadView sets the masked view first and then calls
 * reloadDownloadedSongsView, which reads it back through view() and puts the head and body into
 * it.
 */
#include "download/DownloadedSongsViewController.h"

#include <QPainterPath>
#include <QRegion>

#include "lists/StoshelListController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"

DownloadedSongsViewController::DownloadedSongsViewController(const QVariantMap& category, QObject* parent)
    : ViewController(parent), category(category) {
  setTitle(QStringLiteral("%1(本地)").arg(category.value(QStringLiteral("cat_name")).toString()));
}

void DownloadedSongsViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 820, 624));
  v->setObjectName(QStringLiteral("downloadedCategoryPane"));
  v->setBackgroundColor(UIColor::white());
  // Panes of the mine stack show only their top-left corner rounded.
  QPainterPath corner;
  // The shape is 845 by 649, 25 more than the view each way, so its other three rounded corners
  // fall outside the 820 by 624 view.
  corner.addRoundedRect(QRectF(0, 0, 820 + 25, 624 + 25), 25, 25);
  v->setMask(QRegion(corner.toFillPolygon().toPolygon()));
  setView(v);
  reloadDownloadedSongsView();
}

void DownloadedSongsViewController::reloadDownloadedSongsView() {
  QWidget* v = view();
  downloadedSongsHeadView = new ImageView(QRectF(0, 0, 820, 159));
  downloadedSongsHeadView->setObjectName(QStringLiteral("downloadedSongsHeadView"));
  downloadedSongsHeadView->setImage(UIImage::named(QStringLiteral("download_categoryHeadView"), QSize(820, 159)));
  cateLabel = new Label(QRectF(0, 0, 820, 111), downloadedSongsHeadView);
  cateLabel->setObjectName(QStringLiteral("cateLabel"));
  cateLabel->setText(QStringLiteral("%1(本地)").arg(category.value(QStringLiteral("cat_name")).toString()));
  cateLabel->setFont(UIFont::systemFont(25));
  cateLabel->setTextColor(UIColor::rgbF(0.45, 0.72, 0.40));
  cateLabel->setTextAlignment(Qt::AlignCenter);

  // Starts at 118 although the head is 159 high, so the two overlap by 41; 118 + 506 = 624 reaches
  // the pane's bottom.
  downloadedSongsBodyView = new View(QRectF(0, 118, 820, 506));
  downloadedSongsBodyView->setObjectName(QStringLiteral("downloadedSongsBodyView"));
  downloadedSongsVC = StoshelListController::initWithCategory(category);
  downloadedSongsVC->setParent(this);
  addChildViewController(downloadedSongsVC);
  View::addSubviewTo(downloadedSongsBodyView, downloadedSongsVC->view());
  View::setFrameOf(downloadedSongsVC->view(), QRectF(0, 0, 820, 624));
  downloadedSongsVC->view()->raise();

  View::addSubviewTo(v, downloadedSongsHeadView);
  // Added after the head, so that it lies on top where the two overlap.
  View::addSubviewTo(v, downloadedSongsBodyView);
}
