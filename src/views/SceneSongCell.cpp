// The story row: building it for its kind, filling it from a story or a
// bought-story record, and its download mark.
#include "views/SceneSongCell.h"
#include "model/Folder.h"

#include "app/AppDelegate.h"
#include "download/QivSongUtil.h"
#include "model/PurchaseGoods.h"
#include "model/Song.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "player/SongViewController.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"
#include "views/cellPanel.h"

namespace {

// The size the row is laid out for. The buttons at 625, 715 and 775 are each 45 wide, so the last
// one ends at 820, the row's right edge.
constexpr qreal kRowWidth = 820;
constexpr qreal kRowHeight = 114;
// Texts stop short of the download button (x 625), so a long name never runs
// under the buttons.
constexpr qreal kTextRight = 615;

// Both strings are read as Latin-1, so other characters would come out wrong.
struct KindEntry {
  qint64 code;
  const char* viewName;
  const char* usageLabel;
};

// A new kind needs an entry here and a case in the constructor's switch; without the case its row
// has no panel and no download button.
constexpr KindEntry kKinds[] = {
    {-1, "my_downloaded_view", "downloaded"}, {-2, "my_latest_play_view", "latestPlay"},
    {-3, "favirate_view", "fav"},             {-4, "scene_list_view", "scene"},
    {-5, "store_list_view", "store"},         {-6, "unkown", ""},
    {-7, "unkown", ""},                       {-8, "unkown", ""},
    {-9, "cloudstory_view", "cloudstory"},    {-10, "unkown", "sameageplay"},
    {-11, "unkown", ""},
};

// Null for a code outside the table, and each caller picks its own fallback. The result points
// into a static table and stays valid.
const KindEntry* kindOf(qint64 code) {
  for (const KindEntry& k : kKinds)
    if (k.code == code) return &k;
  return nullptr;
}

}  // namespace

// --- kind codes ------------------------------------------------------------------------

QString SceneSongCell::viewNameForCellType(qint64 cellType) {
  const KindEntry* k = kindOf(cellType);
  return QString::fromLatin1(k ? k->viewName : "unkown");
}

// Empty both for an unlisted code and for a listed one without a label, such as -8, so the result
// does not tell the two apart.
QString SceneSongCell::usageLabelForCellType(qint64 cellType) {
  const KindEntry* k = kindOf(cellType);
  return QString::fromLatin1(k ? k->usageLabel : "");
}

// The argument is ignored in favour of the member, which the fill methods overwrite: a row built
// as -3 and filled as -4 answers "scene_list_view".
QString SceneSongCell::getCurrentViewFromCellType(qint64) const { return viewNameForCellType(cellType); }

// --- building --------------------------------------------------------------------------

