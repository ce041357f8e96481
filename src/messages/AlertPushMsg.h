#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

class AlertView;

// The presenter of one push message: a server message of the preload answer
// (source 0), first shown as an alert with "关闭" and "打开" ("确定" only for
// a text), or a system push (source 1) that acts at once. Its action opens an
// activity page or a category's story list on the store front's stack, a page
// in the small in-app browser, an address in the desktop's browser, the store
// page of an app, plays a story or shows a story's detail popup.
class AlertPushMsg : public QObject {
  Q_OBJECT
 public:
  enum class Kind { WebView, AtvWebView, WebOpen, ReadMsg, PlaySong, CatList, Songinfo, AppStore };

  static AlertPushMsg* initWithWebView(int pushTypes, const QString& msg, const QString& url, const QString& title);
  static AlertPushMsg* initWithAtvWebView(int pushTypes, const QString& msg, const QString& url, const QString& title);
  static AlertPushMsg* initWithWebOpen(int pushTypes, const QString& msg, const QString& url, const QString& title);
  static AlertPushMsg* initWithReadMsg(int pushTypes, const QString& msg, const QString& title);
  static AlertPushMsg* initWithPlaySong(int pushTypes, const QString& msg, const QString& objid, const QString& title);
  static AlertPushMsg* initWithCatList(int pushTypes, const QString& msg, const QString& objid, const QString& title);
  static AlertPushMsg* initWithSonginfo(int pushTypes, const QString& msg, const QString& objid, const QString& title);
  static AlertPushMsg* initWithAppStore(int pushTypes, const QString& msg, const QString& objid, const QString& url,
                                        const QString& title);

  // The alerts: "打开" runs the kind's action.
  void alertWebView() { showAlert(); }
  void alertAtvWebView() { showAlert(); }
  void alertWebOpen() { showAlert(); }
  void alertPlaySong() { showAlert(); }
  void alertCatList() { showAlert(); }
  void alertSonginfo() { showAlert(); }
  void alertAppStore() { showAlert(); }
  void alertReadMsg() { showAlert(); }

  // The actions (each records the event "open" first).
  void webAtvViewMode();
  void webViewMode();
  void webOpenMode();
  void playSongMode();
  void catListMode();
  void appStoreMode();
  void songinfoMode();
  // The kind's action.
  void runAction();

  // One usage event: "self_pushmsg" for a server message, "apple_pushmsg" for a system push.
  void recordPushEvent(const QString& label);
  // The leading decimal digits of an id as a number (0 without any).
  static qint64 integerOf(const QString& objid);

  Kind kind;
  int pushTypes = 0;
  QString msg;
  QString url;
  QString objid;
  QString title;
  QPointer<AlertView> alert;
  bool opened = false;

  // The presenters made so far in this run that still live, oldest first (tests, debug tool).
  static QList<AlertPushMsg*> presenters();
  static void clearPresenters();

 private:
  AlertPushMsg(Kind kind, int pushTypes, const QString& msg, const QString& url, const QString& objid,
               const QString& title);
  void showAlert();
  void finished();
};
