// Screens of the shared views and of the UI kit.
#include <QJsonArray>
#include <QJsonObject>

#include "DemoScenery.h"
#include "RootScreen.h"
#include "ScreenRegistry.h"
#include "StandInServer.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "player/SongPlayPanelView.h"
#include "player/SongViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Carousel.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/Window.h"
#include "views/AttributedLabel.h"
#include "views/ErrorPageView.h"
#include "views/LoadCell.h"
#include "views/QivViewUtil.h"
#include "views/ShadowView.h"
#include "views/StoshelIndicator.h"
#include "views/VKPushedView.h"
#include "views/cellPanel.h"

namespace {

// A story row laid out as the shared story row lays itself out, for pictures
// of the action panel (the row class itself belongs to the lists).
struct DemoStory {
  // The glyph and the colours top and bottom go unchanged to DemoScenery::cover. An empty chapters
  // string is allowed and moves the row's likes line up.
  QString name, age, chapters, likes, glyph, top, bottom;
  int mark;  // 0 downloaded, -1 downloading, -3 none
  bool playing;
  bool fav;
};

// Builds the whole row in its constructor with fixed frames for a row of 820 x 114. The frames
// don't follow a resize, so another row size means changing the numbers here, the height in
// DemoRows and the resize in the single-row screen together.
class DemoStoryRow : public TableViewCell {
 public:
  // The story is read only while the constructor runs and no reference to it is kept. Later
  // changes to a story wouldn't reach a row that already exists.
  explicit DemoStoryRow(const DemoStory& s) : TableViewCell(Style::Default, "SongCell") {
    setSelectionStyle(SelectionStyle::None);
    QWidget* c = contentView();
    auto* cover = new ImageView(QRectF(20, 13, 88, 88), c);
    cover->setImage(DemoScenery::cover(s.glyph, s.top, s.bottom));
    cover->setCornerRadius(15);
    // The name starts at 130, in line with the texts below it. With a state mark the 17 wide
    // picture takes that place, and the name moves to 152, which is 130 + 17 and a gap of 5.
    int nameX = 130;
    if (s.mark != -3) {
      auto* mark = new ImageView(QRectF(130, 13, 17, 17), c);
      mark->setImage(UIImage::named(s.mark == 0 ? "scene_songState_downloaded" : "scene_songState_downloading"));
      nameX = 152;
    }
    auto* name = new Label(QRectF(nameX, 11.5, 560, 20), c);
    name->setText(s.name);
    name->setFont(UIFont::boldSystemFont(18));
    name->setTextColor(UIColor::grey(0.45));
    auto* age = new Label(QRectF(130, 39.5, 220, 20), c);
    age->setText(s.age);
    age->setFont(UIFont::systemFont(13));
    age->setTextColor(UIColor::grey(0.52));
    auto* chapters = new Label(QRectF(130, 59.5, 600, 20), c);
    chapters->setText(s.chapters);
    chapters->setFont(UIFont::systemFont(13));
    chapters->setTextColor(UIColor::grey(0.52));
    // Without a chapters text the likes line moves up into the free space. The first story has
    // one, so its likes sit at 87; the second has none, so they sit at 67. The chapters label is
    // made in both cases and is just empty in the second.
    const qreal likeY = s.chapters.isEmpty() ? 67 : 87;
    auto* digup = new ImageView(QRectF(130, likeY, 16, 14), c);
    digup->setImage(UIImage::named("scene_digup"));
    auto* likes = new Label(QRectF(148, likeY, 220, 14), c);
    likes->setText(s.likes);
    likes->setFont(UIFont::systemFont(13));
    likes->setTextColor(UIColor::grey(0.52));
    auto* play = new Button(QRectF(715, 0, 45, 114), c);
    play->setImage(UIImage::named(s.playing ? "scene_play_selected" : "scene_play_nomal"));
    auto* download = new Button(QRectF(625, 0, 45, 114), c);
    // The button has a picture for each state, with -3 falling through to the plain download one.
    // This differs from the small mark beside the name, which isn't created at all for -3.
    download->setImage(UIImage::named(s.mark == 0 ? "scene_downloaded"
                                                  : s.mark == -1 ? "scene_downloading" : "scene_download"));
    // The panel starts at x 820, exactly at the right edge of the row, and reaches to 1030. It
    // therefore lies outside the row's width until it is slid out.
    panel = new cellPanel(QRectF(820, 0, 210, 114), 2, c);
    panel->setBackgroundColor(UIColor::rgb255(210, 243, 249));
    panel->button1->setImage(UIImage::named(s.fav ? "scene_fav" : "scene_unFav"));
    panel->button2->setImage(UIImage::named("scene_add"));
    // Spans 775 to 820, so its right edge touches the panel's starting edge. The button is handed
    // to both slide calls of the panel.
    toggle = new Button(QRectF(775, 0, 45, 114), c);
    toggle->setImage(UIImage::named("scene_moreBtnPanel_out"));
    auto* line = new View(QRectF(20, 113, 800, 1), c);
    line->setBackgroundColor(UIColor::rgb255(217, 238, 239));
    // The direction is decided by asking the panel at the moment of the click, not from a flag
    // kept here. A panel that a screen slid out directly is thus slid back in by the first click.
    toggle->addTarget(this, [this](Button*) {
      if (panel->isOut()) panel->inMoreButtonViewAnimated(toggle, true);
      else panel->outMoreButtonViewAnimated(toggle, true);
    });
  }
  // Both pointers are public because the action panel screens call the panel's slide method from
  // outside and pass the toggle along with it.
  cellPanel* panel;
  Button* toggle;
};

// The list is built on the first call and the same one is returned from then on, so references
// into it stay valid. Screens pick stories by position: 0 fills the detail pane, 1 is the row
// whose panel slides out in the list, 3 is the single row. Reordering the entries changes those
// pictures.
const QList<DemoStory>& demoStories() {
  static const QList<DemoStory> s{
      {QStringLiteral("小熊的月亮船"), QStringLiteral("3-6岁"), QStringLiteral("共12集"), QStringLiteral("2381"),
       "nightlight", "#A98BFF", "#7C5CE0", 0, true, true},
      {QStringLiteral("森林里的音乐会"), QStringLiteral("2-5岁"), QString(), QStringLiteral("986"), "music_note",
       "#7CCF5B", "#56AE38", -3, false, false},
      {QStringLiteral("小蝌蚪找妈妈"), QStringLiteral("3-6岁"), QString(), QStringLiteral("5120"), "water",
       "#5ED8DB", "#34B5BC", -1, false, false},
      {QStringLiteral("勇敢的小火车"), QStringLiteral("4-7岁"), QStringLiteral("共8集"), QStringLiteral("743"),
       "train", "#FFAD1F", "#E88F00", -3, false, true},
      {QStringLiteral("月亮婆婆晚安曲"), QStringLiteral("0-3岁"), QString(), QStringLiteral("1562"), "bedtime",
       "#FF7EA0", "#E85A80", 0, false, false},
      {QStringLiteral("恐龙宝宝去上学"), QStringLiteral("4-8岁"), QStringLiteral("共20集"), QStringLiteral("3304"),
       "pets", "#73E1E6", "#5ED8DB", -3, false, false},
  };
  return s;
}

// Feeds a table from demoStories() and keeps no state of its own, so one object can serve as both
// data source and delegate. QObject stands last among the bases, which works only as long as the
// class has no Q_OBJECT macro, since moc needs QObject first.
class DemoRows : public TableViewDataSource, public TableViewDelegate, public QObject {
 public:
  // This count is the bound for the unchecked index in cellForRowAtIndexPath, so both have to read
  // the same list.
  qint64 numberOfRowsInSection(TableView*, qint64) override { return demoStories().size(); }
  // Each call builds a new row and none is reused, so asking this object for a row never gives the
  // one already on screen.
  TableViewCell* cellForRowAtIndexPath(TableView*, const IndexPath& p) override {
    return new DemoStoryRow(demoStories()[int(p.row)]);
  }
  // Matches the height that DemoStoryRow is drawn for, with its separator at y 113. Six rows take
  // 684, more than the 574 high tables here, so the list runs past the bottom edge.
  qreal heightForRowAtIndexPath(TableView*, const IndexPath&) override { return 114; }
};

// A pane of the given width with its title strip, filled by fill.
class PaneController : public ViewController {
 public:
  // The fill function is only stored here and runs in loadView. Whatever it captures must still be
  // alive then.
  PaneController(const QString& title, int width, std::function<void(View*)> fill = {})
      : title_(title), width_(width), fill_(std::move(fill)) {}
 protected:
  // The box is filled before it is handed over with setView, so the controller receives a finished
  // view. An empty fill is skipped, which leaves a bare pane for the caller to add to. Its height
  // of 624 is the 50 that callers leave free at the top plus the 574 of their content.
  void loadView() override {
    auto* box = new VKPushedView(QRectF(0, 0, width_, 624), title_);
    if (fill_) fill_(box);
    setView(box);
  }
 private:
  QString title_;
  int width_;
  std::function<void(View*)> fill_;
};

// The app's root screen on the mine tab with a pane pushed on the mine stack
// (the stack dims under it); answers the pane's box.
View* pushedPane(ScreenContext& ctx, const QString& title, std::function<void(View*)> fill = {}, int width = 820) {
  // The reset comes before everything else, and the shared delegate is fetched again only for the
  // push below. The root screen has to be set up in between, because the pane is pushed on a stack
  // reached through that delegate.
  AppDelegate::resetShared();
  StandInServer::shared();
  RootScreen::mineTab(ctx);
  auto* pane = new PaneController(title, width, std::move(fill));
  AppDelegate::shared()->psstackedVC->pushViewController(pane, nullptr, false);
  // The cast holds because loadView always sets a VKPushedView as the pane's view. Callers get the
  // box itself, so the frames of children they add count from the pane's top left corner.
  return static_cast<View*>(pane->view());
}

// An owner that shows its error page in the list area.
class ErrorOwner : public ErrorPageViewDelegate, public QObject {
 public:
  // Has to be set before the page is shown, since viewToShowErrorPage answers this pointer as it
  // is, null included.
  QWidget* area = nullptr;
  QWidget* viewToShowErrorPage() override { return area; }
  // Empty, so a retry asked for by the page sends nothing and the picture stays as it is.
  void resendRequest() override {}
};

// The page is created without a parent; the place for it comes from the delegate's
// viewToShowErrorPage. That is why the area, the owner and setDelegate all come before
// showErrorPageWithType. The null result goes with a picture built in the app window, while
// screens that build a loose widget return that widget.
QWidget* errorPageScreen(ScreenContext& ctx, qint64 kind, const QString& title) {
  View* pane = pushedPane(ctx, title);
  auto* area = new View(QRectF(0, 50, 820, 574), pane);
  area->setBackgroundColor(UIColor::rgb255(246, 254, 255));
  auto* owner = new ErrorOwner;
  owner->area = area;
  // The owner has no parent, so it is handed to the context instead of being tied to this
  // function, which returns while the page still refers to it.
  ctx.keep(owner);
  auto* page = new ErrorPageView(QRectF(0, 0, 820, 574), UIColor::rgb255(246, 254, 255));
  page->setDelegate(owner);
  page->showErrorPageWithType(kind);
  return nullptr;
}

View* listPane(ScreenContext& ctx, const QString& title, DemoRows** rowsOut = nullptr) {
  View* pane = pushedPane(ctx, title);
  auto* table = new TableView(QRectF(0, 50, 820, 574), pane);
  // Screens find the table again under this name with findChild, as listPane returns only the
  // pane. Renaming it here would make those lookups return null.
  table->setObjectName("table");
  table->setBackgroundColor(UIColor::rgb255(246, 254, 255));
  auto* rows = new DemoRows;
  ctx.keep(rows);
  table->setDataSource(rows);
  table->setTableDelegate(rows);
  // Comes after both setters, because the row count and the rows come from the data source and the
  // height from the delegate.
  table->reloadData();
  if (rowsOut) *rowsOut = rows;
  return pane;
}

}  // namespace

