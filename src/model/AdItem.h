#pragma once
#include <QString>
#include <QVariant>
#include <memory>

// A banner or launch-advertisement entry.
class AdItem {
 public:
  qint64 adId = 0;     // "aid"
  QString title;       // "title"
  QString target;      // "target"
  QString localImage;  // "localImage": an image of the app's own resources (built-in banners)
  QString imageUrl;    // "image"
  QString objType;     // "objtype": kind of object a tap opens (e.g. "webopen")
  QString objId;       // "objid"
  QString url;         // "url"
  QString params;      // "params"

  // Reads the nine keys of a dictionary (QVariantMap or QJsonObject); a
  // missing or null key, or no dictionary at all, leaves the field absent.
  static std::shared_ptr<AdItem> initAdItemWithDict(const QVariant& dict = QVariant());
  static std::shared_ptr<AdItem> init() { return initAdItemWithDict(); }
};

using AdItemPtr = std::shared_ptr<AdItem>;
