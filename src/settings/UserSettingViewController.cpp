/*
 * Builds the settings list and carries out what its rows offer, from the jingle switch and cache
 * clearing to the FAQ, rating, about and share actions. buildSettingArray describes each row by
 * kind, title, detail and action name; the kind decides the controls in the cell, and a tap leads
 * from the action name through performSelectorWithName to a method. Cache work runs off the main
 * thread and comes back through Dispatch::main with a guarded pointer to update sizeStr. New pages
 * go through pushPSSViewController, which asks stack() where to put them.
 */
#include "settings/UserSettingViewController.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainterPath>
#include <QRegion>
#include <QSet>
#include <QThread>

#include "api/ApiBaseHelper.h"
#include "app/AppDelegate.h"
#include "platform/UserDefaults.h"
#include "platform/Dispatch.h"
#include "platform/services/Analytics.h"
#include "platform/services/RatingPrompt.h"
#include "platform/services/ShareClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/WebView.h"
#include "settings/AppAboutViewController.h"
#include "store/QivConfigUtil.h"
#include "store/QivFileUtil.h"
#include "store/WenloConfig.h"
#include "views/StoshelIndicator.h"

namespace {
const QString kShareTitle = QStringLiteral("BrevinWenloHD");
const QString kShareLead = QStringLiteral("向您推荐#BrevinWenloHD#，孩子身边的故事大王，立即下载");

// The columns are read by position: 0 to 2 when a cell is filled, 3 when a row is tapped. An empty
// action makes a tap on the row do nothing.
QVariantList row(int kind, const QString& title, const QString& detail, const QString& action) {
  return QVariantList{kind, title, detail, action};
}

// Every file under the folders, by path.
QSet<QString> filesUnder(const QStringList& folders) {
  QSet<QString> files;
  for (const QString& folder : folders) {
    // Hidden and system files are listed too, so that clearing does not count as finished while
    // one of them remains. A folder that does not exist adds nothing.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files.insert(it.next());
  }
  return files;
}
}  // namespace

UserSettingViewController::UserSettingViewController(QObject* parent) : ViewController(parent) {
  setTitle(QStringLiteral("设置"));
}

UserSettingViewController::~UserSettingViewController() {
  // The panel was given `this` for its callbacks, so it must not stay open after the pane is gone.
  if (sharePanel) sharePanel->close();
}

QString UserSettingViewController::shareText() { return kShareLead; }

QString UserSettingViewController::siteAddress(const QString& path) {
  // The site's address when the server named one, else the host of the API
  // endpoint in use (which the debug tool may have switched).
  return WenloConfig::transformSeverUrlString(path);
}

QString UserSettingViewController::productPageAddress() { return siteAddress(QStringLiteral("/product_2007.html")); }

QString UserSettingViewController::faqPageAddress() {
  return siteAddress(QStringLiteral("/phone/exp/list-107-hidden.html"));
}

QList<QList<QVariantList>> UserSettingViewController::buildSettingArray(bool moreSwitch) {
  // With moreSwitch off the sections hold 2, 1 and 2 rows, with it on 2, 2 and 3. The cache row
  // has to stay second in the first section, because showSizeInRow finds it by position and not by
  // kind.
  QList<QVariantList> first{row(kJingle, QStringLiteral("Brevin问候音"), QStringLiteral("8点-12点及15点-21点，开启"), {}),
                            row(kClearCache, QStringLiteral("清除缓存"), {}, QStringLiteral("clearCache"))};
  QList<QVariantList> second{row(kVersion, QStringLiteral("软件版本"), QivConfigUtil::getAppVersion(), {})};
  if (moreSwitch) second.append(row(kFAQ, QStringLiteral("常见问题"), {}, QStringLiteral("showFAQWebView")));
  QList<QVariantList> third{row(kRate, QStringLiteral("亲，打分鼓励下"), {}, QStringLiteral("markApp")),
                            row(kAbout, QStringLiteral("关于我们"), {}, QStringLiteral("showAboutView"))};
  if (moreSwitch) third.append(row(kShare, QStringLiteral("分享Brevin"), {}, QStringLiteral("shareApp")));
  return {first, second, third};
}

// Looks in three places, nearest first: the stack set on this pane, one held directly by the
// parent, then the app's own. The search in the parent stops at direct children, so a stack nested
// deeper inside another page is not taken. The result can be null, which pushPSSViewController
// handles.
StackedViewController* UserSettingViewController::stack() const {
  if (psstackedVC) return psstackedVC;
  // The personal centre's own stack, when the pane sits in the centre.
  if (ViewController* centre = parentViewController())
    if (auto* own = centre->findChild<StackedViewController*>(QString(), Qt::FindDirectChildrenOnly)) return own;
  AppDelegate* app = AppDelegate::shared();
  return app ? app->psstackedVC.data() : nullptr;
}

