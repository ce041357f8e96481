/*
 * Decides whether the answer to a server method is bound to the family session it was sent under.
 * One table holds the classification; look-ups go through a hash built from it at first use, and
 * the request code asks before each send.
 */
#include "api/ApiMethods.h"

#include <QHash>

// A new method that returns or changes family data must be listed as Account: as Catalogue its
// answer would still be delivered after another family has signed in. The log-in calls are Account
// too, although they may go out with an empty token, because the kind governs the delivery of the
// answer and not the content of the request.
const QList<std::pair<QString, ApiMethods::Kind>>& ApiMethods::all() {
  using K = Kind;
  static const QList<std::pair<QString, Kind>> table{
      // The family's own books; the rankings and the look-up of a book are everybody's.
      {QStringLiteral("book.addBookIntoBookRoom"), K::Account},
      {QStringLiteral("book.delBookFromBookRoom"), K::Account},
      {QStringLiteral("book.getScanBookListByUid"), K::Account},
      {QStringLiteral("book.getBookByIsbn"), K::Catalogue},
      {QStringLiteral("book.getBookRoomsOfScan"), K::Catalogue},
      // Bought stories; the device's activation.
      {QStringLiteral("biz.getOrderedGoodList"), K::Account},
      {QStringLiteral("biz.setUserActivateInfo"), K::Catalogue},
      // Log-in, registration, the member, the child, the phone, the chat, likes.
      {QStringLiteral("qiv.genLoginToken"), K::Account},
      {QStringLiteral("qiv.snsLogin"), K::Account},
      {QStringLiteral("qiv.register"), K::Account},
      {QStringLiteral("qiv.isValidPassport"), K::Account},
      {QStringLiteral("qiv.sendMobileVerifyCode"), K::Account},
      {QStringLiteral("qiv.resetMobile"), K::Account},
      {QStringLiteral("qiv.isBindMobile"), K::Account},
      {QStringLiteral("qiv.getMemberBasicInfo"), K::Account},
      {QStringLiteral("qiv.setNickname"), K::Account},
      {QStringLiteral("qiv.setKidInfo"), K::Account},
      {QStringLiteral("qiv.setDeviceKidInfo"), K::Account},
      {QStringLiteral("qiv.uploadKidAvatar"), K::Account},
      {QStringLiteral("qiv.checkNewCount"), K::Account},
      {QStringLiteral("qiv.getAnnouncementList"), K::Account},
      {QStringLiteral("qiv.guestbook"), K::Account},
      {QStringLiteral("qiv.getGuestbookReplyList"), K::Account},
      {QStringLiteral("qiv.diggObj"), K::Account},
      // The device, documents, the catalogue's extras and the usage log.
      {QStringLiteral("qiv.regDevice"), K::Catalogue},
      {QStringLiteral("qiv.eventLog"), K::Catalogue},
      {QStringLiteral("qiv.getDoc"), K::Catalogue},
      {QStringLiteral("qiv.getAds"), K::Catalogue},
      {QStringLiteral("qiv.getHotKeywords"), K::Catalogue},
      {QStringLiteral("qiv.getObjAttrs"), K::Catalogue},
      // The catalogue.
      {QStringLiteral("wenlo.preload"), K::Catalogue},
      {QStringLiteral("wenlo.getCatList"), K::Catalogue},
      {QStringLiteral("wenlo.getToplist"), K::Catalogue},
      {QStringLiteral("wenlo.getAudioScenes"), K::Catalogue},
      {QStringLiteral("wenlo.getAudioTopics"), K::Catalogue},
      {QStringLiteral("wenlo.getAudioList"), K::Catalogue},
      {QStringLiteral("wenlo.getAudioInfo"), K::Catalogue},
      {QStringLiteral("wenlo.getAudioTextContent"), K::Catalogue},
      {QStringLiteral("wenlo.searchAudio"), K::Catalogue},
  };
  return table;
}

// The name must match exactly, including case. The hash is filled once, and C++ makes that first
// initialisation safe between threads; it is only read afterwards. Should a name be listed twice,
// the later entry wins.
ApiMethods::Kind ApiMethods::kindOf(const QString& method) {
  static const QHash<QString, Kind> kinds = [] {
    QHash<QString, Kind> h;
    for (const auto& [name, kind] : all()) h.insert(name, kind);
    return h;
  }();
  // The cautious default: the answer to an unlisted or empty name is dropped after a change of
  // family rather than shown to the wrong one.
  return kinds.value(method, Kind::Account);
}
