#pragma once
#include <QPointer>
#include <QVariantMap>

#include "platform/ui/ViewController.h"

class ImageView;
class Label;
class StoshelListController;
class View;

// The downloaded stories of one local category: a head titled "%@(本地)"
// over the personal list filtered by the category. The categories grid
// pushes one on the mine stack for every tap on a category.
class DownloadedSongsViewController : public ViewController {
  Q_OBJECT
 public:
  // initWithCategory: "cat_name", "cat_icon_url", "cat_count".
  explicit DownloadedSongsViewController(const QVariantMap& category, QObject* parent = nullptr);

  QVariantMap category;
  QPointer<Label> cateLabel;
  QPointer<ImageView> downloadedSongsHeadView;
  QPointer<View> downloadedSongsBodyView;
  QPointer<StoshelListController> downloadedSongsVC;

  void reloadDownloadedSongsView();

 protected:
  void loadView() override;
};