// The five error page screens share errorPageScreen and differ only in the kind and the pane title
// they pass.
SCREEN(error_page_no_network, "error-page-no-network", "error page, kind 0 (no network; a tap retries)") {
  return errorPageScreen(ctx, ErrorPageView::NoNetwork, QStringLiteral("故事列表"));
}
SCREEN(error_page_load_error, "error-page-load-error", "error page, kind -1 (load error; a tap retries)") {
  return errorPageScreen(ctx, ErrorPageView::LoadError, QStringLiteral("故事列表"));
}
SCREEN(error_page_no_content, "error-page-no-content", "error page, kind -2 (no content)") {
  return errorPageScreen(ctx, ErrorPageView::NoContent, QStringLiteral("我的收藏"));
}
SCREEN(error_page_no_content_scene, "error-page-no-content-scene", "error page, kind -3 (no content in a scene)") {
  return errorPageScreen(ctx, ErrorPageView::NoContentScene, QStringLiteral("睡前故事"));
}
SCREEN(error_page_net_error, "error-page-net-error", "error page, kind -4 (network error)") {
  return errorPageScreen(ctx, ErrorPageView::NetError, QStringLiteral("故事列表"));
}

SCREEN(story_row_action_panel, "story-row-action-panel",
       "story rows in a list pane; the second row's action panel slid out") {
  View* pane = listPane(ctx, QStringLiteral("最近播放"));
  auto* table = pane->findChild<TableView*>("table");
  // The row is asked of the table and not of DemoRows, which would build a second row outside the
  // table. The cast is valid because DemoRows creates nothing but DemoStoryRow. Row 1 is the
  // second story, counted from 0.
  auto* row = static_cast<DemoStoryRow*>(table->cellForRowAtIndexPath(IndexPath::forRow(1)));
  row->panel->outMoreButtonViewAnimated(row->toggle, false);
  return nullptr;
}

