/*
 * Checks the builders of the smaller records: orders, scenes, ads, books and feedback messages.
 * Entries from recorded JSON answers are passed to a builder as QVariant, and the resulting fields
 * are compared. Besides a full entry, most of these tests pass one with odd or absent values,
 * since the builders are expected to return an object with defaults and not a null pointer.
 */
#include <gtest/gtest.h>

#include "RecordFixtures.h"
#include "model/AdItem.h"
#include "model/Book.h"
#include "model/FeedbackMessage.h"
#include "model/PurchaseGoods.h"
#include "model/Scene.h"
#include "model/Song.h"

namespace {
// A key that is not in the file gives an empty list. The tests then index it with at(), so they
// depend on the fixture having enough entries.
QVariantList section(const char* key) { return recordFixture("small_records.json").toMap().value(key).toList(); }
}  // namespace

TEST(PurchaseGoods, BuildsOrderAndStoryFromOneEntry) {
  const QVariantList orders = listOf("order_list.json", "order_list");
  const auto g = PurchaseGoods::buildPurchaseGoodsObjectForDict(orders.at(0));
  // One entry yields two records: the order itself and the story it is for, held in song. Story
  // fields are therefore read through song, not from the order.
  ASSERT_TRUE(g->song);
  EXPECT_EQ(g->song->sid, 501);
  EXPECT_EQ(g->song->name, QString::fromUtf8("三只小猪"));
  // No audio domain: chapter addresses stay as the server gives them.
  ASSERT_EQ(g->song->chapterSongs.size(), 1);
  EXPECT_EQ(g->song->chapterSongs.at(0)->url, "play/501_1.mp3");
  EXPECT_EQ(g->orderId, "O20160630001");
  EXPECT_EQ(g->goodType, "audio");
  EXPECT_FLOAT_EQ(g->goodPrice, 12.5f);   // text 12.5
  EXPECT_FLOAT_EQ(g->orderPrice, 12.5f);  // number 12.5
  EXPECT_EQ(g->orderFee, 0.f);            // null leaves it
  EXPECT_EQ(g->lastPayTime, "2016-06-30 10:00:00");
  EXPECT_EQ(g->extInt1, 7);
  EXPECT_EQ(g->buyerId, "9001");
  EXPECT_EQ(g->buyerName, QString::fromUtf8("小明妈妈"));
  EXPECT_FLOAT_EQ(g->subaccount1, 1.5f);  // "1.5元" read from its start
  EXPECT_EQ(g->lastPayWayLabel, QString::fromUtf8("支付宝"));
  // The order record's own item fields stay empty: it equals no record.
  EXPECT_TRUE(g->songId.isNull());
  EXPECT_FALSE(g->isEqual(*g->song));

  const auto dropped = PurchaseGoods::initWithDictionary(orders.at(1));
  // In this case the story exists but has the id -1, and the order's fields keep their defaults.
  // Code that reads an order has to look at song->sid before it relies on them.
  ASSERT_TRUE(dropped->song);
  EXPECT_EQ(dropped->song->sid, -1);
  EXPECT_TRUE(dropped->orderId.isNull());  // nothing else is read
  EXPECT_EQ(dropped->goodPrice, 0.f);

  // The third builder name takes the same kind of entry. Text that is no number, such as "abc",
  // gives a price of 0, unlike "1.5元" above, which starts with one.
  const auto odd = PurchaseGoods::songWithDictionary(orders.at(2));
  EXPECT_EQ(odd->song->sid, 502);
  EXPECT_EQ(odd->goodPrice, 0.f);
  EXPECT_EQ(odd->orderPrice, 0.f);  // "abc"

  const auto none = PurchaseGoods::buildPurchaseGoodsObjectForDict(QVariant("not an order"));
  // Even for a value that is no order the story is not null. Its id is 0 here, which tells this
  // case from the -1 above.
  ASSERT_TRUE(none->song);
  EXPECT_EQ(none->song->sid, 0);
}

TEST(PurchaseGoods, CopyCarriesTheItemFieldsOnly) {
  // Built from a full entry, so the order has a story and an order id. Their absence in the copy
  // shows that they are dropped, not that they were empty to begin with.
  auto g = PurchaseGoods::buildPurchaseGoodsObjectForDict(listOf("order_list.json", "order_list").at(0));
  g->songId = "o1";
  g->sid = 4;
  g->name = "n";
  g->md5hash = "m";
  g->downUrl = "d";
  g->writer = "w";
  const auto c = std::dynamic_pointer_cast<PurchaseGoods>(g->copy());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->songId, "o1");
  EXPECT_EQ(c->sid, 4);
  EXPECT_EQ(c->name, "n");
  EXPECT_EQ(c->md5hash, "m");
  EXPECT_TRUE(c->downUrl.isNull());
  EXPECT_TRUE(c->writer.isNull());
  // Code that works on a copy cannot reach the story through it and must keep the original for
  // that.
  EXPECT_EQ(c->song, nullptr);
  EXPECT_TRUE(c->orderId.isNull());
}

