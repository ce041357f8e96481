// The story detail popup's body: the tab strip and the details tab with its
// description, editor's comment and tags.
#include <QFontMetricsF>
#include <QTimer>

#include <cmath>

#include "Utils/StringHelper.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "catalog/InforBriefView.h"
#include "catalog/SongInfoViewController.h"
#include "catalog/StoreController.h"
#include "download/QivSongUtil.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextBlockView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "player/SongViewController.h"

namespace {

// Height of the strip and of its tab buttons. The strip starts at y 195, so the tab contents below
// it start at 195 + 43 = 238.
constexpr qreal kTabHeight = 43;
// Tag buttons carry this base plus their index in tagsArray, so the third tag gets 502.
constexpr int kTagBase = 500;
constexpr qreal kLineLimit = 724;

QColor greyText() { return UIColor::rgb255(115, 115, 115); }

// The label always stays. Only a value that is empty or all blanks is replaced by the default
// name; a real value is shown untrimmed.
QString lineWithDefault(const QString& label, const QString& value) {
  return label + (value.trimmed().isEmpty() ? QStringLiteral("佚名") : value);
}

// The search tab searches a tag, once the now-playing view is out of the way.
void searchTag(const QString& tag) {
  // The search itself is a lambda because it runs either at once or after a delay. The tag is
  // captured by value, so it outlives the button and the popup it came from.
  AppDelegate* app = AppDelegate::shared();
  auto search = [tag] {
    // The head controller is looked up when the search runs, not when it is scheduled, since it
    // may have changed in the 300 ms between.
    AppDelegate* hub = AppDelegate::shared();
    if (!hub->headVC) return;
    // Goes through the button's own handler first, so that the search controller has a chance to
    // exist before the next line asks for it.
    hub->headVC->searchBtnClick(hub->headVC->searchBtn);
    if (hub->headVC->searchController) hub->headVC->searchController->searchStr(tag);
  };
  // toShowPlayView is called only while the view is shown, as that is the state in which it slides
  // away. In the other case there is nothing to wait for.
  if (!app->isShowPlayView || !app->songVC) {
    search();
    return;
  }
  app->songVC->toShowPlayView();  // shown: slides it away
  // The delay gives the slide time to run. With app as the context object, Qt drops the call if
  // app is destroyed first.
  QTimer::singleShot(300, app, search);
}

}  // namespace

// --- the tab strip ---------------------------------------------------------------------------

Button* SongInfoViewController::makeTab(const QString& title, qreal x, qreal width) {
  // Makes a tab in its normal and selected looks; the caller sets its name, its click target and
  // its starting state. The images are asked for at whole pixel sizes, hence the rounding.
  auto* tab = new Button(QRectF(x, 0, width, kTabHeight), songBtnsPanel);
  const QSize size(qRound(width), qRound(kTabHeight));
  tab->setBackgroundImage(UIImage::named(QStringLiteral("songInfoView_btn_unselectedLeft"), size));
  tab->setBackgroundImage(UIImage::named(QStringLiteral("songInfoView_btn_selectedLeft"), size), Button::Selected);
  tab->setTitle(title);
  tab->setTitleFont(UIFont::boldSystemFont(17));
  tab->setTitleColor(UIColor::white());
  tab->setTitleColor(UIColor::rgbF(0.29, 0.59, 0.61), Button::Selected);
  tab->setAdjustsImageWhenHighlighted(false);
  tab->show();
  return tab;
}