// --- building -------------------------------------------------------------------

void UserSettingViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 737, 709));
  v->setObjectName(QStringLiteral("userSettingPane"));
  v->setBackgroundColor(UIColor::clear());
  // The rows are fixed here, before the table first asks for them; a later change of the switch
  // does not reach a list already built.
  settingArray = buildSettingArray(QivConfigUtil::getSettingMoreSwitch());
  settingTable_ = new TableView(QRectF(27, 15, v->width() - 54, v->height() - 30), v);
  settingTable_->setObjectName(QStringLiteral("settingTable"));
  settingTable_->setBackgroundColor(UIColor::clear());
  // The longest list has 7 rows of 75, or 525 points, in a table 709 - 30 = 679 high, so scrolling
  // is off.
  settingTable_->setScrollEnabled(false);
  settingTable_->setSeparatorStyle(TableView::SeparatorStyle::None);
  settingTable_->setStickyHeaders(false);
  settingTable_->setRowHeight(75);
  settingTable_->setDataSource(this);
  settingTable_->setTableDelegate(this);
  setView(v);

  // Stands in the cache row until the real size is known.
  sizeStr = QStringLiteral("计算中...");
  settingTable_->reloadData();
  QPointer<UserSettingViewController> self(this);
  // The size is worked out on a background queue so that the list can show at once. The pane may
  // be gone by the time it is known, so the guard is tested again on the main thread before
  // anything is touched. An empty size leaves the placeholder standing.
  Dispatch::global(
      [self] {
        const QString size = QivConfigUtil::getCacheSize();
        if (size.isEmpty()) return;
        Dispatch::main([self, size] {
          if (!self) return;
          self->sizeStr = size;
          if (self->settingTable_) self->settingTable_->reloadData();
        });
      },
      Dispatch::Priority::High);
}

// --- the list -----------------------------------------------------------------------

qint64 UserSettingViewController::numberOfSectionsInTableView(TableView*) { return settingArray.size(); }

qint64 UserSettingViewController::numberOfRowsInSection(TableView*, qint64 section) {
  // A section out of range gives an empty list and so 0 rows.
  return settingArray.value(section).size();
}

TableViewCell* UserSettingViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  const QVariantList r = settingArray.value(path.section).value(path.row);
  const int kind = r.value(0).toInt();
  // One reuse name per kind, since the kinds carry different controls: a cell that comes back
  // already has the right ones, and only its contents are set again.
  const QString id = QStringLiteral("BaseCell%1").arg(kind);
  TableViewCell* cell = table->dequeueReusableCellWithIdentifier(id);
  const qreal w = table->width();
  if (!cell) {
    cell = new TableViewCell(TableViewCell::Style::Value1, id);
    cell->setObjectName(QStringLiteral("settingRow%1").arg(kind));
    cell->setSelectionStyle(kind == kVersion ? TableViewCell::SelectionStyle::None : TableViewCell::SelectionStyle::Gray);
    auto* title = new Label(QRectF(24, 0, 200, 75), cell->contentView());
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setFont(UIFont::systemFont(20));
    title->setTextColor(UIColor::rgb255(115, 115, 115));
    if (kind == kJingle) {
      auto* note = new Label(QRectF(200, 0, 300, 75), cell->contentView());
      note->setObjectName(QStringLiteral("noteLabel"));
      note->setFont(UIFont::systemFont(15));
      note->setTextColor(UIColor::rgb255(183, 186, 186));
      auto* sw = new Switch(QRectF(w - 10 - 51, 24, 51, 31), cell->contentView());
      sw->setObjectName(QStringLiteral("brevinSwitch"));
      QPointer<UserSettingViewController> self(this);
      sw->onValueChanged = [self](Switch* s) {
        if (self) self->switchAction(s);
      };
      brevinSwitch = sw;
    } else if (kind == kClearCache || kind == kVersion) {
      auto* detail = new Label(QRectF(w / 2, 0, w / 2 - 24, 75), cell->contentView());
      detail->setObjectName(QStringLiteral("detailLabel"));
      detail->setFont(UIFont::systemFont(15));
      detail->setTextColor(UIColor::rgb255(183, 186, 186));
      detail->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    } else {
      auto* arrow = new ImageView(QRectF(w - 34, 25, 24, 24), cell->contentView());
      arrow->setObjectName(QStringLiteral("disclosure"));
      arrow->setImage(UIImage::named(QStringLiteral("cell_disclosure")));
    }
    // The last point of the 75-point row. The table's own separators are off, so that the line can
    // be left out below the last row of a section.
    auto* line = new View(QRectF(0, 74, w, 1), cell->contentView());
    line->setObjectName(QStringLiteral("separator"));
    line->setBackgroundColor(UIColor::rgb255(177, 231, 233));
  }
  if (auto* title = cell->findChild<Label*>(QStringLiteral("titleLabel"))) title->setText(r.value(1).toString());
  // Each of these lookups finds its control only in the kinds that were given one above, so the
  // same lines serve every kind of row.
  if (auto* note = cell->findChild<Label*>(QStringLiteral("noteLabel"))) note->setText(r.value(2).toString());
  // The switch is set from the stored setting on each pass, not from the state it had on screen.
  if (auto* sw = cell->findChild<Switch*>(QStringLiteral("brevinSwitch"))) sw->setOn(QivConfigUtil::getChangeBrevinMusic());
  // The cache row reads sizeStr, which changes while the pane is open; the version row keeps the
  // text from the array.
  if (auto* detail = cell->findChild<Label*>(QStringLiteral("detailLabel")))
    detail->setText(kind == kClearCache ? sizeStr : r.value(2).toString());
  // In a section of 2 rows, row 0 passes the test 0 < 1 and shows its line, while row 1 is the
  // last and hides it.
  if (auto* line = cell->findChild<View*>(QStringLiteral("separator")))
    line->setVisible(path.row < settingArray.value(path.section).size() - 1);
  return cell;
}