TEST(Scene, BuildsFromSceneList) {
  const QVariantList scenes = section("scene_list");
  const auto s = Scene::initWithDictionary(scenes.at(0));
  EXPECT_EQ(s->sceneId, "s1");
  EXPECT_EQ(s->sceneName, QString::fromUtf8("睡前"));
  EXPECT_EQ(s->sceneIcon, "http://img.wenlo.example/s1.png");
  EXPECT_EQ(s->headImageUrl, "http://img.wenlo.example/s1bg.png");
  EXPECT_EQ(s->ageFrom, "3");
  EXPECT_EQ(s->ageTo, "6");
  EXPECT_FALSE(s->isCustomScene);
  EXPECT_FALSE(s->isLocal);

  const auto t = Scene::buildSceneObjectForDict(scenes.at(1));
  EXPECT_EQ(t->sceneId, "2");
  // Absent values stay null strings. isNull() is stricter than isEmpty(): an empty text would fail
  // here.
  EXPECT_TRUE(t->sceneIcon.isNull());
  EXPECT_TRUE(t->headImageUrl.isNull());
  EXPECT_TRUE(t->ageFrom.isNull());
  EXPECT_FALSE(t->isCustomScene);
  EXPECT_FALSE(t->isLocal);

  // A number in place of a map still gives a scene, with a null id.
  EXPECT_TRUE(Scene::initWithDictionary(QVariant(3))->sceneId.isNull());
}

TEST(AdItem, ReadsTheNineKeys) {
  const QVariantList ads = section("ads");
  const auto a = AdItem::initAdItemWithDict(ads.at(0));
  EXPECT_EQ(a->adId, 15);
  EXPECT_EQ(a->title, QString::fromUtf8("暑期活动"));
  EXPECT_EQ(a->target, "_blank");
  EXPECT_EQ(a->imageUrl, "http://img.wenlo.example/ad15.png");
  EXPECT_EQ(a->objType, "webopen");
  EXPECT_EQ(a->objId, "88");
  EXPECT_EQ(a->url, "http://m.wenlo.example/act/15.html");
  EXPECT_EQ(a->params, "a=1");
  // The local image is not filled from this entry, though the web address of the image is.
  EXPECT_TRUE(a->localImage.isNull());

  const auto b = AdItem::initAdItemWithDict(ads.at(1));
  // An ad without a usable id gets 0, and its title is still read.
  EXPECT_EQ(b->adId, 0);
  EXPECT_EQ(b->title, QString::fromUtf8("无编号"));

  const auto empty = AdItem::init();
  EXPECT_EQ(empty->adId, 0);
  // Pointers to the fields let one loop check the eight texts. A new text field has to be added to
  // this list by hand.
  for (const QString* f : {&empty->title, &empty->target, &empty->localImage, &empty->imageUrl, &empty->objType,
                           &empty->objId, &empty->url, &empty->params})
    EXPECT_TRUE(f->isNull());
}

TEST(Book, ReadsEntryAndShowsTheHiddenPage) {
  const QVariantList books = section("books");
  const auto b = Book::initWithDict(books.at(0));
  EXPECT_EQ(b->bookID, "1001");
  EXPECT_EQ(b->bookName, QString::fromUtf8("猜猜我有多爱你"));
  EXPECT_EQ(b->bookRate, "9.5");
  EXPECT_EQ(b->bookRateTimes, "1200");
  EXPECT_EQ(b->bookAge, QString::fromUtf8("2-5岁"));
  EXPECT_EQ(b->bookIsbn, "9787533256425");
  EXPECT_EQ(b->storedBookLink(), "http://m.wenlo.example/book/1001.html");
  // The link shown differs from the stored one: "-hidden" goes in before ".html", so 1001.html
  // becomes 1001-hidden.html. The stored value stays unchanged.
  EXPECT_EQ(b->bookLink(), "http://m.wenlo.example/book/1001-hidden.html");

  const auto plain = Book::initWithDict(books.at(1));
  // An address that does not end in ".html" gets no suffix, and a book without a link gives a null
  // text, not a lone "-hidden".
  EXPECT_EQ(plain->bookLink(), "http://m.wenlo.example/book?id=1002");
  EXPECT_TRUE(Book::initWithDict(QVariant())->bookLink().isNull());
}

TEST(FeedbackMessage, RepliesAndOwnMessages) {
  const QVariantList replys = section("replys");
  const auto r = FeedbackMessage::initWithDictionary(replys.at(0));
  // Messages built from a server reply have direction 0, and the user's own message below is
  // created with 1.
  EXPECT_EQ(r->inOrOut, 0);
  EXPECT_EQ(r->guestBookId, "g7");
  EXPECT_EQ(r->context, QString::fromUtf8("您好，已经修复"));
  EXPECT_EQ(r->userId, "42");
  EXPECT_EQ(r->replyid, "r9");
  EXPECT_EQ(r->createTime, "2016-07-01 09:30:00");

  const auto odd = FeedbackMessage::initWithDictionary(replys.at(1));
  EXPECT_EQ(odd->inOrOut, 0);
  EXPECT_TRUE(odd->guestBookId.isNull());
  EXPECT_EQ(odd->context, "5");

  const auto mine = FeedbackMessage::initWithGuestBookId("g7", 1, "42", "", "我的问题", "2016-07-01 09:00:00");
  EXPECT_EQ(mine->inOrOut, 1);
  EXPECT_EQ(mine->context, QString::fromUtf8("我的问题"));
  EXPECT_EQ(mine->createTime, "2016-07-01 09:00:00");
  // A reply carried over from the older feedback store keeps its direction.
  EXPECT_EQ(FeedbackMessage::initWithGuestBookId("g", 0, "u", "r", "c", "t")->inOrOut, 0);
  // The direction is not stored as given: 7 becomes 1, while 0 stays 0.
  EXPECT_EQ(FeedbackMessage::initWithGuestBookId("g", 7, "u", "r", "c", "t")->inOrOut, 1);
}