// Builds the strip with three tabs for a multichapter story and two for any other. The tabs
// overlap by 14 and stick out 7 at either end: -7 to 268, 254 to 530 and 516 to 791 on a strip 784
// wide. The selected tab must therefore be raised, or its neighbour would cover its edge.
void SongInfoViewController::initInfoMenuPanel() {
  songBtnsPanel = new View(QRectF(0, 195, 784, kTabHeight), showView);
  songBtnsPanel->setObjectName(QStringLiteral("songBtnsPanel"));
  if (QivSongUtil::isSongMultichapter(currentSong)) {
    // The title stays empty here; dressBodyView fills in the number of chapters.
    songListBtn = makeTab(QString(), -7, 275);
    songListBtn->setObjectName(QStringLiteral("songListBtn"));
    songListBtn->addTarget(this, [this](Button*) { songListBtnClick(); });
    songInfoBtn = makeTab(QStringLiteral("详情"), 254, 276);
    songRelateBtn = makeTab(QStringLiteral("相关"), 516, 275);
    songListBtn->setSelected(true);
    // The selected tab takes no clicks; selectTab moves this lock along with the selection.
    songListBtn->setUserInteractionEnabled(false);
    songListBtn->raise();
  } else {
    songInfoBtn = makeTab(QStringLiteral("详情"), -7, 406);
    songRelateBtn = makeTab(QStringLiteral("相关"), 385, 406);
    songInfoBtn->setSelected(true);
    songInfoBtn->setUserInteractionEnabled(false);
    songInfoBtn->raise();
  }
  songInfoBtn->setObjectName(QStringLiteral("songInfoBtn"));
  songRelateBtn->setObjectName(QStringLiteral("songRelateBtn"));
  songInfoBtn->addTarget(this, [this](Button*) { songInfoBtnClick(); });
  songRelateBtn->addTarget(this, [this](Button*) { songRelateBtnClick(); });
  songBtnsPanel->show();
}

// Brings one tab and its content to the front. The contents share one frame and stay visible, so
// switching is purely a matter of stacking order and each keeps its state while covered.
void SongInfoViewController::selectTab(Button* tab, QWidget* content) {
  for (Button* b : {songListBtn.data(), songInfoBtn.data(), songRelateBtn.data()}) {
    // A story without chapters has no list tab, so that pointer can be null.
    if (!b) continue;
    b->setSelected(b == tab);
    b->setUserInteractionEnabled(b != tab);
  }
  if (tab) tab->raise();
  if (content) content->raise();
}

void SongInfoViewController::songListBtnClick() { selectTab(songListBtn, songTabelView); }
void SongInfoViewController::songInfoBtnClick() { selectTab(songInfoBtn, inforScrollView); }
void SongInfoViewController::songRelateBtnClick() { selectTab(songRelateBtn, relateScrollView); }

// --- building and refreshing the body ------------------------------------------------------

void SongInfoViewController::dressBodyView() {
  // The build order matters: a Qt child made later lies above its earlier siblings. Details thus
  // cover the related tab, and the chapter table, if there is one, covers both, which matches the
  // tab that initInfoMenuPanel selects.
  bodyBuilt_ = true;
  initInfoMenuPanel();
  initRelateScrollPanel();
  initInforScrollView();
  if (QivSongUtil::isSongMultichapter(currentSong)) {
    initSongTableView();
    songTabelView->reloadData();
    songListBtn->setTitle(QStringLiteral("共%1集").arg(currentSong->chapterSongs.size()));
  }
}

void SongInfoViewController::removeBody() {
  // Everything of the box but the head; a tapped cover may be in it, so the
  // views go once the tap is over.
  for (QWidget* child : showView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // findChildren returns a list of its own, so taking children out of the box during the loop
    // does not disturb it.
    if (child == headView) continue;
    // The error page is only detached, while the other views are deleted.
    if (child == errorPage) {
      View::removeFromSuperview(child);
      continue;
    }
    child->hide();
    child->deleteLater();
  }
  // Until dressBodyView runs again, updateBodyView stops early instead of filling views that are
  // about to be deleted.
  bodyBuilt_ = false;
}

// Shows the current data of currentSong. For kind -11 the whole body is rebuilt each time, because
// the story may have changed between one with chapters and one without, which need different tabs.
// Other kinds refresh the views they have.
void SongInfoViewController::updateBodyView() {
  if (!isViewLoaded()) return;
  if (cellType == -11) {
    removeBody();
    dressBodyView();
  }
  if (!bodyBuilt_) return;
  updateSongInfoPanel();
  updateSongRelatedPanel();
  if (QivSongUtil::isSongMultichapter(currentSong)) {
    // The table's row count and cells come from chapterSongList, so it has to be set before the
    // reload.
    chapterSongList = currentSong->chapterSongs;
    reloadChapterCell();
  }
}

