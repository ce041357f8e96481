// The server's answers as the screens that asked read them, each pane built
// and shown the way the app reaches it: the launch calls of the hub (preload
// with its push messages, hot keywords, categories, the status poll, the
// member record), the launch advertisement (stored, then read at the next
// start), announcements, guestbook replies, the family's study rooms and
// books, the book looked up and added by the scanner, and the hot keywords of
// the scene search. The first byte picks the receiver; the rest is the answer
// body (an XML-RPC document or the plain or enciphered JSON the server sends).
#include <QHash>
#include <QPointer>

#include "FuzzApp.h"
#include "FuzzSupport.h"
#include "api/ApiQivGeneralHelper.h"
#include "app/AppDelegate.h"
#include "app/NewFeatureViewController.h"
#include "catalog/StoreController.h"
#include "messages/FeedbackController.h"
#include "messages/PublicMessageViewController.h"
#include "messages/UserMessageViewController.h"
#include "model/Book.h"
#include "platform/UserDefaults.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/net/XmlRpcRequest.h"
#include "platform/net/XmlRpcResponse.h"
#include "store/QivConfigUtil.h"
#include "store/WLDBManager.h"
#include "study/BarCodeViewController.h"
#include "study/BookDetailViewController.h"
#include "study/ChildrenBookViewController.h"
#include "study/MoreStudyViewController.h"
#include "study/MyStudyViewController.h"
#include "lists/SceneSongsSearchViewController.h"

namespace {
// A sent call of that method with the parameters the screens read back. The
// same for every input: made once a method (signing it is no part of an
// answer).
XmlRpcRequest sent(const QString& method) {
  static QHash<QString, XmlRpcRequest> made;
  auto it = made.constFind(method);
  if (it != made.cend()) return *it;
  ApiQivGeneralHelper call(ApiBaseHelper::kRequestType, method);
  call.addParam(QStringLiteral("9787535353522"), QStringLiteral("isbn"));
  call.addParam(QStringLiteral("3001"), QStringLiteral("book_id"));
  call.addParam(QStringLiteral("0"), QStringLiteral("last_id"));
  XmlRpcRequest request(QUrl(QStringLiteral("http://127.0.0.1:9/api.php")));
  request.setMethod(method, call.buildParams());
  return made.insert(method, request).value();
}

template <typename Pane>
void answerPane(Pane* pane, const QString& method, const XmlRpcResponse& response) {
  QPointer<Pane> guard(pane);
  pane->view();
  // The screens answer as delegates of their calls.
  static_cast<XmlRpcConnectionDelegate*>(pane)->requestDidReceiveResponse(sent(method), response);
  FuzzSupport::settle();
  delete guard.data();
}

void toHub(const QString& method, const XmlRpcResponse& response) {
  FuzzApp::hub()->requestDidReceiveResponse(sent(method), response);
}

void launchAdvertisement(const XmlRpcResponse& response) {
  {
    NewFeatureViewController pane;
    static_cast<XmlRpcConnectionDelegate&>(pane).requestDidReceiveResponse(sent(QStringLiteral("qiv.getAds")), response);
    // What the screen stores as it goes (its picture is fetched apart).
    if (pane.saveAdDictionary)
      UserDefaults::standard().setObject(*pane.saveAdDictionary, QString::fromLatin1(QivConfigUtil::kLaunchAdDictionary));
  }
  // The next start shows it, and a tap opens it.
  NewFeatureViewController next;
  next.showAD();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::start();
  if (size < 1) return 0;
  FuzzApp::hub();
  FuzzSupport::freshHome();
  WLDBManager::resetShareInstance();
  // A new home: not a first start (the preload's push messages are shown),
  // no push message seen yet.
  const XmlRpcResponse response(FuzzSupport::bytes(data + 1, size - 1));
  switch (data[0] % 16) {
    case 0:
      // The preload is answered once a start, and its banners are added to
      // the list the start began with: the hub lives on from input to input,
      // so each input starts from an empty list (else the store front's
      // carousel held the banners of every input before it).
      FuzzApp::hub()->adArray.clear();
      toHub(QStringLiteral("wenlo.preload"), response);
      break;
    case 1:
      toHub(QStringLiteral("qiv.getHotKeywords"), response);
      StoreController::hotKeywordsForChild();
      AppDelegate::isUpdatehotkeywords();
      break;
    case 2: toHub(QStringLiteral("wenlo.getCatList"), response); break;
    case 3: toHub(QStringLiteral("qiv.checkNewCount"), response); break;
    case 4: toHub(QStringLiteral("qiv.getMemberBasicInfo"), response); break;
    case 5: launchAdvertisement(response); break;
    case 6: answerPane(new PublicMessageViewController(), QStringLiteral("qiv.getAnnouncementList"), response); break;
    case 7: answerPane(new UserMessageViewController(), QStringLiteral("qiv.getAnnouncementList"), response); break;
    case 8:
      answerPane(new FeedbackController(QRect(0, 0, 820, 624)), QStringLiteral("qiv.getGuestbookReplyList"), response);
      // The replies kept in the store, shown again when the chat opens next.
      answerPane(new FeedbackController(QRect(0, 0, 820, 624)), QStringLiteral("qiv.guestbook"), response);
      break;
    case 9: answerPane(new MoreStudyViewController(), QStringLiteral("book.getBookRoomsOfScan"), response); break;
    case 10: {
      const QVariantMap room{{QStringLiteral("uid"), QStringLiteral("10001")},
                             {QStringLiteral("nickname"), QStringLiteral("小明")}};
      answerPane(new MyStudyViewController(1, room), QStringLiteral("book.getScanBookListByUid"), response);
      break;
    }
    case 11: answerPane(new ChildrenBookViewController(), QStringLiteral("book.getBookRoomsOfScan"), response); break;
    case 12: {
      auto book = std::make_shared<Book>();
      book->bookID = QStringLiteral("3001");
      answerPane(new BookDetailViewController(book, 1), QStringLiteral("book.delBookFromBookRoom"), response);
      break;
    }
    case 13: answerPane(new BarCodeViewController(), QStringLiteral("book.getBookByIsbn"), response); break;
    case 14: answerPane(new BarCodeViewController(), QStringLiteral("book.addBookIntoBookRoom"), response); break;
    case 15:
      answerPane(new SceneSongsSearchViewController(QRectF(0, 0, 820, 624), QStringLiteral("s1")),
                 QStringLiteral("qiv.getHotKeywords"), response);
      break;
  }
  FuzzApp::tidy();
  WLDBManager::resetShareInstance();
  return 0;
}