SCREEN(story_row_action_panel_row, "story-row-action-panel-row", "one story row (820 x 114) with its panel out") {
  auto* row = new DemoStoryRow(demoStories()[3]);
  // No table sizes this row, so it gets the width its frames are drawn for and the height DemoRows
  // would report.
  row->resize(820, 114);
  row->panel->outMoreButtonViewAnimated(row->toggle, false);
  // The row has no parent, so it is given to the context before being returned as the picture.
  ctx.keep(row);
  return row;
}

SCREEN(kit_alert, "kit-alert", "alert with a cancel and a further button") {
  listPane(ctx, QStringLiteral("我的下载"));
  auto* a = new AlertView(QStringLiteral("删除"), QStringLiteral("是否删除这个故事？"), QStringLiteral("取消"),
                          {QStringLiteral("删除")});
  a->show();
  return nullptr;
}

SCREEN(kit_alert_text_field, "kit-alert-text-field", "alert with a text field and three buttons") {
  listPane(ctx, QStringLiteral("我的场景"));
  auto* a = new AlertView(QStringLiteral("新建场景"), QStringLiteral("给新的场景起个名字吧"),
                          QStringLiteral("取消"), {QStringLiteral("确定"), QStringLiteral("再想想")});
  // The style is chosen before the alert is shown and before textFieldAtIndex(0) is called, since
  // it is the style that asks for a text field.
  a->setAlertViewStyle(AlertView::Style::PlainTextInput);
  a->show();
  a->textFieldAtIndex(0)->setPlaceholderText(QStringLiteral("比如：睡前故事"));
  return nullptr;
}