SceneSongCell::SceneSongCell(Style style, qint64 type, const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(style, reuseIdentifier, parent), cellType(type) {
  setObjectName(QStringLiteral("SceneSongCell"));
  setBackgroundColor(UIColor::white());
  View* content = contentView();
  content->setBackgroundColor(UIColor::white());

  segLine = new View(QRectF(20, kRowHeight - 1, kRowWidth - 20, 1), content);
  segLine->setObjectName(QStringLiteral("segLine"));
  segLine->setBackgroundColor(UIColor::rgb255(217, 238, 239));

  iconView = new ImageView(QRectF(20, 13, 88, 88), content);
  iconView->setObjectName(QStringLiteral("iconView"));
  iconView->setImage(UIImage::named(QStringLiteral("songIcon_placeHolder")));
  iconView->setUserInteractionEnabled(true);
  iconView->setCornerRadius(15);

  songStateImage = new ImageView(QRectF(130, 13, 17, 17), content);
  songStateImage->setObjectName(QStringLiteral("songStateImage"));
  songStateImage->setImage(UIImage::named(QStringLiteral("scene_songState_downloadUnfinish")));
  songStateImage->hide();

  // Starts where the name stands without a download mark; setNameX() moves it when a mark appears.
  nameLabel = makeLabel(QRectF(kNameX, 11.5, kTextRight - kNameX, 20), 18, true, UIColor::grey(0.45));
  nameLabel->setObjectName(QStringLiteral("nameLabel"));
  ageLabel = makeLabel(QRectF(130, 39.5, 220, 20), 13, false, UIColor::grey(0.52));
  ageLabel->setObjectName(QStringLiteral("ageLabel"));
  taxonomyLabel = makeLabel(QRectF(130, 59.5, kTextRight - 130, 20), 13, false, UIColor::grey(0.52));
  taxonomyLabel->setObjectName(QStringLiteral("taxonomyLabel"));

  playBtn = makeButton(QRectF(715, 0, 45, kRowHeight), QStringLiteral("scene_play_nomal"),
                       &SceneSongCell::playBtnClick, content);
  playBtn->setObjectName(QStringLiteral("playBtn"));

  // Taken from the kind the row is built for; the fill methods change cellType but not this.
  UMEventStr = usageLabelForCellType(type);
  // Decides which optional widgets exist. The other methods test the pointers rather than the
  // kind, so a widget left out here has to stay null. Kinds -6, -7, -8 and -11 get only the common
  // parts.
  switch (type) {
    case -10: {
      ageLabel->hide();
      // With the age line hidden, the taxonomy line moves up from 59.5 into its place at 39.5.
      taxonomyLabel->setFrame(QRectF(130, 39.5, kTextRight - 130, 20));
      // The picture stands before the count, as a sibling: a label clips what it holds.
      sameAgePlayIcon = new ImageView(QRectF(130, 67, 15, 15), content);
      sameAgePlayIcon->setObjectName(QStringLiteral("sameAgePlayIcon"));
      sameAgePlayIcon->setImage(UIImage::named(QStringLiteral("cell_sameAgePlay_img")));
      sameAgePlayLabel = makeLabel(QRectF(150, 67, 220, 14), 13, false, UIColor::rgb255(255, 173, 31));
      sameAgePlayLabel->setObjectName(QStringLiteral("sameAgePlayLabel"));
      buildDownloadButtonAndPanel(false);
      break;
    }
    case -9:
      buildDownloadButtonAndPanel(false);
      break;
    case -5:
    case -4:
    case -3:
      // Made together with favLabel: placeCountLines() tests the label alone before it moves both.
      favIcon = new ImageView(QRectF(130, 87, 16, 14), content);
      favIcon->setObjectName(QStringLiteral("favIcon"));
      favIcon->setImage(UIImage::named(QStringLiteral("scene_digup")));
      favLabel = makeLabel(QRectF(148, 87, 220, 14), 13, false, UIColor::grey(0.52));
      favLabel->setObjectName(QStringLiteral("favLabel"));
      buildDownloadButtonAndPanel(false);
      break;
    case -2:
      buildDownloadButtonAndPanel(false);
      buildExtraLine();
      break;
    case -1:
      // The add button takes the download button's place.
      addToListBtn = makeButton(QRectF(625, 0, 45, kRowHeight), QStringLiteral("scene_add"),
                                &SceneSongCell::addToListBtnClick, content);
      addToListBtn->setObjectName(QStringLiteral("addToListBtn"));
      buildDownloadButtonAndPanel(true);
      buildExtraLine();
      break;
    default:
      break;
  }

  if (moreButtonView) {
    moreButtonView->setBackgroundColor(UIColor::rgb255(210, 243, 249));
    moreButtonView->raise();
  }
  // Gets no action here, unlike the buttons from makeButton(), because a tap has to go through
  // whoever keeps track of the open panel.
  showMoreBtn = new Button(QRectF(775, 0, 45, kRowHeight), content);
  showMoreBtn->setObjectName(QStringLiteral("showMoreBtn"));
  showMoreBtn->setImage(UIImage::named(QStringLiteral("scene_moreBtnPanel_out")));
  showMoreBtn->setBackgroundColor(UIColor::clear());
  showMoreBtn->setSelected(false);
  // Raised after the panel, so the toggle stays on top wherever the two overlap.
  showMoreBtn->raise();
  // The feature switch at the time the row is built decides for its whole life.
  if (downloadBtn && !QivConfigUtil::getSettingMoreSwitch()) downloadBtn->hide();
}

SceneSongCell::~SceneSongCell() {
  // deleteLater() waits for the event loop, so the row may go away even while a handler of the
  // alert is running.
  if (deleteAlert) deleteAlert->deleteLater();
}

Label* SceneSongCell::makeLabel(const QRectF& frame, qreal fontSize, bool bold, const QColor& color) {
  auto* label = new Label(frame, contentView());
  label->setBackgroundColor(UIColor::clear());
  label->setTextAlignment(Qt::AlignLeft);
  label->setFont(bold ? UIFont::boldSystemFont(fontSize) : UIFont::systemFont(fontSize));
  label->setTextColor(color);
  return label;
}

Button* SceneSongCell::makeButton(const QRectF& frame, const QString& image,
                                  void (SceneSongCell::*action)(Button*), QWidget* parent) {
  auto* b = new Button(frame, parent);
  if (!image.isEmpty()) b->setImage(UIImage::named(image));
  // The member pointer is wrapped in a lambda, so handlers of this signature can share one helper.
  b->addTarget(this, [this, action](Button* sender) { (this->*action)(sender); });
  return b;
}

// withDelete decides what the panel's second button is. When true it deletes, downloadBtn stays
// null, and the caller must have made addToListBtn on the row itself; when false it becomes
// addToListBtn and the row gets a download button.
void SceneSongCell::buildDownloadButtonAndPanel(bool withDelete) {
  View* content = contentView();
  if (!withDelete) {
    downloadBtn = makeButton(QRectF(625, 0, 45, kRowHeight), QStringLiteral("scene_download"),
                             &SceneSongCell::downLoadBtnClick, content);
    downloadBtn->setObjectName(QStringLiteral("downloadBtn"));
  }
  // Starts at x 820, just past the right edge, so the panel is out of view until it slides in over
  // the row.
  moreButtonView = new cellPanel(QRectF(kRowWidth, 0, 210, kRowHeight), 2, content);
  moreButtonView->setObjectName(QStringLiteral("moreButtonView"));
  favBtn = moreButtonView->button1;
  favBtn->setObjectName(QStringLiteral("favBtn"));
  favBtn->setImage(UIImage::named(QStringLiteral("scene_unFav")));
  favBtn->addTarget(this, [this](Button* b) { favBtnClick(b); });
  Button* second = moreButtonView->button2;
  if (withDelete) {
    deleteBtn = second;
    deleteBtn->setObjectName(QStringLiteral("deleteBtn"));
    deleteBtn->setImage(UIImage::named(QStringLiteral("scene_delete")));
    deleteBtn->addTarget(this, [this](Button* b) { deleteClick(b); });
  } else {
    // The add button of the panel (the downloaded list has its own on the row).
    addToListBtn = second;
    addToListBtn->setObjectName(QStringLiteral("addToListBtn"));
    addToListBtn->setImage(UIImage::named(QStringLiteral("scene_add")));
    addToListBtn->addTarget(this, [this](Button* b) { addToListBtnClick(b); });
  }
}

// Used for kinds -1 and -2 only. The label starts without text, and setSongData() fills and places
// it.
void SceneSongCell::buildExtraLine() {
  // 820 less the panel's 210.
  optionalInfoLabel = makeLabel(QRectF(130, 79.5, 610, 20), 13, false, UIColor::grey(0.52));
  optionalInfoLabel->setObjectName(QStringLiteral("optionalInfoLabel"));
}

void SceneSongCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  // The line follows the row's real size: at a height of 114 it lies at y 113. The other widgets
  // keep the frames they were given.
  if (segLine) segLine->setFrame(QRectF(20, height() - 1, width() - 20, 1));
}

