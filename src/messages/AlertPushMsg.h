#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

class AlertView;

// NOT_BUILT_YET: the presenter of one push message (a server message, source
// 0, or a system push, source 1). It shows the message as an alert with the
// buttons "关闭" and "打开"; what "打开" opens (the in-app browser, an
// activity pane, a story, a category, the detail popup, the store page) is
// not built yet and only recorded.
class AlertPushMsg : public QObject {
  Q_OBJECT
 public:
  enum class Kind { WebView, AtvWebView, WebOpen, ReadMsg, PlaySong, CatList, Songinfo, AppStore };

  static AlertPushMsg* initWithWebView(int source, const QString& msg, const QString& url, const QString& title);
  static AlertPushMsg* initWithAtvWebView(int source, const QString& msg, const QString& url, const QString& title);
  static AlertPushMsg* initWithWebOpen(int source, const QString& msg, const QString& url, const QString& title);
  static AlertPushMsg* initWithReadMsg(int source, const QString& msg, const QString& title);
  static AlertPushMsg* initWithPlaySong(int source, const QString& msg, const QString& objid, const QString& title);
  static AlertPushMsg* initWithCatList(int source, const QString& msg, const QString& objid, const QString& title);
  static AlertPushMsg* initWithSonginfo(int source, const QString& msg, const QString& objid, const QString& title);
  static AlertPushMsg* initWithAppStore(int source, const QString& msg, const QString& objid, const QString& url,
                                        const QString& title);

  // Shows the alert of the message.
  void alertWebView() { showAlert(); }
  void alertAtvWebView() { showAlert(); }
  void alertWebOpen() { showAlert(); }
  void alertPlaySong() { showAlert(); }
  void alertCatList() { showAlert(); }
  void alertSonginfo() { showAlert(); }
  void alertAppStore() { showAlert(); }
  void alertReadMsg() { showAlert(); }
  // Acts on the message at once (a system push that launched the app).
  void webViewMode() { open(); }
  void playSongMode() { open(); }
  void appStoreMode() { open(); }

  Kind kind;
  int source = 0;
  QString msg;
  QString url;
  QString objid;
  QString title;
  QPointer<AlertView> alert;
  bool opened = false;

  // The presenters made so far in this run, oldest first (tests, debug tool).
  static QList<AlertPushMsg*> presenters();
  static void clearPresenters();

 private:
  AlertPushMsg(Kind kind, int source, const QString& msg, const QString& url, const QString& objid,
               const QString& title);
  void showAlert();
  void open();
};