SCREEN(kit_action_sheet, "kit-action-sheet", "action sheet shown from a button, arrow pointing at it") {
  View* pane = listPane(ctx, QStringLiteral("我的下载"));
  auto* sheet = new ActionSheet(QStringLiteral("排序方式"), QStringLiteral("取消"), QString(),
                                {QStringLiteral("按下载时间"), QStringLiteral("按故事名称"), QStringLiteral("按分类")});
  // The anchor is a bare rectangle in the pane's coordinates. It ends at y 42, so it lies in the
  // title strip, above the list that starts at 50.
  sheet->showFromRect(QRect(700, 8, 100, 34), pane, false);
  return nullptr;
}

SCREEN(kit_popover, "kit-popover", "popover with a list, arrow pointing down at the play panel's sleep-timer button") {
  // These are the same first steps as in pushedPane, but no pane is pushed afterwards. The mine
  // tab and its play panel must be in place before the timer button is looked up further down.
  AppDelegate::resetShared();
  StandInServer::shared();
  RootScreen::mineTab(ctx);
  auto* content = new ViewController;
  auto* v = new View;
  v->setBackgroundColor(QColor(255, 255, 255));
  auto* title = new Label(QRectF(0, 0, 240, 40), v);
  title->setText(QStringLiteral("定时关闭"));
  title->setFont(UIFont::boldSystemFont(17));
  title->setTextColor(UIColor::rgb255(74, 90, 106));
  title->setTextAlignment(Qt::AlignHCenter);
  const QStringList items{QStringLiteral("不开启"), QStringLiteral("播完1个故事"), QStringLiteral("15分钟后"),
                          QStringLiteral("30分钟后")};
  for (int i = 0; i < items.size(); ++i) {
    // Rows are 44 apart and start below the 40 high title. The last one, i = 3, begins at 176 and
    // ends at 216, inside the popover's height of 224. A further row would need a taller popover.
    auto* l = new Label(QRectF(20, 44 + i * 44, 200, 40), v);
    l->setText(items[i]);
    l->setFont(UIFont::systemFont(16));
    l->setTextColor(i == 2 ? UIColor::rgb255(52, 181, 188) : UIColor::rgb255(100, 112, 124));
    // Marks the third entry as the chosen one, matching its teal text. Its label spans 132 to 172
    // and the 20 high tick 142 to 162, so both have their middle at 152.
    if (i == 2) {
      auto* check = new ImageView(QRectF(200, 54 + i * 44, 20, 20), v);
      check->setImage(UIImage::fromRecipe(QJsonObject{{"size", QJsonArray{20, 20}}, {"glyph", "check"},
                                                      {"glyphColor", "teal"}, {"glyphScale", 1.0}}));
    }
  }
  content->setView(v);
  auto* pop = new Popover(content);
  pop->setPopoverContentSize(QSize(240, 224));
  // From the play panel's sleep-timer button.
  QWidget* root = ctx.window()->rootView();
  // Taken from the live play panel, so the arrow follows the button if its place in the panel
  // changes.
  Button* timer = AppDelegate::shared()->songVC->songPlayPanelView->timeQuantityButton;
  // The button sits deeper in the widget tree, so its corner is mapped to the root view, the
  // widget the rectangle is given for. QWidget::mapTo requires root to be an ancestor of the
  // button.
  pop->presentPopoverFromRect(QRect(timer->mapTo(root, QPoint(0, 0)), timer->size()), root,
                              Popover::ArrowDirection::Down, false);
  return nullptr;
}

