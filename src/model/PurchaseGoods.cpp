/*
 * Turns one order entry into an order record with its story inside. The same flat dictionary feeds
 * both parts: Song builds the story from it, then the order keys are read here. The other two
 * dictionary constructors lead to this one builder. Copies and archives go through the shared item
 * fields of Audio and carry neither the story nor the order fields.
 */
#include "model/PurchaseGoods.h"

#include "model/ServerValue.h"
#include "model/Song.h"

std::shared_ptr<PurchaseGoods> PurchaseGoods::buildPurchaseGoodsObjectForDict(const QVariant& dict) {
  auto g = std::make_shared<PurchaseGoods>();
  const QVariantMap d = ServerValue::map(dict);
  // Only an explicit null takes this path; a missing id counts as not null and goes on to the Song
  // builder. The early return leaves the order fields at their defaults, but song is set.
  if (ServerValue::isNull(d.value(QStringLiteral("id")))) {
    g->song = std::make_shared<Song>();
    g->song->sid = -1;
    return g;
  }
  g->song = Song::buildSongObjectForDict(d);
  auto text = [&d](const char* key) { return ServerValue::text(d.value(QLatin1String(key))); };
  auto guardedFloat = [&d](const char* key, float& field) {
    // A null price leaves the field at its initial 0, and a price sent as the text "9.5" is read
    // as 9.5.
    ServerValue::readGuardedFloat(d, QLatin1String(key), field);
  };
  g->orderId = text("order_id");
  g->goodType = text("good_type");
  g->goodName = text("good_name");
  guardedFloat("good_price", g->goodPrice);
  g->ownerId = text("owner_id");
  g->objId = text("obj_id");
  guardedFloat("order_price", g->orderPrice);
  guardedFloat("order_fee", g->orderFee);
  g->lastPayTime = text("last_pay_time");
  g->lastPayWay = text("last_pay_way");
  guardedFloat("last_pay_fee", g->lastPayFee);
  guardedFloat("last_pay_money", g->lastPayMoney);
  g->payVerified = text("pay_verified");
  g->payVerifiedTime = text("pay_verified_time");
  g->payTransid = text("pay_transid");
  g->synced = text("synced");
  ServerValue::readGuardedInteger(d, QStringLiteral("ext_int1"), g->extInt1);
  g->extStr1 = text("ext_str1");
  g->spId = text("sp_id");
  guardedFloat("sp_fee", g->spFee);
  g->buyerId = text("buyer_id");
  g->buyerName = text("buyer_name");
  g->deviceId = text("device_id");
  g->createTs = text("create_ts");
  g->note = text("note");
  guardedFloat("subaccount1", g->subaccount1);
  guardedFloat("subaccount2", g->subaccount2);
  guardedFloat("subaccount3", g->subaccount3);
  g->q = text("q");
  g->orderPriceLabel = text("order_price_label");
  g->goodPriceLabel = text("good_price_label");
  g->lastPayWayLabel = text("last_pay_way_label");
  return g;
}

std::shared_ptr<PurchaseGoods> PurchaseGoods::initWithDictionary(const QVariant& dict) {
  return buildPurchaseGoodsObjectForDict(dict);
}

std::shared_ptr<PurchaseGoods> PurchaseGoods::songWithDictionary(const QVariant& dict) {
  return buildPurchaseGoodsObjectForDict(dict);
}

std::shared_ptr<Audio> PurchaseGoods::copy() const {
  // song stays a null pointer in the copy, as it does after initWithCoder, so test it before use.
  auto c = std::make_shared<PurchaseGoods>();
  copyItemFieldsTo(*c);
  return c;
}

std::shared_ptr<PurchaseGoods> PurchaseGoods::initWithCoder(const QVariantMap& archive) {
  auto g = std::make_shared<PurchaseGoods>();
  g->decodeItemFields(archive);
  return g;
}
