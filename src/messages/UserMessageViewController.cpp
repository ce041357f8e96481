/*
 * Shows the table of the message centre and opens the pane for a tapped row. loadView fills
 * userMessageDataArray, from which the table methods read each row's kind and title; a tap hands
 * the row's operation name to performSelectorWithName, which calls the matching show method.
 * freshDatas requests one announcement, and its arrival reloads the table so that the subject and
 * the unread counts appear. Rows are told apart by kind and not by position, since the system row
 * can be absent.
 */
#include "messages/UserMessageViewController.h"

#include "api/ApiBaseHelper.h"
#include "api/ApiQivGeneralHelper.h"
#include "app/AppDelegate.h"
#include "messages/FeedbackController.h"
#include "messages/PublicMessageViewController.h"
#include "platform/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "store/QivConfigUtil.h"
#include "web/TopAtvViewController.h"

UserMessageViewController::UserMessageViewController(QObject* parent) : ViewController(parent) {
  setTitle(QStringLiteral("消息中心"));
}

// Keeps the scheme, host and port of the API address and replaces the rest, so a server path such
// as "/rpc?x=1" does not carry over. The result ends in "&", like the addresses
// PublicMessageViewController hands to the same kind of page.
QString UserMessageViewController::notifyPageAddress() {
  const QUrl api(ApiBaseHelper::chooseServerURL());
  return api.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString() +
         QStringLiteral("/phone/notify.do&");
}

qint64 UserMessageViewController::storedCount(const char* key) {
  const QVariant v = UserDefaults::standard().objectForKey(QString::fromLatin1(key));
  if (!v.isValid() || v.isNull()) return 0;
  bool ok = false;
  // Parsing goes through text, so a count stored as a number or as a string reads alike: 3, "3"
  // and " 3 " give 3, while "abc" gives 0.
  const qint64 n = v.toString().trimmed().toLongLong(&ok);
  return ok ? n : 0;
}

StackedViewController* UserMessageViewController::stack() const {
  // A given stack that has since been destroyed reads as null here, and the app's stack is used
  // instead. The result can still be null, so callers have to check it.
  if (psstackedVC) return psstackedVC;
  AppDelegate* app = AppDelegate::shared();
  return app ? app->psstackedVC.data() : nullptr;
}

void UserMessageViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 737, 709));
  v->setObjectName(QStringLiteral("userMessagePane"));
  v->setBackgroundColor(QColor(0, 0, 0, 0));
  // Cleared first, so that building the view again does not list the rows twice.
  userMessageDataArray.clear();
  userMessageDataArray.append(QVariantList{0, QStringLiteral("公共消息"), QString(), QStringLiteral("showPublicMessageView")});
  // With the switch off only kinds 0 and 2 remain, and feedback moves from row 2 to row 1.
  if (QivConfigUtil::getSettingMoreSwitch())
    userMessageDataArray.append(QVariantList{1, QStringLiteral("系统通知"), QString(), QStringLiteral("showSystemMessageInfo")});
  userMessageDataArray.append(QVariantList{2, QStringLiteral("意见反馈"), QString(), QStringLiteral("showFeedback")});
  userMessageTable = new TableView(QRectF(27, 15, v->width() - 54, v->height() - 100), v);
  userMessageTable->setObjectName(QStringLiteral("userMessageTable"));
  userMessageTable->setBackgroundColor(QColor(0, 0, 0, 0));
  userMessageTable->setScrollEnabled(false);
  userMessageTable->setSeparatorStyle(TableView::SeparatorStyle::None);
  userMessageTable->setRowHeight(75);
  userMessageTable->setDataSource(this);
  userMessageTable->setTableDelegate(this);
  setView(v);
  messageListArray.clear();
  // Shows the titles at once, without waiting for the reply to the request that follows.
  userMessageTable->reloadData();
  freshDatas();
}