SCREEN(kit_progress_hud, "kit-progress-hud", "progress overlay over a list with the animated indicator") {
  View* pane = listPane(ctx, QStringLiteral("故事列表"));
  // The overlay is added to the pane and not to the window's root view, unlike the toast in
  // kit_toast.
  auto* hud = ProgressHUD::showHUDAddedTo(pane, false);
  hud->setMode(ProgressHUD::Mode::CustomView);
  hud->setCustomView(new StoshelIndicator);
  hud->setLabelText(QStringLiteral("正在加载..."));
  return nullptr;
}

SCREEN(kit_toast, "kit-toast", "toast over a list pane and a badge on the mine tab") {
  listPane(ctx, QStringLiteral("我的收藏"));
  Toast::showToast(QStringLiteral("已收藏"), ctx.window()->rootView(), false, 60);
  QWidget* root = ctx.window()->rootView();
  Button* mine = AppDelegate::shared()->headVC->mineBtn;
  auto* badge = new BadgeView(root);
  badge->setBadgeValue(3);
  // The badge is a child of the root view, so its place is mapped from the button. It starts 30
  // left of the button's right edge and is 30 wide, so the two right edges line up, with the badge
  // 4 below the button's top.
  badge->setGeometry(QRect(mine->mapTo(root, QPoint(mine->width() - 30, 4)), QSize(30, 22)));
  badge->show();
  return nullptr;
}

SCREEN(kit_list_rows, "kit-list-rows", "load-more row (loading, failed), end-of-list row, empty-list picture") {
  View* pane = pushedPane(ctx, QStringLiteral("故事列表"));
  auto* area = new View(QRectF(0, 50, 820, 574), pane);
  area->setBackgroundColor(UIColor::rgb255(246, 254, 255));
  // The rows stand outside any table here, so parent, frame and visibility are set by hand.
  // QWidget::setParent leaves a widget hidden, which is why show() follows it for each row.
  auto* loading = new LoadCell;
  loading->setParent(area);
  loading->setGeometry(0, 20, 820, 48);
  loading->show();
  loading->setType(8);
  // The spinner is started by a call of its own; the failed row below gets only its type.
  loading->spinner->startAnimating();
  auto* failed = new LoadCell;
  failed->setParent(area);
  failed->setGeometry(0, 80, 820, 48);
  failed->show();
  failed->setType(10);
  // The point is the middle of the 820 x 52 frame set just below. The two have to change together.
  auto* end = new WarningCell("WarningCell", QPointF(410, 26));
  end->setParent(area);
  end->setGeometry(0, 140, 820, 52);
  end->show();
  auto* empty = new EmptyView(QRectF(0, 210, 820, 330), area);
  empty->addEmptyWarn(QString());
  return nullptr;
}