// --- the action panel ---------------------------------------------------------------------

void SceneSongCell::outMoreButtonViewAnimated(bool animated) {
  // Kinds built without a panel end here, so callers need not check the kind.
  if (!moreButtonView) return;
  moreButtonView->outMoreButtonViewAnimated(showMoreBtn, animated, int(kRowWidth));
  // While it is out, the panel is the topmost thing Escape closes: as a tap
  // on the toggle does (the list keeps track of its open panel), not the
  // pane around it.
  QPointer<SceneSongCell> self(this);
  EscapeKey::setAction(moreButtonView, [self] {
    if (!self || !self->isMoreButtonViewOut()) return;
    if (self->showMoreBtn && self->showMoreBtn->isEnabled())
      self->showMoreBtn->sendActionsForEvent(Button::Event::TouchUpInside);
    // Reached with the panel still out when the toggle is disabled or its handler left the panel
    // alone; the row then closes it itself. self is tested again because the handler may have
    // deleted the row.
    if (self && self->isMoreButtonViewOut()) self->inMoreButtonViewAnimated(true);
  });
}

void SceneSongCell::inMoreButtonViewAnimated(bool animated) {
  if (!moreButtonView) return;
  moreButtonView->inMoreButtonViewAnimated(showMoreBtn, animated, int(kRowWidth));
  // Ends the action set when the panel went out, so Escape goes back to what lies around the row.
  EscapeKey::clear(moreButtonView);
}