// --- the details tab --------------------------------------------------------------------------------

void SongInfoViewController::styleTextView(TextBlockView* textView, const QString& text) {
  // The full width is set again first, because the sizeToFit of an earlier pass may have changed
  // the frame. sizeToFit comes last, as the result depends on text, spacing and font.
  textView->setFrame(QRectF(textView->x(), textView->y(), 748, textView->height()));
  textView->setText(text);
  textView->setLineSpacing(5);
  textView->setFont(UIFont::systemFont(16));
  textView->setTextColor(greyText());
  textView->sizeToFit();
}

void SongInfoViewController::initInforScrollView() {
  inforScrollView = new ScrollView(QRectF(0, 238, 784, 410), showView);
  inforScrollView->setObjectName(QStringLiteral("inforScrollView"));
  inforScrollView->setBackgroundColor(UIColor::white());

  // The panels start with no height; the change methods and layoutInforContent below give them
  // their real size and place.
  introPanel = new InforBriefView(QRectF(0, 0, 784, 0), QStringLiteral("简介"));
  introPanel->setObjectName(QStringLiteral("introPanel"));
  inforScrollView->addSubview(introPanel);
  auto line = [this](const QRectF& frame, const QString& name) {
    auto* label = new Label(frame, introPanel);
    label->setObjectName(name);
    label->setFont(UIFont::systemFont(15));
    label->setTextColor(greyText());
    label->setBackgroundColor(UIColor::clear());
    return label;
  };
  writerName = line(QRectF(31, 55, 724, 20), QStringLiteral("writerName"));
  authorName = line(QRectF(31, 75, 724, 25), QStringLiteral("authorName"));
  introTextView = new TextBlockView(QRectF(27, 100, 748, 100), introPanel);
  introTextView->setObjectName(QStringLiteral("introTextView"));

  editorCommentPanel = new InforBriefView(QRectF(0, 0, 784, 0), QStringLiteral("编辑推荐"));
  editorCommentPanel->setObjectName(QStringLiteral("editorCommentPanel"));
  inforScrollView->addSubview(editorCommentPanel);
  editorCommentTextView = new TextBlockView(QRectF(27, 50, 748, 100), editorCommentPanel);
  editorCommentTextView->setObjectName(QStringLiteral("editorCommentTextView"));

  signPanel = new InforBriefView(QRectF(0, 0, 784, 100), QStringLiteral("标签"));
  signPanel->setObjectName(QStringLiteral("signPanel"));
  inforScrollView->addSubview(signPanel);
  // Without tags the panel takes no room until updateSongInfoPanel sets its height anew.
  if (StringHelper::isEmpty(currentSong->tags)) signPanel->setViewHeight(0);

  writerName->setText(lineWithDefault(QStringLiteral("作者："), currentSong->writer));
  authorName->setText(lineWithDefault(QStringLiteral("演播："), currentSong->author));
  changeIntroViewHight();
  changeEditorCommentViewHight();
  layoutInforContent();
  inforScrollView->show();
}

// The text starts at y 100, under the writer and author lines, and 5 is left below it: a text 60
// high gives a panel of 165. An empty text leaves just the 105 for title and names.
void SongInfoViewController::changeIntroViewHight() {
  styleTextView(introTextView, currentSong->text);
  introPanel->setViewHeight(currentSong->text.isEmpty() ? 105 : introTextView->height() + 105);
}

// Here the text starts at 50, so 55 is added. Without a comment the panel gets height 0 and the
// tags move up to the description.
void SongInfoViewController::changeEditorCommentViewHight() {
  styleTextView(editorCommentTextView, currentSong->editorComment);
  editorCommentPanel->setViewHeight(currentSong->editorComment.isEmpty() ? 0 : editorCommentTextView->height() + 55);
}