SCREEN(kit_indicators, "kit-indicators", "frames of the busy indicators and the attributed label") {
  auto* v = new View(QRectF(0, 0, 700, 260));
  v->setBackgroundColor(QColor(255, 255, 255));
  for (int i = 1; i <= 16; ++i) {
    auto* f = new ImageView(QRectF(10 + ((i - 1) % 8) * 85, 10 + ((i - 1) / 8) * 40, 75, 30), v);
    f->setImage(UIImage::named(QString("indicator_%1").arg(i)));
  }
  for (int i = 1; i <= 3; ++i) {
    auto* f = new ImageView(QRectF(10 + (i - 1) * 85, 110, 75, 30), v);
    f->setImage(UIImage::named(QString("waitindicator_%1").arg(i)));
  }
  auto* att = new AttributedLabel(QRectF(10, 170, 680, 40), v);
  att->setFont(UIFont::systemFont(18));
  att->setTextColor(UIColor::rgb255(74, 90, 106));
  att->setText(QStringLiteral("书房里有 128 本绘本"));
  // The range counts characters of the text set just above: four characters and a space come
  // first, so 5 with length 3 covers "128". The bold font below uses the same range. A changed
  // text needs the numbers counted again.
  att->setColor(UIColor::rgb255(255, 173, 31), 5, 3);
  att->setFont(UIFont::boldSystemFont(24), 5, 3);
  att->setStyle(1, 9, 2);
  ctx.keep(v);
  return v;
}

SCREEN(kit_pushed_view, "kit-pushed-view", "pushed-pane header box with its title strip") {
  View* box = pushedPane(ctx, QStringLiteral("意见反馈"));
  auto* field = new TextField(QRectF(40, 80, 740, 44), box);
  field->setPlaceholderText(QStringLiteral("写下你的意见和建议"));
  auto* send = new Button(QRectF(660, 140, 120, 44), box);
  send->setBackgroundColor(UIColor::rgb255(94, 216, 219));
  // Half of the height of 44, which makes the ends of the button fully round.
  send->setCornerRadius(22);
  send->setTitle(QStringLiteral("发送"));
  send->setTitleFont(UIFont::boldSystemFont(17));
  return nullptr;
}

SCREEN(kit_pull_to_refresh, "kit-pull-to-refresh", "story list refreshing after a pull-down, load-more row at its end") {
  View* pane = listPane(ctx, QStringLiteral("故事列表"));
  auto* table = pane->findChild<TableView*>("table");
  auto* header = new PullRefreshView(table, PullRefreshView::Position::Top);
  header->setTexts(QStringLiteral("下拉刷新..."), QStringLiteral("放手开始刷新"), QStringLiteral("加载中..."));
  header->setDateFormat(QString());
  header->setBackgroundColor(UIColor::rgb255(246, 254, 255));
  // Called once the texts and colours are in place. Nothing here ends the loading, so the header
  // stays in that state for the picture.
  header->beginLoading();
  return nullptr;
}

namespace {
// Supplies the four banners of the carousel, each drawn from a recipe. The item count must match
// the length of the four arrays below, which are indexed without a check.
class Banners : public CarouselDataSource, public QObject {
 public:
  qint64 numberOfItemsInCarousel(Carousel*) override { return 4; }
  QWidget* viewForItemAtIndex(Carousel*, qint64 i, QWidget* reuse) override {
    // QJsonValue reads a const char* as UTF-8, so these titles come out right only while the
    // source is saved and compiled as UTF-8.
    static const char* titles[] = {"钢琴曲", "经典童话", "睡前故事", "儿歌大全"};
    static const char* glyphs[] = {"piano", "castle", "bedtime", "music_note"};
    static const char* tops[] = {"#A98BFF", "#FF7EA0", "#5ED8DB", "#FFAD1F"};
    static const char* bottoms[] = {"#7C5CE0", "#E85A80", "#34B5BC", "#E88F00"};
    // A view handed back for reuse can be cast because this method gives out nothing but
    // ImageViews. The whole picture is set again afterwards, so nothing of the earlier banner
    // remains.
    auto* v = reuse ? static_cast<ImageView*>(reuse) : new ImageView(QRectF(0, 0, 528, 259));
    v->setCornerRadius(20);
    // The pale circle and the glyph share one rectangle, with the glyph listed after the circle
    // and scaled to 0.6, so it sits within it. The two texts keep to the left, ending at x 320,
    // before the circle begins at 330.
    v->setImage(UIImage::fromRecipe(QJsonObject{
        {"size", QJsonArray{528, 259}},
        {"shape", "rect"},
        {"fill", QJsonArray{tops[i], bottoms[i]}},
        {"layers", QJsonArray{QJsonObject{{"rect", QJsonArray{330, 40, 180, 180}}, {"shape", "circle"},
                                          {"fill", "#FFFFFF33"}},
                              QJsonObject{{"rect", QJsonArray{330, 40, 180, 180}}, {"glyph", glyphs[i]},
                                          {"glyphColor", "white"}, {"glyphScale", 0.6}},
                              QJsonObject{{"rect", QJsonArray{40, 80, 280, 60}}, {"text", titles[i]},
                                          {"textSize", 40}, {"bold", true}, {"textColor", "white"},
                                          {"align", "left"}},
                              QJsonObject{{"rect", QJsonArray{40, 140, 280, 30}},
                                          {"text", QStringLiteral("精选好故事，天天听不停")},
                                          {"textSize", 18}, {"textColor", "#FFFFFFDD"}, {"align", "left"}}}}}));
    return v;
  }
};
}  // namespace