void UserSettingViewController::willDisplayCell(TableView*, TableViewCell* cell, const IndexPath& path) {
  // The card: white, rounded at the outer corners of its section.
  const qint64 count = settingArray.value(path.section).size();
  cell->setBackgroundColor(UIColor::white());
  cell->setSelectedBackgroundColor(UIColor::lightGray());
  // A section of one row passes both tests below and gets all four corners; a middle row passes
  // neither and stays square.
  int corners = 0;
  if (path.row == 0) corners |= View::TopLeftCorner | View::TopRightCorner;
  if (path.row == count - 1) corners |= View::BottomLeftCorner | View::BottomRightCorner;
  cell->setCornerRadius(corners ? 20 : 0);
  cell->setRoundedCorners(corners);
}

void UserSettingViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, true);
  const QString action = settingArray.value(path.section).value(path.row).value(3).toString();
  if (!action.isEmpty()) performSelectorWithName(action);
}

void UserSettingViewController::performSelectorWithName(const QString& name) {
  if (name == QLatin1String("clearCache")) clearCache();
  else if (name == QLatin1String("showFAQWebView")) showFAQWebView();
  else if (name == QLatin1String("markApp")) markApp();
  else if (name == QLatin1String("showAboutView")) showAboutView();
  else if (name == QLatin1String("shareApp")) shareApp();
}

// Takes the pane over: it is pushed, or deleted when there is no stack. Callers must not use the
// pane after this call.
void UserSettingViewController::pushPSSViewController(ViewController* pane) {
  StackedViewController* s = stack();
  if (!s) {
    delete pane;
    return;
  }
  // Only the top-left corner shows rounded: the mask is larger than the pane.
  QPainterPath shape;
  shape.addRoundedRect(QRectF(0, 0, 1044, 788), 20, 20);
  // The pages pushed from here are 820 wide, so the arcs on the right, from 1024 to 1044, fall
  // outside them. QRegion takes a polygon of whole-number points, hence the two conversions.
  pane->view()->setMask(QRegion(shape.toFillPolygon().toPolygon()));
  s->pushViewController(pane, nullptr, true);
}

// --- the greeting jingle ------------------------------------------------------------

void UserSettingViewController::switchAction(Switch* sender) {
  // The setting is stored at once on each flip; a null sender counts as off.
  QivConfigUtil::updateChangeBrevinMusic(sender && sender->isOn());
}

// --- clearing the cache -------------------------------------------------------------