bool SceneSongCell::isMoreButtonViewOut() const { return moreButtonView && moreButtonView->isOut(); }

// --- filling ------------------------------------------------------------------------------

void SceneSongCell::setSongData(const std::shared_ptr<Song>& s, QWidget*, qint64 type, qint64 row) {
  // Changes the code only. The widgets stay those of the kind the row was built with, so a row
  // should be reused for kinds with the same parts.
  cellType = type;
  rowNumber = row;
  if (moreButtonView) moreButtonView->setTag(int(row));
  song = s;
  // Without a story the row keeps its former texts and pictures; only the kind, the row number and
  // the panel's tag are new.
  if (!song) return;

  iconView->setImageWithURL(song->faceUrl, UIImage::named(QStringLiteral("songIcon_placeHolder")));
  nameLabel->setText(song->name);
  ageLabel->setText(song->ageLabel);

  const bool multi = QivSongUtil::isSongMultichapter(song);
  if (optionalInfoLabel) {
    if (multi) {
      // Null when no progress is stored. The text is then cleared, so a reused row does not keep
      // another story's chapter.
      const SongPlayProgressPtr progress = QivDBUtil::getPlayProgressForSong(song->sid);
      optionalInfoLabel->setText(progress ? QString::asprintf("续播第%lld集", qlonglong(progress->chapterIndex))
                                          : QString());
      // Set each time, because a single story shown earlier in this row has moved the label up.
      optionalInfoLabel->setFrame(QRectF(130, 79.5, 610, 20));
    } else {
      // A single story's size stands where a book shows its chapter count.
      optionalInfoLabel->setText(cellType == -1 ? song->filesizeLabel : QString());
      // The two labels can share a place because the taxonomy text is emptied below for a story
      // that is not multichapter.
      optionalInfoLabel->setFrame(taxonomyLabel->geometry());
    }
  }

  qreal baseLine = 0;
  if (multi && !song->chapterNumber.isEmpty()) {
    taxonomyLabel->setText(QStringLiteral("共%1集").arg(song->chapterNumber));
    baseLine = 101 - 14;
  } else {
    taxonomyLabel->setText(QString());
    baseLine = 101 - 14 - taxonomyLabel->height();
  }
  if (favLabel) favLabel->setText(QString::number(song->diggup_times));
  if (sameAgePlayLabel) sameAgePlayLabel->setText(QStringLiteral("%1人正在听").arg(song->playingCount));
  placeCountLines(baseLine);
  // Reads song without a check, so it may run only after the null test above.
  fillPlayFavouriteAndDownload();
}

void SceneSongCell::setPurchaseGoodsData(const std::shared_ptr<PurchaseGoods>& goods, QWidget*, qint64 type,
                                         qint64 row) {
  cellType = type;
  rowNumber = row;
  if (moreButtonView) moreButtonView->setTag(int(row));
  song = goods ? goods->song : nullptr;
  if (!goods || !song) return;
  iconView->setImageWithURL(song->faceUrl, UIImage::named(QStringLiteral("songIcon_placeHolder")));
  nameLabel->setText(song->name);
  // The age and taxonomy labels carry the buyer and the payment time here; setSongData()
  // overwrites both when the row next shows a plain story.
  ageLabel->setText(QStringLiteral("TavikID:%1").arg(goods->buyerId));
  taxonomyLabel->setText(goods->lastPayTime);
  fillPlayFavouriteAndDownload();
}