void UserMessageViewController::freshDatas() {
  ApiQivGeneralHelper call(ApiBaseHelper::kRequestType, QStringLiteral("qiv.getAnnouncementList"));
  call.addParam(QStringLiteral("1"), QStringLiteral("page"));
  // One record is enough, as only the first announcement's subject is shown.
  call.addParam(QStringLiteral("1"), QStringLiteral("pagesize"));
  call.sendRequestWithXMLDelegate(this);
}

void UserMessageViewController::requestDidReceiveResponse(const XmlRpcRequest&, const XmlRpcResponse& response) {
  // Tested first, so that view() is not called on a controller whose view has not been loaded.
  if (isViewLoaded()) ProgressHUD::hideHUDForView(view(), true);
  ApiQivGeneralHelper answer(ApiBaseHelper::kResponseType);
  answer.setResponse(response);
  if (!answer.DeCoderResponse() || answer.checkHttpResponse() != 0) return;
  const QVariant list = answer.resultMap().value(QStringLiteral("announcements"));
  // An empty or unusable list keeps the earlier announcement, so a subject already on screen
  // stays.
  if (list.typeId() != QMetaType::QVariantList || list.toList().isEmpty()) return;
  messageListArray = list.toList();
  if (userMessageTable) userMessageTable->reloadData();
}

// Leaves the rows and messageListArray untouched, so the panes can still be opened after a
// failure.
void UserMessageViewController::requestDidFailWithError(const XmlRpcRequest&, const NetworkError&) {
  auto* alert = new AlertView(QStringLiteral("温馨提示"), QStringLiteral("当前网络状态不给力哦"), QStringLiteral("确定"), {});
  alert->show();
  Analytics::event(QStringLiteral("http_request_code"), QStringLiteral("no_network"));
}

qint64 UserMessageViewController::numberOfRowsInSection(TableView*, qint64) { return userMessageDataArray.size(); }

