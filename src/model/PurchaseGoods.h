#pragma once
#include <QString>
#include <QVariant>
#include <memory>

#include "model/Audio.h"

class Song;

// One bought story: the order as the server keeps it, with the story itself
// in `song`. Its own item fields stay empty, so it equals no other record.
class PurchaseGoods : public Audio {
 public:
  PurchaseGoods() = default;
  QString kind() const override { return QStringLiteral("PurchaseGoods"); }

  std::shared_ptr<Song> song;
  QString orderId;
  QString goodType;
  QString goodName;
  float goodPrice = 0;
  QString ownerId;
  QString objId;
  float orderPrice = 0;
  float orderFee = 0;
  QString lastPayTime;
  QString lastPayWay;
  float lastPayFee = 0;
  float lastPayMoney = 0;
  QString payVerified;
  QString payVerifiedTime;
  QString payTransid;
  QString synced;
  qint64 extInt1 = 0;
  QString extStr1;
  QString spId;
  float spFee = 0;
  QString buyerId;
  QString buyerName;
  QString deviceId;
  QString createTs;
  QString note;
  float subaccount1 = 0;
  float subaccount2 = 0;
  float subaccount3 = 0;
  QString q;
  QString orderPriceLabel;
  QString goodPriceLabel;
  QString lastPayWayLabel;

  // Builds a record from one "order_list" entry (QVariantMap or QJsonObject).
  // An entry whose "id" is null gives a record whose story has sid -1.
  static std::shared_ptr<PurchaseGoods> buildPurchaseGoodsObjectForDict(const QVariant& dict);
  static std::shared_ptr<PurchaseGoods> initWithDictionary(const QVariant& dict);
  static std::shared_ptr<PurchaseGoods> songWithDictionary(const QVariant& dict);

  // Copies carry the shared item fields only.
  std::shared_ptr<Audio> copy() const override;
  static std::shared_ptr<PurchaseGoods> initWithCoder(const QVariantMap& archive);
};

using PurchaseGoodsPtr = std::shared_ptr<PurchaseGoods>;