// The comment under the description, the tags under the comment; the
// content is as high as the three panels.
void SongInfoViewController::layoutInforContent() {
  // Reads the heights of the panels, so each must be set before this is called.
  const qreal commentTop = introPanel->y() + introPanel->height();
  editorCommentPanel->setFrame(QRectF(0, commentTop, 784, editorCommentPanel->height()));
  signPanel->setFrame(QRectF(0, commentTop + editorCommentPanel->height(), 784, signPanel->height()));
  inforScrollView->setContentSize(
      QSizeF(784, introPanel->height() + editorCommentPanel->height() + signPanel->height()));
}

// Places a tag after the previous one, or at the start of a new row. The test leaves out the 30 of
// padding in the width: after a button ending at 600, one of width 154 still fits (600 + 154 - 30
// = 724) and ends at 774 of 784. One of 155 goes to x 30, 15 below the row.
QRectF SongInfoViewController::tagButtonFrame(const QRectF& previous, qreal width) {
  if (previous.x() + previous.width() + width - 30 <= kLineLimit)
    return QRectF(previous.x() + previous.width() + 20, previous.y(), width, previous.height());
  return QRectF(30, previous.y() + previous.height() + 15, width, previous.height());
}

Button* SongInfoViewController::creatButtonWithTitel(const QString& title, const QRectF& beforeFrame) {
  const QFont font = UIFont::systemFont(14);
  // Rounded up so that a fraction of a pixel does not cut the text: 27.3 gives 28 + 30 = 58.
  const qreal width = std::ceil(QFontMetricsF(font).horizontalAdvance(title)) + 30;
  const QRectF frame = tagButtonFrame(beforeFrame, width);
  auto* button = new Button(frame, signPanel);
  button->setTitle(title);
  button->setTitleFont(font);
  button->setTitleColor(greyText());
  button->setContentHorizontalAlignment(Qt::AlignLeft);
  button->setTitleEdgeInsets(QMargins(0, 0, -14, 0));
  button->setBackgroundImage(UIImage::named(QStringLiteral("songInfoView_sign_btn"), frame.size().toSize()));
  button->addTarget(this, [this](Button* b) { tagBtnAction(b); });
  button->show();
  return button;
}

void SongInfoViewController::updateSongInfoPanel() {
  if (!inforScrollView) return;
  writerName->setText(lineWithDefault(QStringLiteral("作者："), currentSong->writer));
  authorName->setText(lineWithDefault(QStringLiteral("演播："), currentSong->author));
  changeIntroViewHight();
  changeEditorCommentViewHight();

  // Only direct children of type Button are taken, so the panel's title stays. They are hidden at
  // once because deleteLater acts only when control is back in the event loop, after the new
  // buttons are made.
  for (QWidget* old : signPanel->findChildren<Button*>(Qt::FindDirectChildrenOnly)) {
    old->hide();
    old->deleteLater();
  }
  tagsArray.clear();
  if (!StringHelper::isEmpty(currentSong->tags)) {
    // Blank entries are dropped and the rest trimmed: "a, ,b" gives two tags.
    for (const QString& tag : currentSong->tags.split(QLatin1Char(',')))
      if (!tag.trimmed().isEmpty()) tagsArray << tag.trimmed();
  }
  qreal height = 60;  // the title only
  // A made-up predecessor of width 0 ending at x 10, so that the first tag lands at 10 + 20 = 30,
  // y 50, with height 28, which the later ones inherit.
  QRectF previous(10, 50, 0, 28);
  for (int i = 0; i < tagsArray.size(); ++i) {
    Button* button = creatButtonWithTitel(tagsArray.at(i), previous);
    button->setTag(kTagBase + i);
    button->setObjectName(QStringLiteral("tag%1").arg(i));
    previous = button->frame();
    // The last button decides the height: one row gives 50 + 28 + 30 = 108, two rows 93 + 28 + 30
    // = 151.
    height = previous.y() + previous.height() + 30;
  }
  signPanel->setViewHeight(height);
  layoutInforContent();
}

void SongInfoViewController::tagBtnAction(Button* sender) {
  if (!sender) return;
  // The title is read before the popup closes, and the callback holds just the text, so it needs
  // neither the button nor this controller.
  const QString tag = sender->titleForState(Button::Normal);
  dismissPopup([tag] { searchTag(tag); });
}