TableViewCell* UserMessageViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  // The three rows are made once each and kept by their kind.
  const QVariantList row = userMessageDataArray.value(path.row);
  const qint64 kind = row.value(0).toLongLong();
  // One identifier per kind, so a reused cell returns to the kind it was built for, along with the
  // subject label or badge added to it below.
  const QString id = QStringLiteral("BaseCell%1").arg(kind);
  TableViewCell* cell = table->dequeueReusableCellWithIdentifier(id);
  const int count = int(userMessageDataArray.size());
  if (!cell) {
    cell = new TableViewCell(TableViewCell::Style::Value1, id);
    cell->setObjectName(QStringLiteral("messageRow%1").arg(kind));
    cell->setSelectionStyle(TableViewCell::SelectionStyle::Gray);
    auto* title = new Label(QRectF(24, 0, 300, 75), cell->contentView());
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setFont(UIFont::systemFont(20));
    title->setTextColor(UIColor::rgb255(115, 115, 115));
    auto* arrow = new ImageView(QRectF(table->width() - 34, 25, 24, 24), cell->contentView());
    arrow->setImage(UIImage::named(QStringLiteral("cell_disclosure")));
    // The last row gets no line. This is settled when the cell is made, which suffices because the
    // set of rows changes only in loadView.
    if (path.row < count - 1) {
      auto* line = new View(QRectF(0, 74, table->width(), 1), cell->contentView());
      line->setBackgroundColor(UIColor::rgb255(177, 231, 233));
    }
  }
  // Looked up by object name because a reused cell skips the block above and has no local pointer
  // to its label.
  if (auto* title = cell->findChild<Label*>(QStringLiteral("titleLabel"))) title->setText(row.value(1).toString());
  // The white shape of the group: rounded at its outer corners.
  cell->setBackgroundColor(QColor(255, 255, 255));
  cell->setSelectedBackgroundColor(UIColor::lightGray());
  cell->setCornerRadius(20);
  int corners = 0;
  // With three rows the first gets the upper corners, the second none and the third the lower
  // ones; a single row would get all four.
  if (path.row == 0) corners |= View::TopLeftCorner | View::TopRightCorner;
  if (path.row == count - 1) corners |= View::BottomLeftCorner | View::BottomRightCorner;
  cell->setRoundedCorners(corners);
  // Takes back the radius set above, so a middle row meets its neighbours with square edges.
  if (corners == 0) cell->setCornerRadius(0);

  // Subject and counts are filled in once an announcement has arrived; until then the rows show
  // their titles only.
  if (!messageListArray.isEmpty()) {
    const qreal cw = table->width();
    if (kind == 0) {
      // Made once and kept through a QPointer; if its cell is destroyed the pointer turns null and
      // a new label is made. At a table width of 683 it runs from 341.5 to 643, just short of the
      // arrow at 649.
      if (!myDetailLabel) {
        myDetailLabel = new Label(QRectF(cw / 2, 0, cw / 2 - 40, 75), cell->contentView());
        myDetailLabel->setObjectName(QStringLiteral("myDetailLabel"));
        myDetailLabel->setFont(UIFont::systemFont(15));
        myDetailLabel->setTextColor(UIColor::rgb255(183, 186, 186));
        myDetailLabel->setTextAlignment(Qt::AlignRight);
        myDetailLabel->show();
      }
      myDetailLabel->setText(messageListArray.value(0).toMap().value(QStringLiteral("subject")).toString());
    } else {
      // A reference, so that a newly made badge is stored in the member for its kind and found
      // again on the next reload.
      QPointer<BadgeView>& badge = kind == 2 ? badgeViewForFeedback : badgeViewForSystem;
      if (!badge) {
        badge = new BadgeView(cell->contentView());
        badge->setObjectName(kind == 2 ? QStringLiteral("badgeViewForFeedback") : QStringLiteral("badgeViewForSystem"));
        View::setFrameOf(badge, QRectF(cw - 65 - 20, 12, 50, 50));
        // White on red, as unread counts show elsewhere: grey on the light
        // grey row the count could not be read.
        badge->setFillColor(UIColor::rgb255(200, 35, 51));
        badge->setStrokeColor(QColor(0, 0, 0, 0));
        badge->setFont(UIFont::boldSystemFont(12));
        badge->setTextColor(UIColor::white());
        badge->setHidesWhenZero(true);
      }
      // Set on each pass, outside the creation block, so a reload picks up a count stored since; a
      // count of 0 hides the badge.
      badge->setBadgeValue(storedCount(kind == 2 ? QivConfigUtil::kNotifitionCountForFeedback
                                                 : QivConfigUtil::kNotifitionCountForSystem));
    }
  }
  return cell;
}

void UserMessageViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, true);
  // A row outside the array yields an empty name, which matches no operation.
  performSelectorWithName(userMessageDataArray.value(path.row).value(3).toString());
}

// The names must match the strings in loadView exactly. A new row needs an entry in both places,
// as an unknown name is ignored.
void UserMessageViewController::performSelectorWithName(const QString& name) {
  if (name == QLatin1String("showPublicMessageView")) showPublicMessageView();
  else if (name == QLatin1String("showSystemMessageInfo")) showSystemMessageInfo();
  else if (name == QLatin1String("showFeedback")) showFeedback();
}

void UserMessageViewController::showPublicMessageView() {
  if (StackedViewController* s = stack()) s->pushViewController(new PublicMessageViewController(), nullptr, true);
}

void UserMessageViewController::showSystemMessageInfo() {
  pushPSSViewController(new TopAtvViewController(notifyPageAddress(), 0, QStringLiteral("系统通知")));
}

void UserMessageViewController::showFeedback() { pushPSSViewController(new FeedbackController(QRect(0, 0, 820, 709))); }

// Takes over the pane from callers that create it before the stack is known, and therefore deletes
// it when there is no stack to receive it. showPublicMessageView avoids this by checking the stack
// first.
void UserMessageViewController::pushPSSViewController(ViewController* pane) {
  StackedViewController* s = stack();
  if (!s) {
    delete pane;
    return;
  }
  s->pushViewController(pane, nullptr, true);
}