SCREEN(kit_carousel, "kit-carousel", "cover-flow banner carousel (528 x 259 items, wrap-around) in a pane") {
  View* pane = pushedPane(ctx, QStringLiteral("精选"));
  auto* banners = new Banners;
  ctx.keep(banners);
  // One 528 wide item leaves 292 of the 820 width for its neighbours, and the height of 297 leaves
  // 38 beyond the item's 259.
  auto* carousel = new Carousel(QRectF(0, 50, 820, 297), pane);
  carousel->setType(Carousel::Type::CoverFlow);
  carousel->setItemWidth(528);
  carousel->setSpacing(0.7);
  carousel->setTilt(0.5);
  carousel->setWrapEnabled(true);
  // Set after the type, spacing and wrap-around, and followed by the reload that asks for the
  // banners.
  carousel->setDataSource(banners);
  carousel->reloadData();
  return nullptr;
}

namespace {
// The content of a story's detail pane: cover, name, lines and a short text.
void fillStoryDetail(View* box) {
  // Refers into the static list, so it remains valid. The frames below end at x 590 at most, which
  // suits the 620 wide pane this is used for.
  const DemoStory& s = demoStories()[0];
  auto* cover = new ImageView(QRectF(30, 80, 150, 150), box);
  cover->setImage(DemoScenery::cover(s.glyph, s.top, s.bottom));
  cover->setCornerRadius(24);
  auto* name = new Label(QRectF(205, 86, 380, 30), box);
  name->setText(s.name);
  name->setFont(UIFont::boldSystemFont(22));
  name->setTextColor(UIColor::grey(0.35));
  const QStringList lines{QStringLiteral("适合年龄：") + s.age, s.chapters, QStringLiteral("主播：月亮姐姐")};
  for (int i = 0; i < lines.size(); ++i) {
    // The lines start at 128, 154 and 180, and the last ends at 202, just above the play button at
    // 212. A story without chapters would leave an empty middle line, as the positions don't close
    // up; the first story has them.
    auto* l = new Label(QRectF(205, 128 + i * 26, 380, 22), box);
    l->setText(lines[i]);
    l->setFont(UIFont::systemFont(15));
    l->setTextColor(UIColor::grey(0.52));
  }
  auto* play = new Button(QRectF(205, 212, 130, 40), box);
  play->setBackgroundColor(UIColor::rgb255(94, 216, 219));
  play->setCornerRadius(20);
  play->setTitle(QStringLiteral("播放全部"));
  play->setTitleFont(UIFont::boldSystemFont(16));
  auto* about = new Label(QRectF(30, 262, 560, 120), box);
  about->setNumberOfLines(0);
  about->setFont(UIFont::systemFont(15));
  about->setTextColor(UIColor::rgb255(100, 112, 124));
  about->setText(QStringLiteral("小熊每天晚上都坐着月亮船去看星星。这一次，它要把一颗迷路的小星星送回家。"
                                "十二个温柔的睡前故事，陪宝宝慢慢进入甜甜的梦乡。"));
}
}  // namespace

SCREEN(stacked_panes, "stacked-panes", "two panes pushed on the mine stack, each with its dimming layer") {
  // Created before the pane because the fill function captures this pointer and sets it on the
  // table while the pane's view is being loaded.
  auto* rows = new DemoRows;
  ctx.keep(rows);
  pushedPane(ctx, QStringLiteral("我的下载"), [rows](View* box) {
    auto* table = new TableView(QRectF(0, 50, 820, 574), box);
    table->setBackgroundColor(UIColor::rgb255(246, 254, 255));
    table->setDataSource(rows);
    table->setTableDelegate(rows);
    table->reloadData();
  });
  // The second pane goes straight onto the stack. Calling pushedPane again would reset the shared
  // delegate and set up the root screen anew, so the first pane wouldn't be under it.
  AppDelegate::shared()->psstackedVC->pushViewController(
      new PaneController(QStringLiteral("故事详情"), 620, fillStoryDetail), nullptr, false);
  return nullptr;
}