bool UserSettingViewController::clearCachesAndWait(int timeoutMs) {
  ImageLoader images;  // the disk store is one folder, whichever loader clears it
  const QStringList folders{images.diskCacheFolder(), QivFileUtil::lyricsDirectory()};
  // Taken before the clearing starts, so it names exactly the files that have to go. A file
  // written meanwhile under a new name is not waited for.
  QSet<QString> before = filesUnder(folders);
  images.clearDisk();
  QivConfigUtil::clearLyricCache();
  QElapsedTimer clock;
  clock.start();
  // Success is tested before the time limit, so a last look that finds everything gone still
  // counts as done. With a limit of 200 the looks come at about 0, 50, 100, 150 and 200 ms.
  for (;;) {
    // erase() returns the next position, so the iterator is advanced by hand only for files that
    // still exist.
    for (auto it = before.begin(); it != before.end();) {
      if (QFileInfo::exists(*it)) ++it;
      else it = before.erase(it);
    }
    if (before.isEmpty()) return true;
    if (clock.elapsed() >= timeoutMs) return false;
    // A file that came back or stayed behind: clear once more, then look again.
    for (const QString& f : std::as_const(before)) QFile::remove(f);
    // This blocks the calling thread, which is why clearCache has the task run under the overlay
    // and not directly.
    QThread::msleep(50);
  }
}

// Works without an object, since the pane may be closed while files are still being deleted; the
// guard is merely carried along and first tested on the main thread.
void UserSettingViewController::myProgressTask(QPointer<UserSettingViewController> self) {
  const bool done = clearCachesAndWait();
  // Measured after the clearing, so the row shows what is really left even when the time ran out.
  const QString size = QivConfigUtil::getCacheSize();
  Dispatch::main([self, size, done] {
    if (!self) return;
    self->lastClearingTimedOut = !done;
    self->sizeStr = size;
    self->showSizeInRow();
  });
}

void UserSettingViewController::showSizeInRow() {
  if (!settingTable_) return;
  // Only the text of the cache row, row 1 of section 0, is changed, without a reload. If the table
  // has no such cell at the moment, sizeStr still holds the value for the next time the cell is
  // filled.
  if (TableViewCell* cell = settingTable_->cellForRowAtIndexPath(IndexPath::forRow(1, 0))) {
    if (auto* detail = cell->findChild<Label*>(QStringLiteral("detailLabel"))) detail->setText(sizeStr);
  }
}

void UserSettingViewController::clearCache() {
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view(), false);
  hud->setObjectName(QStringLiteral("clearingOverlay"));
  hud->setMode(ProgressHUD::Mode::Indeterminate);
  hud->setLabelText(QStringLiteral("清除中..."));
  Analytics::event(QStringLiteral("cleancache_click"));
  QPointer<UserSettingViewController> self(this);
  // The pane is touched again only on the main thread, through its guard.
  hud->showWhileExecuting([self] { myProgressTask(self); }, true);
}

// --- the FAQ page -----------------------------------------------------------------

void UserSettingViewController::showFAQWebView() {
  // The page is as high as this pane: 50 points go to the strip with its title and buttons, the
  // rest to the web view.
  const qreal height = view()->height();
  auto* pane = new ViewController();
  pane->setTitle(QStringLiteral("常见问题解答"));
  auto* v = new View(QRectF(0, 0, 820, height));
  v->setObjectName(QStringLiteral("faqPane"));
  v->setBackgroundColor(UIColor::white());
  auto* strip = new View(QRectF(0, 0, 820, 50), v);
  strip->setBackgroundColor(UIColor::rgb255(115, 225, 230));
  auto* title = new Label(QRectF(100, 0, 620, 50), strip);
  title->setText(QStringLiteral("常见问题解答"));
  title->setTextColor(UIColor::white());
  title->setFont(UIFont::systemFont(22));
  title->setTextAlignment(Qt::AlignCenter);
  auto* web = new WebView(QRectF(0, 50, 820, height - 50), v);
  web->setObjectName(QStringLiteral("FAQWebView"));
  web->setBackgroundColor(UIColor::white());
  web->setScalesPageToFit(true);
  FAQWebView = web;
  // The callbacks below hold just the guarded web view and not this pane, so they do not depend on
  // the settings list still being there, and do nothing once the web view is gone.
  QPointer<WebView> guard(web);
  web->shouldStartLoad = [](const QUrl&) { return true; };
  web->didStartLoad = [guard] {
    if (!guard) return;
    // An overlay that is already up is used again, so that a second start before the first load
    // ends does not stack two of them where one hide call is made.
    ProgressHUD* hud = ProgressHUD::HUDForView(guard);
    if (!hud) hud = ProgressHUD::showHUDAddedTo(guard, true);
    hud->setMode(ProgressHUD::Mode::CustomView);
    hud->setCustomView(new StoshelIndicator());
    hud->setBoxColor(UIColor::clear());
  };
  web->didFinishLoad = [guard] {
    if (guard) ProgressHUD::hideHUDForView(guard, false);
  };
  web->didFailLoad = [guard] {
    if (guard) ProgressHUD::hideHUDForView(guard, false);
  };
  auto* back = new Button(QRectF(0, 0, 50, 50), strip);
  back->setObjectName(QStringLiteral("backAction"));
  back->setImage(UIImage::named(QStringLiteral("moreStories_ques_back")));
  back->addTarget(pane, [guard](Button*) {
    // The button is always enabled, so the history is checked here; without an earlier page the
    // press does nothing.
    if (guard && guard->canGoBack()) guard->goBack();
  });
  auto* reload = new Button(QRectF(770, 0, 50, 50), strip);
  reload->setObjectName(QStringLiteral("reloadAction"));
  reload->setImage(UIImage::named(QStringLiteral("moreStories_ques_reload")));
  reload->addTarget(pane, [guard](Button*) {
    if (!guard) return;
    // Takes down the overlay of a load still running; didStartLoad puts up a new one when the
    // reload begins.
    ProgressHUD::hideHUDForView(guard, false);
    guard->reload();
  });
  pane->setView(v);
  // Comes after the callbacks are set, so that the start of this first load is not missed.
  web->loadRequest(QUrl(faqPageAddress()));
  pushPSSViewController(pane);
}