void SceneSongCell::placeCountLines(qreal baseLine) {
  if (favLabel) {
    favLabel->setFrame(QRectF(148, baseLine, 220, 14));
    favIcon->setFrame(QRectF(130, baseLine, 16, 14));
  }
  if (sameAgePlayLabel) {
    // The listener count stands 20 above the base line: at 67 for a base of 87, at 47 for a base
    // of 67.
    sameAgePlayLabel->setFrame(QRectF(150, baseLine - 20, 220, 14));
    sameAgePlayIcon->setFrame(QRectF(130, baseLine - 20, 15, 15));
  }
}

void SceneSongCell::refreshPlayingMark() {
  SongViewController* engine = AppDelegate::shared()->songVC;
  // Rows are refilled many times, so the signal is connected once per engine; otherwise each
  // refill would add another connection and another refresh per change. With no engine yet, the
  // next fill tries again. The connection ends with the row, which is its context object.
  if (engine && markFollows_ != engine) {
    markFollows_ = engine;
    connect(engine, &SongViewController::playingChanged, this, [this] { refreshPlayingMark(); });
  }
  const bool playing = engine && engine->isPlay && engine->isCurrentPlayingSongEqualTo(song);
  playBtn->setImage(UIImage::named(playing ? QStringLiteral("scene_play_selected") : QStringLiteral("scene_play_nomal")));
  playBtn->setAdjustsImageWhenHighlighted(!playing);
  playBtn->setSelected(playing);
}

void SceneSongCell::fillPlayFavouriteAndDownload() {
  refreshPlayingMark();

  if (favBtn)
    favBtn->setImage(UIImage::named(QivDBUtil::isSong(song->sid, Folder::kFavorites) ? QStringLiteral("scene_fav")
                                                                                     : QStringLiteral("scene_unFav")));

  // The picture and mark of a story that is not on the device. The branches below change them and
  // are tried in order, so a single story still in the download queue shows as downloading even if
  // it is also listed as downloaded.
  QString image = QStringLiteral("scene_download");
  qint64 mark = -3;
  if (song->isDisallowDownload) {
    // Nothing of this story can be on the device: a picture of its own, not
    // the downloaded one, and no mark, so a reused row does not keep the
    // mark of the story it showed before.
    image = QStringLiteral("scene_download_disallowed");
  } else if (QivSongUtil::isSongMultichapter(song)) {
    switch (QivSongUtil::chapterDownloadStatusForSong(song)) {
      case 0:
        image = QStringLiteral("scene_downloaded");
        mark = 0;
        break;
      case 1:
        // Only the mark changes: the button keeps the plain download picture.
        mark = -2;
        break;
      case 2:
        image = QStringLiteral("scene_downloading");
        mark = -1;
        break;
      default:
        break;
    }
  } else if (AppDelegate::shared()->downloaders().contains(song->songId)) {
    image = QStringLiteral("scene_downloading");
    mark = -1;
  } else if (QivDBUtil::isSong(song->sid, Folder::kDownloaded) && QivFileUtil::fileExistsAtSong(song->songId)) {
    // Needs both the database entry and the file; an entry whose file is gone falls back to the
    // download picture and no mark.
    image = QStringLiteral("scene_downloaded");
    mark = 0;
  }
  if (downloadBtn) downloadBtn->setImage(UIImage::named(image));
  // Runs for rows without a download button too, since the mark beside the name is separate from
  // it.
  changeSongState(mark);
}

// --- the download mark ----------------------------------------------------------------------

void SceneSongCell::changeSongState(qint64 state) {
  // Shows the mark for 0, -1 and -2 and hides it for -3. Another value leaves the picture, the
  // name and songState_ as they were.
  QString image;
  switch (state) {
    case 0: image = QStringLiteral("scene_songState_downloaded"); break;
    case -1: image = QStringLiteral("scene_songState_downloading"); break;
    case -2: image = QStringLiteral("scene_songState_downloadUnfinish"); break;
    case -3:
      songStateImage->hide();
      songState_ = -3;
      setNameX(kNameX);
      return;
    default:
      return;
  }
  songStateImage->setImage(UIImage::named(image));
  songStateImage->show();
  songState_ = state;
  // Makes room for the mark, which stands to the left of the name.
  setNameX(kNameXWithMark);
}

void SceneSongCell::setNameX(qreal x) {
  // The right edge stays at 615 wherever the name starts: an x of 150 gives a width of 465.
  nameLabel->setFrame(QRectF(x, nameLabel->y(), kTextRight - x, nameLabel->height()));
}