SCREEN(kit_date_picker, "kit-date-picker", "date wheel (320 x 216) in a popover under a birthday button") {
  View* pane = pushedPane(ctx, QStringLiteral("宝贝信息"));
  auto* label = new Label(QRectF(60, 90, 120, 44), pane);
  label->setText(QStringLiteral("宝贝生日"));
  label->setFont(UIFont::boldSystemFont(18));
  label->setTextColor(UIColor::rgb255(74, 90, 106));
  auto* button = new Button(QRectF(180, 90, 220, 44), pane);
  button->setTitle(QStringLiteral("2021-05-20"));
  button->setTitleColor(UIColor::rgb255(52, 181, 188));
  button->setTitleFont(UIFont::systemFont(18));
  button->setBorder(1.5, UIColor::rgb255(217, 238, 239));
  button->setCornerRadius(10);
  auto* content = new ViewController;
  auto* picker = new DatePicker(QRectF(0, 0, 320, 216));
  // The limits are set before the date, which lies between them and is the same day as the
  // button's title. The picker's size of 320 x 216 is repeated for the popover below.
  picker->setMinimumDate(QDate(2017, 10, 12));
  picker->setMaximumDate(QDate(2027, 10, 12));
  picker->setDate(QDate(2021, 5, 20));
  content->setView(picker);
  auto* pop = new Popover(content);
  pop->setPopoverContentSize(QSize(320, 216));
  // The button is a direct child of the pane, so its geometry is already in the pane's coordinates
  // and needs no mapping, unlike in kit_popover.
  pop->presentPopoverFromRect(button->geometry(), pane, Popover::ArrowDirection::Up, false);
  return nullptr;
}

SCREEN(kit_navigation, "kit-navigation", "navigation controller: its bar with a title view and back button") {
  // Serves as the bottom of the navigation stack, so that the second controller has a screen to go
  // back to. It needs only a title.
  auto* first = new ViewController;
  first->setTitle(QStringLiteral("设置"));
  auto* nav = new NavigationController(first);
  auto* second = new ViewController;
  second->navigationItem().titleView = QivViewUtil::createNaviTitleView(QStringLiteral("关于我们"));
  auto* v = new View;
  v->setBackgroundColor(UIColor::rgb255(246, 254, 255));
  // The logo, the labels and the text are all centred on x 512: 442 + 70, 312 + 200 and 212 + 300.
  // That is the middle of a 1024 wide screen, and the frames are fixed to it.
  auto* logo = new ImageView(QRectF(442, 90, 140, 140), v);
  logo->setImage(UIImage::fromRecipe(QJsonObject{{"size", QJsonArray{140, 140}}, {"shape", "circle"},
                                                 {"fill", "white"}, {"lip", "aqua"}, {"lipHeight", 4},
                                                 {"glyph", "auto_stories"}, {"glyphColor", "teal"},
                                                 {"glyphScale", 0.5}}));
  auto* name = new Label(QRectF(312, 250, 400, 40), v);
  name->setText(QStringLiteral("文乐故事"));
  name->setFont(UIFont::boldSystemFont(28));
  name->setTextColor(UIColor::rgb255(52, 181, 188));
  name->setTextAlignment(Qt::AlignHCenter);
  auto* version = new Label(QRectF(312, 292, 400, 24), v);
  version->setText(QStringLiteral("版本 1.0"));
  version->setFont(UIFont::systemFont(15));
  version->setTextColor(UIColor::rgb255(138, 153, 166));
  version->setTextAlignment(Qt::AlignHCenter);
  auto* text = new Label(QRectF(212, 340, 600, 60), v);
  text->setNumberOfLines(0);
  text->setFont(UIFont::systemFont(18));
  text->setTextColor(UIColor::rgb255(74, 90, 106));
  text->setTextAlignment(Qt::AlignHCenter);
  text->setText(QStringLiteral("文乐故事陪伴孩子快乐成长。\n每天一个好故事，睡前听一听，做个甜甜的梦。"));
  second->setView(v);
  // This screen replaces the root itself and uses neither the shared delegate nor the mine tab.
  // The second controller is complete, title view included, before it is pushed without animation.
  ctx.showRoot(nav);
  nav->pushViewController(second, false);
  return nullptr;
}