// --- rating, about, sharing ---------------------------------------------------------

void UserSettingViewController::markApp() {
  // The store page opens only when userAnswered returns true.
  if (RatingPrompt::userAnswered(1)) AppDelegate::openExternalUrl(QUrl(RatingPrompt::storeUrl()));
}

void UserSettingViewController::showAboutView() {
  auto* about = new AppAboutViewController();
  // The width matches the other pushed pages, and the height is that of this pane.
  View::setFrameOf(about->view(), QRectF(0, 0, 820, view()->height()));
  pushPSSViewController(about);
}

void UserSettingViewController::shareApp() {
  // With a parent the panel lies over the parent's whole view and is not confined to this pane.
  ViewController* centre = parentViewController() ? parentViewController() : this;
  // One panel at a time: an open one is closed before its pointer is replaced.
  if (sharePanel) sharePanel->close();
  // The platform names come back in didSelectSnsPlatform, which compares them as plain strings; a
  // name added here needs a branch there to get its own title or text.
  sharePanel = ShareClient::presentSnsIconSheetView(
      centre->view(), ShareClient::appKey(), kShareLead, UIImage::named(QStringLiteral("shareAppIcon")),
      {QStringLiteral("qq"), QStringLiteral("qzone"), QStringLiteral("wxtimeline"), QStringLiteral("wxsession"),
       QStringLiteral("tencent"), QStringLiteral("sina"), QStringLiteral("email")},
      this);
  Analytics::event(QStringLiteral("enter_appstore_reviews"));
}

// Fills in the share data, in place, for the platform that was picked. The link resource is set
// for all of them; each branch then adds only the fields listed for its platform, and a name
// without a branch keeps the link resource alone.
void UserSettingViewController::didSelectSnsPlatform(const QString& platform, ShareData& data) {
  const QString page = productPageAddress();
  data.urlResource = ShareUrlResource{1, page};
  // Gives the lead sentence, a colon and the address as one text. Both values go into a single arg
  // call, so a percent sign and digit inside the address are not taken for a place marker.
  const QString textWithLink = QStringLiteral("%1%2").arg(kShareLead + QStringLiteral(":"), page);
  if (platform == QLatin1String("qzone") || platform == QLatin1String("qq") || platform == QLatin1String("wxsession")) {
    data.title = kShareTitle;
    data.url = page;
  } else if (platform == QLatin1String("wxtimeline")) {
    // Here the title carries the lead sentence, where the other platforms with a title get the
    // short name.
    data.title = kShareLead + QStringLiteral(":");
    data.url = page;
    data.wxTimelineUrlResource = ShareUrlResource{1, page};
  } else if (platform == QLatin1String("tencent")) {
    data.text = textWithLink;
    data.title = kShareTitle;
  } else if (platform == QLatin1String("sina")) {
    // Text only: the title is left as it came.
    data.text = textWithLink;
  } else if (platform == QLatin1String("email")) {
    // Drops the picture, so the mail consists of the title and the text with the address in it.
    data.image = QPixmap();
    data.text = textWithLink;
    data.title = kShareTitle;
  }
  Analytics::event(QStringLiteral("WenloApp_share"), platform);
}

// Forgets the closed panel, so that neither the next shareApp nor the destructor closes it a
// second time.
void UserSettingViewController::didCloseSharePanel() { sharePanel = nullptr; }
