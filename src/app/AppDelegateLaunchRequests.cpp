// The calls the hub sends at launch (and the status call of the poll) and
// their one answer and failure handler; the upgrade offer and hot keywords.
#include "app/AppDelegate.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QScreen>
#include <QSysInfo>
#include <algorithm>
#include <cmath>

#include "Utils/UIDeviceIdentifierAddition.h"
#include "api/ApiBaseHelper.h"
#include "api/ApiQivGeneralHelper.h"
#include "api/ApiQivGetHotKeywordsHelper.h"
#include "api/ApiQivGetMemberBasicInfoHelper.h"
#include "api/ApiQivRegDeviceHelper.h"
#include "api/ApiQivUploadActiveDeviceInfoHelper.h"
#include "api/ApiWenloGetCatListHelper.h"
#include "api/ApiWenloPreloadHelper.h"
#include "app/AppDelegateInternal.h"
#include "app/AppServiceKeys.h"
#include "model/ServerValue.h"
#include "platform/AppLifecycle.h"
#include "platform/Clock.h"
#include "platform/DeviceInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/ui/AlertView.h"
#include "store/QivConfigUtil.h"
#include "store/QivFileUtil.h"

using namespace AppDelegateInternal;

namespace {
// The server may shorten the status poll, but not below ten seconds.
constexpr double kShortestPollIntervalMs = 10000.0;
// "(null)" for an absent device text, as the ping and the device report send it.
QString orNullText(const QString& s) { return s.isEmpty() ? QStringLiteral("(null)") : s; }
}  // namespace

// --- launch requests: what needs no server ---------------------------------------------------

