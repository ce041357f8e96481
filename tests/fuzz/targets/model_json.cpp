// The records built from the server's JSON (stories with their chapters,
// goods, scenes, advertisements, books, feedback messages), then archived
// and read back as the saved queues do. The input is the JSON text; an
// object or each entry of a list is read as every kind of record.
#include "FuzzSupport.h"
#include "api/ApiBaseHelper.h"
#include "model/AdItem.h"
#include "model/Book.h"
#include "model/FeedbackMessage.h"
#include "model/PurchaseGoods.h"
#include "model/Scene.h"
#include "model/Song.h"

namespace {
void readAsRecords(const QVariant& v) {
  const SongPtr song = Song::buildSongObjectForDict(v, QStringLiteral("http://files.example/"));
  song->updateSongWithDictionary(v);
  Audio::decodeList(Audio::encodeList({song}));
  const auto goods = PurchaseGoods::buildPurchaseGoodsObjectForDict(v);
  if (goods) Audio::initWithCoder(goods->encodeWithCoder());
  PurchaseGoods::songWithDictionary(v);
  Scene::initWithDictionary(v);
  AdItem::initAdItemWithDict(v);
  Book::initWithDict(v);
  FeedbackMessage::initWithDictionary(v);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::start();
  const QVariant root = ApiBaseHelper::parseJsonText(QString::fromUtf8(FuzzSupport::bytes(data, size)));
  if (root.typeId() == QMetaType::QVariantList) {
    for (const QVariant& entry : root.toList()) readAsRecords(entry);
  } else {
    readAsRecords(root);
  }
  return 0;
}
