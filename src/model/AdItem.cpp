/*
 * Builds an ad entry by passing each dictionary value through ServerValue, which turns numbers
 * into decimal text and leaves values it cannot read as null strings.
 */
#include "model/AdItem.h"

#include "model/ServerValue.h"

std::shared_ptr<AdItem> AdItem::initAdItemWithDict(const QVariant& dict) {
  auto a = std::make_shared<AdItem>();
  const QVariantMap d = ServerValue::map(dict);
  auto text = [&d](const char* key) { return ServerValue::text(d.value(QLatin1String(key))); };
  // A text id such as "12abc" gives 12, and no id gives 0.
  a->adId = ServerValue::integerValue(d.value(QStringLiteral("aid")));
  a->title = text("title");
  a->target = text("target");
  a->localImage = text("localImage");
  a->imageUrl = text("image");
  a->objType = text("objtype");
  a->objId = text("objid");
  a->url = text("url");
  a->params = text("params");
  return a;
}