QString AppDelegate::activityAddress(const QString& url) {
  // The result is ready for "key=value" to be appended: "page" becomes "page?", "page?a=1" becomes
  // "page?a=1&", and "page?" stays as it is. An empty address stays empty, so callers can still
  // tell that there is none.
  if (url.isEmpty() || url.endsWith(QLatin1Char('?')) || url.endsWith(QLatin1Char('&'))) return url;
  return url + (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?'));
}

// Blanks around either text are cut off before comparing. Equal versions give false, so an offer
// of the version already running is not shown.
bool AppDelegate::isNewerVersion(const QString& offered, const QString& current) {
  return QivFileUtil::compareVersions(offered.trimmed(), current.trimmed()) > 0;
}

// The archive is written anew from each answer, also when no age was usable; then an empty map is
// stored.
void AppDelegate::saveHotKeywordsFrom(const QVariantMap& keywordsAge) {
  // As many words of each age as the pages show, each as long as a word, for
  // a few ages: what an answer holds beyond that is not kept.
  constexpr qsizetype kMaxAges = 20;
  QVariantMap byAge;
  // The map is walked in key order, so with more than 20 ages the ones sorted last are left out.
  // The limit counts stored ages, not entries read: an overlong key takes up no place.
  for (auto it = keywordsAge.cbegin(); it != keywordsAge.cend() && byAge.size() < kMaxAges; ++it) {
    if (it.key().size() > ServerValue::kMaxKeywordLength) continue;
    // "3-4岁" style keys end with three characters the app does not keep;
    // a shorter key becomes the empty key.
    const QString shortKey = it.key().left(qMax<qsizetype>(0, it.key().size() - 3));
    QStringList words;
    for (const QVariant& entry : it.value().toList()) {
      const QVariant word = ServerValue::keepable(ServerValue::map(entry).value(QStringLiteral("qiv_keyword")),
                                                  ServerValue::kMaxKeywordLength);
      if (!word.isValid()) continue;
      words.append(word.toString());
      // Counted after appending, so entries without a usable word do not use up the limit.
      if (words.size() == ServerValue::kMaxKeywords) break;
    }
    // "3-4岁" has four characters and is stored under "3". Keys that shorten to the same text share
    // one entry, and the later one in key order replaces the earlier.
    byAge.insert(shortKey, words);
  }
  QivFileUtil::archiveTempObject(byAge, QStringLiteral("hotKeywords"));
}

void AppDelegate::saveHotKeywordsArrayFrom(const QVariantList& keywords) {
  // Only the words are kept, as many as a few pages show and each as long as
  // a word: the list lives in the settings, which are read whole at each start.
  QVariantList list;
  for (const QVariant& entry : keywords) {
    const QVariant word = ServerValue::keepable(ServerValue::map(entry).value(QStringLiteral("qiv_keyword")),
                                                ServerValue::kMaxKeywordLength);
    if (word.isValid()) list << QVariantMap{{QStringLiteral("qiv_keyword"), word}};
    if (list.size() == ServerValue::kMaxKeywords) break;
  }
  // Returning before the write keeps the old expiry along with the old words, so
  // isUpdatehotkeywords() goes on judging by the earlier answer.
  if (list.isEmpty()) return;
  const QByteArray json = QJsonDocument(QJsonArray::fromVariantList(list)).toJson(QJsonDocument::Compact);
  // The setting is a list of two: the JSON text first, then the moment it goes stale, 86400
  // seconds or one day from now. hotKeywordsArrayWords() and isUpdatehotkeywords() read it by
  // these positions, so the three have to change together.
  defaults().setObject(QVariantList{QString::fromUtf8(json), Clock::now().addSecs(86400)},
                       key(QivConfigUtil::kHotKeywordsArray));
  defaults().synchronize();
}

QStringList AppDelegate::hotKeywordsArrayWords() {
  const QVariantList stored = defaults().arrayForKey(key(QivConfigUtil::kHotKeywordsArray));
  if (stored.isEmpty()) return {};
  // Damaged text needs no check of its own here: it parses to a null document, whose array is
  // empty, and the result is an empty list.
  const QJsonDocument doc = QJsonDocument::fromJson(stored.at(0).toString().toUtf8());
  QStringList words;
  for (const QJsonValue& v : doc.array()) {
    // Entries as the server gives them, or bare words.
    const QString word = v.isString() ? v.toString() : v.toObject().value(QStringLiteral("qiv_keyword")).toString();
    // An entry that is neither a text nor an object with the keyword gives an empty word and is
    // dropped here.
    if (!word.isEmpty()) words << word;
  }
  return words;
}

// True means that the words should be fetched again. That holds for a setting that is missing or
// incomplete, past its time, or unreadable.
bool AppDelegate::isUpdatehotkeywords() {
  const QVariantList stored = defaults().arrayForKey(key(QivConfigUtil::kHotKeywordsArray));
  if (stored.size() < 2) return true;
  const QDateTime expiry = stored.at(1).toDateTime();
  // The exact moment of expiry already counts as stale.
  if (!expiry.isValid() || expiry <= Clock::now()) return true;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(stored.at(0).toString().toUtf8(), &error);
  // The content is tested even while the time is still running, because a fresh date says nothing
  // about whether the text can be used.
  return error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().isEmpty();
}

void AppDelegate::upgradeAlertClicked(int tag, int buttonIndex) {
  // Button numbers depend on the kind of offer. Tag 218 has "later" as 0 and "download" as 1; tag
  // 219 has "download" alone, as 0. The same index 0 therefore declines one offer and accepts the
  // other.
  const bool open = (tag == 218 && buttonIndex == 1) || (tag == 219 && buttonIndex == 0);
  if (tag == 218 && buttonIndex == 0) {
    Analytics::event(QStringLiteral("upgrade_click"), QStringLiteral("cancel"));
    alertWebView = nullptr;
    return;
  }
  if (!open) return;
  if (!versionDownloadUrl.isEmpty()) {
    Analytics::event(QStringLiteral("upgrade_click"), QStringLiteral("open"));
    openExternalUrl(QUrl(versionDownloadUrl));
    alertWebView = nullptr;
  } else if (tag == 218) {
    // Without a download address nothing is opened. The optional offer is let go of, while the
    // pointer to a forced one stays set.
    alertWebView = nullptr;
  }
}

void AppDelegate::sendInstallTrackingPing() {
  // The analytics service lives beside the API server in use: same scheme,
  // host and port, whichever address this run was given or the debug tool chose.
  QUrl url(ApiBaseHelper::chooseServerURL());
  // Without a host there is nowhere to send the ping, so it is left out silently.
  if (!url.isValid() || url.host().isEmpty()) return;
  url.setPath(QStringLiteral("/ping/%1/").arg(AppServiceKeys::kAnalyticsAppKey));
  // The path was replaced above; with user name, password and fragment cleared and the query set
  // below, nothing but scheme, host and port is left of the API address.
  url.setUserInfo(QString());
  url.setFragment(QString());
  // Each value is escaped separately, before it is put into the query. A model named "A&B" becomes
  // "A%26B"; unescaped, its "&" would start a new parameter. Escaping the finished query instead
  // would destroy its own separators.
  auto escaped = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
  url.setQuery(QStringLiteral("devicename=%1&mac=%2&idfa=%3&idfv=%4")
                   .arg(escaped(DeviceInfo::deviceModel()), escaped(orNullText(macString())),
                        escaped(orNullText(idfaString())), escaped(orNullText(idfvString()))));
  // Sent and forgotten: the answer is ignored. It goes the way the API calls
  // go: the device's name and identifiers follow no redirect to another origin.
  HttpRequest ping;
  ping.url = url;
  HttpClient::send(ping, [](const HttpResult&) {});
}

// --- launch requests and their answers ------------------------------------------------------

void AppDelegate::loadPreload() {
  // The helper lives just for the sending. The answer comes back to the hub in
  // requestDidReceiveResponse(), which recognises it by its method name and reads it with a new
  // helper of the response type. The other calls below work the same way.
  ApiWenloPreloadHelper call(ApiBaseHelper::kRequestType);
  call.addParam(QivConfigUtil::getBabyAge(), QStringLiteral("age"));
  call.addParam(QStringLiteral("App Store"), QStringLiteral("market_channel_id"));
  // These names match blocks that handlePreloadResult() reads, so a change here has to be matched
  // there.
  call.addParam(QStringLiteral("ad,product_info,setting"), QStringLiteral("need"));
  call.sendRequestWithXMLDelegate(this, 30);
}

void AppDelegate::loadCategoryList() {
  ApiWenloGetCatListHelper call(ApiBaseHelper::kRequestType);
  call.sendRequestWithXMLDelegate(this, 30);
}

// The hub takes no value out of this answer itself: checking the response is what stores the
// fields.
void AppDelegate::requestUserInfo() {
  ApiQivGetMemberBasicInfoHelper call(ApiBaseHelper::kRequestType);
  call.addParam(QStringLiteral("baby,new_notification_num,extcredit,uc"), QStringLiteral("need"));
  call.sendRequestWithXMLDelegate(this);
}

// One call serves two stores, since its answer holds both the keywords by age and the general
// list.
void AppDelegate::loadHotKeywords() {
  ApiQivGetHotKeywordsHelper call(ApiBaseHelper::kRequestType);
  call.addParam(QStringLiteral("audio-search"), QStringLiteral("keyword_type"));
  call.sendRequestWithXMLDelegate(this);
}

void AppDelegate::sendDeviceToken(const QString& token) {
  ApiQivRegDeviceHelper call(ApiBaseHelper::kRequestType);
  // The server is told physical pixels: a screen of 1280 x 720 with a pixel ratio of 2 is reported
  // as 2560 x 1440. Without a screen 1024 x 768 is sent.
  const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() * QGuiApplication::primaryScreen()->devicePixelRatio() : QSize(1024, 768);
  const QLocale locale = QLocale::system();
  call.addParam(QSysInfo::productType(), QStringLiteral("device_type"));
  call.addParam(DeviceInfo::deviceModel(), QStringLiteral("device_model"));
  call.addParam(token, QStringLiteral("device_token"));
  call.addParam(orNullText(defaults().stringForKey(key(QivConfigUtil::kDeviceId))), QStringLiteral("device_uuid"));
  call.addParam(QString::number(screen.width()), QStringLiteral("width_px"));
  call.addParam(QString::number(screen.height()), QStringLiteral("height_px"));
  call.addParam(QivConfigUtil::getSystemVersion(), QStringLiteral("os_version"));
  // These two go out as empty texts, not as "(null)" like the absent values around them.
  call.addParam(QString(), QStringLiteral("sdk_version"));
  call.addParam(QString(), QStringLiteral("build_version"));
  // The web engine's User-Agent, not the one of the app's own calls.
  call.addParam(orNullText(UIDeviceIdentifierAddition::userAgentString()), QStringLiteral("http_agent"));
  // No SIM card here.
  call.addParam(orNullText(QString()), QStringLiteral("sim_country"));
  call.addParam(orNullText(QString()), QStringLiteral("sim_imsi"));
  call.addParam(orNullText(UIDeviceIdentifierAddition::deviceMacString()), QStringLiteral("mac_address"));
  // A system locale without a territory is sent as an empty region; the language below is treated
  // likewise for the plain C locale.
  call.addParam(locale.territory() == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(locale.territory()),
                QStringLiteral("user_region"));
  call.addParam(locale.language() == QLocale::C ? QString() : QLocale::languageToCode(locale.language()),
                QStringLiteral("user_language"));
  call.addParam(orNullText(UIDeviceIdentifierAddition::currentIPAddress()), QStringLiteral("local_ip"));
  call.sendRequestWithXMLDelegate(this);
}

// Unlike in sendDeviceToken(), absent identifiers are passed on as they are, without the "(null)"
// text. The answer is recognised under the literal name "biz.setUserActivateInfo".
void AppDelegate::uploadActiveDeviceInfo() {
  ApiQivUploadActiveDeviceInfoHelper call(ApiBaseHelper::kRequestType);
  call.addParam(QStringLiteral("2007"), QStringLiteral("caller"));
  call.addParam(QivConfigUtil::getAppVersion(), QStringLiteral("prd_ver"));
  call.addParam(QivConfigUtil::getSystemVersion(), QStringLiteral("osVersion"));
  call.addParam(QivConfigUtil::getIPAddress(true), QStringLiteral("ip"));
  call.addParam(macString(), QStringLiteral("ma"));
  call.addParam(idfaString(), QStringLiteral("idfa"));
  call.addParam(idfvString(), QStringLiteral("idfv"));
  call.addParam(defaults().stringForKey(key(QivConfigUtil::kUserId)), QStringLiteral("user_id"));
  call.sendRequestWithXMLDelegate(this);
}

// The method name of the request picks the branch, and each branch reads the answer with the
// helper class of its own call. An answer to a method not listed here is ignored, so a new launch
// call needs a branch of its own.
void AppDelegate::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  const QString method = request.method();
  if (method == ApiWenloPreloadHelper::methodName()) {
    ApiWenloPreloadHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    if (answer.checkHttpResponse() != 0 || answer.retcode() != 0) {
      // Of the branches here, this is the one that announces a failed answer; the others just
      // leave their stored data as it was. showRequestErrorMessage() describes which code leads to
      // an alert.
      NotificationCenter::defaultCenter().post(Notifications::XMLRPCRequestError, nullptr,
                                               {{QStringLiteral("retcode"), answer.retcode()}});
      return;
    }
    handlePreloadResult(answer.resultMap());
  } else if (method == ApiQivGetHotKeywordsHelper::methodName()) {
    ApiQivGetHotKeywordsHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    if (answer.checkHttpResponse() == 0 && answer.retcode() == 0) {
      saveHotKeywordsFrom(answer.resultMap().value(QStringLiteral("keywords_age")).toMap());
      // The same answer carries the general list the search tab's change
      // button pages through: kept too, so that the scene editor's check of
      // its freshness, which asks for this call, is answered by it.
      saveHotKeywordsArrayFrom(answer.resultMap().value(QStringLiteral("keywords")).toList());
    }
  } else if (method == ApiWenloGetCatListHelper::methodName()) {
    ApiWenloGetCatListHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    // A failed check gives an invalid value, which the type test below turns away. An empty list
    // is refused too, so the categories in memory and on disk survive a bad answer.
    const QVariant cats = answer.checkHttpResponse() == 0 ? answer.resultMap().value(QStringLiteral("cats")) : QVariant();
    if (cats.typeId() == QMetaType::QVariantList && !cats.toList().isEmpty()) {
      catListArray = cats.toList();
      saveCatListToFile();
    }
  } else if (method == ApiQivRegDeviceHelper::methodName()) {
    ApiQivRegDeviceHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    if (answer.checkHttpResponse() == 0) {
      const auto code = ApiBaseHelper::int32Value(answer.resultMap().value(QStringLiteral("retcode")));
      // The flag needs an explicit 0. A retcode that is missing or cannot be read yields no number
      // and is not mistaken for success.
      if (code && *code == 0) defaults().setString(QStringLiteral("1"), key(QivConfigUtil::kDeviceTokenStoreOk));
    }
  } else if (method == ApiQivGetMemberBasicInfoHelper::methodName()) {
    ApiQivGetMemberBasicInfoHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    answer.checkHttpResponse();  // stores the member and child fields
  } else if (method == QLatin1String("biz.setUserActivateInfo")) {
    ApiQivUploadActiveDeviceInfoHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    answer.checkHttpResponse();
  } else if (method == QLatin1String("qiv.checkNewCount")) {
    ApiQivGeneralHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    // The session handed on is the one the request was sent in, not the current one, so that a
    // late answer can be told from one that belongs to the family logged in now.
    if (answer.checkHttpResponse() == 0 && answer.retcode() == 0)
      handleStatusResult(answer.resultMap(), request.session());
  }
}

void AppDelegate::requestDidFinishWithoutAnswer(const XmlRpcRequest& request) {
}

void AppDelegate::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  // This extra step belongs to a failed preload alone; the report below is made for whichever call
  // failed.
  if (request.method() == ApiWenloPreloadHelper::methodName()) QivConfigUtil::updateDownloadLimitDayCount();
  ApiBaseHelper::reportRequestFailure(error);
}

// Blocks are read with toMap(), which gives an empty map for a missing one, so a partial answer
// runs through without special cases. Settings are written before the closing notifications, whose
// listeners may read them.
void AppDelegate::handlePreloadResult(const QVariantMap& result) {
  if (!defaults().boolForKey(key(QivConfigUtil::kFirstLaunch)))
    alertPushMsgWithArray(result.value(QStringLiteral("push_msg")).toList());

  const QVariantMap product = result.value(QStringLiteral("product_info")).toMap();
  // Both texts are set before the offer is built: updateFeature is its message, and
  // upgradeAlertClicked() opens the address. An answer without product_info empties both.
  versionDownloadUrl = textOf(product.value(QStringLiteral("prd_download_url")));
  updateFeature = textOf(product.value(QStringLiteral("new_feature")));

  const QVariantMap setting = result.value(QStringLiteral("setting")).toMap();
  // The server's poll interval (milliseconds): only a finite, positive value
  // is taken, and never one shorter than the shortest poll we allow.
  bool numeric = false;
  const double interval = setting.value(QStringLiteral("interval_time_msgupdate")).toDouble(&numeric);
  // The finite test is needed because texts such as "inf" and "nan" also convert to a double.
  if (numeric && std::isfinite(interval) && interval > 0) {
    // The field is kept in minutes: 600000 gives 10, while 3000 is first raised to 10000 and gives
    // about 0.17.
    const double minutes = std::max(interval, kShortestPollIntervalMs) / 60000.0;
    // An unchanged interval must not restart a running poll. The default of 10 equals an answer of
    // 600000 exactly.
    if (minutes != intervalForMessageUpdate) {
      intervalForMessageUpdate = minutes;
      // In the background no poll runs: the new interval applies on return.
      if (AppLifecycle::shared()->state() == AppLifecycle::State::Active) setUpdateVIPStateTimer();
    }
  }

  const QVariant offered = product.value(QStringLiteral("prd_version"));
  if (offered.isValid() && !offered.isNull() && isNewerVersion(offered.toString(), QivConfigUtil::getAppVersion())) {
    const QString upgrade = textOf(result.value(QStringLiteral("product_upgrade")));
    int tag = 0;
    // Any text other than "recommend" or "force" builds no alert, even when the version is newer.
    if (upgrade == QLatin1String("recommend")) {
      alertWebView = new AlertView(QStringLiteral("新版升级了"), updateFeature, QStringLiteral("稍后再说"),
                                   {QStringLiteral("立即下载")});
      tag = 218;
    } else if (upgrade == QLatin1String("force")) {
      // The empty cancel text leaves "download" as the single button with index 0, which is what
      // tag 219 stands for in upgradeAlertClicked().
      alertWebView = new AlertView(QStringLiteral("新版升级了"), updateFeature, QString(), {QStringLiteral("立即下载")});
      tag = 219;
    }
    if (alertWebView) {
      alertWebView->setObjectName(QString::number(tag));
      // The alert may still be open when the hub is dropped by resetShared(). The guarded pointer
      // is null by then, and the click does nothing.
      QPointer<AppDelegate> self(this);
      alertWebView->setOnClicked([self, tag](AlertView*, int index) {
        if (self) self->upgradeAlertClicked(tag, index);
      });
      alertWebView->show();
    }
  }

  const QVariant home = result.value(QStringLiteral("ad")).toMap().value(QStringLiteral("home"));
  if (home.isValid() && !home.isNull()) {
    // Entries that yield no banner are skipped. The refresh goes out once after the loop, even if
    // none was added.
    for (const QVariant& entry : home.toList())
      if (AdItemPtr item = AdItem::initAdItemWithDict(entry)) adArray.append(item);
    NotificationCenter::defaultCenter().post(Notifications::RefreshAd);
  }

  const QVariant isOpen = setting.value(QStringLiteral("moreSwitch")).toMap().value(QStringLiteral("isOpen"));
  bool number = false;
  // Going through text accepts the value as a number or as a text such as "1". A missing or other
  // value leaves number false, and both settings stay as they are.
  const qint64 open = isOpen.toString().toLongLong(&number);
  if (isOpen.isValid() && !isOpen.isNull() && number) {
    // The two settings are set opposite to each other: 0 turns the first on and the second off, 1
    // and -1 do the reverse. Another number, such as 2, changes neither.
    if (open == 0) {
      QivConfigUtil::setSettingMoreSwitch(true);
      QivConfigUtil::updateChangeSureParents(false);
    } else if (open == 1 || open == -1) {
      QivConfigUtil::setSettingMoreSwitch(false);
      QivConfigUtil::updateChangeSureParents(true);
    }
  }
  defaults().synchronize();
  // Posted after each handled preload answer, whether or not the switch changed, and after the
  // settings are stored, so listeners read the new values.
  NotificationCenter::defaultCenter().post(Notifications::HomeRemoteSwitch);
  NotificationCenter::defaultCenter().post(Notifications::PlayRemoteSwitch);
}
