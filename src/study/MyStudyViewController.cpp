// The study room of one family: its screen, list and requests.
#include "study/MyStudyViewController.h"

#include <QDir>
#include <QFontMetricsF>
#include <cmath>
#include <QTimer>

#include "api/ApiBaseHelper.h"
#include "api/ApiQivGeneralHelper.h"
#include "app/AppDelegate.h"
#include "app/HomeViewController.h"
#include "model/Book.h"
#include "platform/Archiver.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/net/NetworkError.h"
#include "platform/net/XmlRpcRequest.h"
#include "platform/services/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "store/QivConfigUtil.h"
#include "store/WenloConfig.h"
#include "study/BookDetailViewController.h"
#include "study/BookListCell.h"
#include "views/AttributedLabel.h"
#include "views/LoadCell.h"
#include "views/StoshelIndicator.h"

const QString MyStudyViewController::kArchiveName = QStringLiteral("BookRoom");

namespace {
// Sent with each request and compared again when an answer comes in.
const QString kBookListMethod = QStringLiteral("book.getScanBookListByUid");
const QColor kListColor = UIColor::rgb255(239, 242, 242);

// Reads a number that may arrive as a number or as text. "12" parses directly, "12.7" fails as an
// integer and is cut to 12 through the double, and text without a number gives 0.
qint64 integerOf(const QVariant& v) {
  bool ok = false;
  const qint64 n = v.toString().trimmed().toLongLong(&ok);
  return ok ? n : qint64(v.toDouble());
}

QString userDefault(const char* key) { return UserDefaults::standard().stringForKey(QString::fromLatin1(key)); }
}  // namespace

// A fromType of 0 stands for the signed-in user's own room, which is archived and takes its header
// from the user defaults; with 1 the uid and header come from studyDic.
MyStudyViewController::MyStudyViewController(qint64 fromType, const QVariantMap& studyDic, QObject* parent)
    : ViewController(parent), myFromType(fromType), myDataDic(studyDic) {
  setTitle(titleFor(studyDic, QivConfigUtil::getUserId()));
}

MyStudyViewController::~MyStudyViewController() {
  // The notification center and the two refresh views hold callbacks made by this controller, so
  // they are detached before it goes.
  NotificationCenter::defaultCenter().removeObserver(this);
  if (header) header->onTrigger = nullptr;
  if (footer) footer->onTrigger = nullptr;
}

QString MyStudyViewController::signedInUid() const { return QivConfigUtil::getUserId(); }

// A record counts as another family's only if it has a "uid" that differs from the given one; an
// empty record or one without the key gets the title of the own room. Without a kid_info map the
// title falls back to a general one.
QString MyStudyViewController::titleFor(const QVariantMap& dic, const QString& uid) {
  const QString owner = dic.value(QStringLiteral("uid")).toString();
  if (!dic.isEmpty() && dic.contains(QStringLiteral("uid")) && owner != uid) {
    const QVariant kid = dic.value(QStringLiteral("kid_info"));
    if (kid.typeId() == QMetaType::QVariantMap)
      return QStringLiteral("%1的书房").arg(kid.toMap().value(QStringLiteral("kid_nickname")).toString());
    return QStringLiteral("宝贝的书房");
  }
  return QStringLiteral("我的书房");
}

bool MyStudyViewController::isOwnRoom(const QVariantMap& dic, const QString& uid) {
  return dic.isEmpty() || dic.value(QStringLiteral("uid")).toString() == uid;
}

// A rank below 1 means not ranked. Count 128 with rank 5 gives "共藏书128本，总藏书排第5名";
// viewForHeaderInSection searches this text for the digits, so its wording and that search must
// change together.
QString MyStudyViewController::countLineFor(qint64 count, qint64 rank) {
  if (rank >= 1) return QStringLiteral("共藏书%1本，总藏书排第%2名").arg(count).arg(rank);
  return QStringLiteral("共藏书%1本，暂未排名").arg(count);
}

// --- the archive ------------------------------------------------------------------

QString MyStudyViewController::archivePath() { return QDir(QivConfigUtil::documentDirectory()).filePath(kArchiveName); }

// Gives nothing if the file can't be read, holds no room, or was written for another account; an
// empty uid never matches. The caller then starts with an empty list.
std::optional<MyStudyViewController::Archive> MyStudyViewController::readArchive(const QString& uid) {
  const auto root = Archiver::unarchiveObjectWithFile(archivePath());
  if (!root) return std::nullopt;
  const QVariantMap room = root->toMap().value(QStringLiteral("MyBook")).toMap();
  if (room.isEmpty()) return std::nullopt;
  // The room belongs to the account that loaded it.
  if (uid.isEmpty() || room.value(QStringLiteral("Uid")).toString() != uid) return std::nullopt;
  Archive a;
  for (const QVariant& b : room.value(QStringLiteral("Datas")).toList())
    if (b.typeId() == QMetaType::QVariantMap) a.books << b;
  // A missing or unreadable page number reads as 0 and is raised to 1, the first page.
  a.page = qMax<qint64>(1, room.value(QStringLiteral("DataPage")).toLongLong());
  a.bookNumber = room.value(QStringLiteral("BookNum")).toLongLong();
  a.bookRank = room.value(QStringLiteral("BookRankNum")).toLongLong();
  a.uid = uid;
  return a;
}

bool MyStudyViewController::writeArchive(const Archive& a) {
  // readArchive looks up these same keys. "DataPage" is the next page to ask for, not the last one
  // loaded, because applyAnswer has already moved it on.
  const QVariantMap room{{QStringLiteral("Datas"), a.books},
                         {QStringLiteral("DataPage"), a.page},
                         {QStringLiteral("BookNum"), a.bookNumber},
                         {QStringLiteral("BookRankNum"), a.bookRank},
                         {QStringLiteral("Uid"), a.uid}};
  return Archiver::archiveRootObject(QVariantMap{{QStringLiteral("MyBook"), room}}, archivePath());
}

// --- building ------------------------------------------------------------------------

void MyStudyViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 820, 624));
  v->setObjectName(QStringLiteral("myStudyPane"));
  v->setBackgroundColor(kListColor);
  v->setCornerRadius(20);
  v->setRoundedCorners(View::TopLeftCorner);
  setView(v);
  requestPage = 1;
  bookListArray.clear();
  // The callbacks below can run after the controller is gone, so they hold a QPointer and test it
  // first.
  QPointer<MyStudyViewController> self(this);
  NotificationCenter::defaultCenter().addObserver(this, Notifications::BookRemoved, [self](const Notification&) {
    if (self) self->bookRemoved();
  });

  auto* head = new View(QRectF(0, 0, 820, 50), v);
  head->setObjectName(QStringLiteral("headBar"));
  head->setBackgroundColor(UIColor::rgb255(255, 191, 221));
  titleLabel = new Label(QRectF(0, 0, 820, 50), head);
  titleLabel->setObjectName(QStringLiteral("titleLabel"));
  titleLabel->setText(titleFor(myDataDic, signedInUid()));
  titleLabel->setFont(UIFont::boldSystemFont(20));
  titleLabel->setTextColor(Qt::white);
  titleLabel->setTextAlignment(Qt::AlignCenter);
  // The extra test for "uid" matters when the signed-in id is empty: a record without the key
  // would then equal it in isOwnRoom and get a share button.
  if (isOwnRoom(myDataDic, signedInUid()) && (myDataDic.isEmpty() || myDataDic.contains(QStringLiteral("uid"))) &&
      QivConfigUtil::getSettingMoreSwitch()) {
    shareBtn = new Button(QRectF(770, 2, 45, 45), head);
    shareBtn->setObjectName(QStringLiteral("shareBtn"));
    shareBtn->setImage(UIImage::named(QStringLiteral("shareBookImg")));
    shareBtn->addTarget(this, [this](Button*) { shareMyStudyRoom(); });
  }

  bodyView = new View(QRectF(0, 50, 820, 574), v);
  bodyView->setObjectName(QStringLiteral("bodyView"));
  listTable = new TableView(QRectF(0, 0, 820, 574), bodyView);
  listTable->setObjectName(QStringLiteral("listTable"));
  listTable->setBackgroundColor(kListColor);
  listTable->setSeparatorStyle(TableView::SeparatorStyle::None);
  listTable->setStickyHeaders(false);
  listTable->setTableFooterView(new View(QRectF(0, 0, 820, 0)));
  listTable->setDataSource(this);
  listTable->setTableDelegate(this);

  header = new PullRefreshView(listTable, PullRefreshView::Position::Top);
  header->setTexts(QStringLiteral("下拉刷新..."), QStringLiteral("放手开始刷新"), QStringLiteral("加载中..."));
  header->setDateKey(QStringLiteral("bookList"));
  header->setDateFormat(QString());
  header->setBackgroundColor(kListColor);
  header->onTrigger = [self] {
    if (self) self->refresh();
  };
  footer = new PullRefreshView(listTable, PullRefreshView::Position::Bottom);
  footer->setTexts(QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "));
  footer->setDateKey(QStringLiteral("bookList"));
  footer->setDateFormat(QString());
  footer->setBackgroundColor(kListColor);
  footer->onTrigger = [self] {
    if (!self) return;
    // Only a load row that has stopped, type 10, is started again from here. Otherwise no request
    // goes out and no answer would finish the footer, so the timer does it after this callback has
    // returned.
    if (self->loadCell && self->loadCell->type() == 10 && self->hasMore) {
      self->sendRequest();
      self->loadCell->setType(8);
      self->loadCell->spinner->startAnimating();
    } else {
      QPointer<PullRefreshView> f(self->footer);
      QTimer::singleShot(0, self, [f] {
        if (f) f->finishLoading();
      });
    }
  };

  // Created without a parent; it stays out of the view until an empty or failed load shows it.
  errorPage = new ErrorPageView(QRectF(0, 0, 820, 574), kListColor);
  errorPage->setDelegate(this);

  // Decides once, while the view is built, between the server and the archive. isNet also controls
  // whether numberOfRowsInSection adds a load row, so an offline list ends with its last book.
  if (QivConfigUtil::HasReachable()) {
    isNet = true;
    sendRequest();
  } else {
    isNet = false;
    // The archive holds the own room only, so another family's room stays empty when offline.
    if (myFromType == 0) {
      if (const auto a = readArchive(signedInUid())) {
        bookListArray = a->books;
        requestPage = a->page;
        bookNumber = a->bookNumber;
        bookRank = a->bookRank;
        // The number of books in a last row that is not full, 0 when it is full: 22 books give 2.
        if (!bookListArray.isEmpty()) resultCountNumber = bookListArray.size() % 4;
      }
    }
    listTable->reloadData();
  }
}

void MyStudyViewController::viewWillDisappear(bool) {
  // The own room is kept for offline use, but only what a load brought.
  if (myFromType != 0 || !loadedFromServer) return;
  // The write runs after the disappearance; a room popped meanwhile (and
  // gone with its pane) is written as it was when it disappeared.
  QPointer<MyStudyViewController> self(this);
  const Archive now{bookListArray, requestPage, bookNumber, bookRank, signedInUid()};
  // The trip through the global queue only postpones the write; it runs on the main thread, where
  // the fields can't change while they are read. If the controller is still there, its current
  // values are saved, including a page that arrived after it disappeared.
  Dispatch::global([self, now] {
    Dispatch::main([self, now] {
      writeArchive(self ? Archive{self->bookListArray, self->requestPage, self->bookNumber, self->bookRank,
                                  self->signedInUid()}
                        : now);
    });
  });
}

// --- loading ---------------------------------------------------------------------------

void MyStudyViewController::sendRequest() {
  // A single request at a time. Each page is appended to the list when it arrives, so a second
  // request for the same page would add its books twice.
  if (isLoading) return;
  isLoading = true;
  hasMore = true;
  // The overlay is for a room with nothing to show yet; a refresh keeps the books in view under
  // the pull header's own progress.
  if (bookListArray.isEmpty() && requestPage == 1 && bodyView) {
    ProgressHUD* hud = ProgressHUD::showHUDAddedTo(bodyView, true);
    hud->setMode(ProgressHUD::Mode::CustomView);
    hud->setCustomView(new StoshelIndicator());
    hud->setBoxColor(QColor(0, 0, 0, 0));
  }
  if (errorPage) View::removeFromSuperview(errorPage);
  ApiQivGeneralHelper call(ApiBaseHelper::kRequestType, kBookListMethod);
  // Another family's room is asked for by the uid in its record, the own room by the account
  // signed in at this moment.
  call.addParam(myFromType == 1 ? myDataDic.value(QStringLiteral("uid")).toString() : signedInUid(), QStringLiteral("uid"));
  call.addParam(QString::number(requestPage), QStringLiteral("page"));
  call.addParam(QString::number(kPageSize), QStringLiteral("pageSize"));
  // A call that could not be sent must release isLoading here, or each later request would be
  // turned away at the top.
  if (!call.sendRequestWithXMLDelegate(this)) {
    isLoading = false;
    if (bodyView) ProgressHUD::hideHUDForView(bodyView, false);
  }
}

// The books stay listed while page 1 is on its way; applyAnswer replaces them when it arrives.
void MyStudyViewController::refresh() {
  requestPage = 1;
  sendRequest();
}

// Starts over at page 1 so that the list, the count and the rank are all taken anew from the
// server.
void MyStudyViewController::bookRemoved() {
  requestPage = 1;
  sendRequest();
}

void MyStudyViewController::endRefreshing() {
  if (header) header->finishLoading();
  if (listTable) listTable->reloadData();
  QPointer<MyStudyViewController> self(this);
  // The footer is finished and the table reloaded once more on the next event loop turn, after the
  // reload above.
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    if (self->footer) self->footer->finishLoading();
    if (self->listTable) self->listTable->reloadData();
  });
}

void MyStudyViewController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  if (request.method() != kBookListMethod) {
    isLoading = false;
    return;
  }
  // Ends the pull indicators before the answer is examined, so a refused answer doesn't leave them
  // turning. isLoading stays set until applyAnswer ends, and sendRequest refuses calls in between.
  endRefreshing();
  ApiQivGeneralHelper answer(ApiBaseHelper::kResponseType);
  answer.setResponse(response);
  if (answer.checkHttpResponse() != 0 || answer.retcode() != 0 ||
      answer.result().typeId() != QMetaType::QVariantMap) {
    // A refused or unreadable answer ends the request quietly.
    isLoading = false;
    if (bodyView) ProgressHUD::hideHUDForView(bodyView, false);
    return;
  }
  const QVariantMap result = answer.resultMap();
  QPointer<MyStudyViewController> self(this);
  // The answer is unpacked on a background queue and applied on the main thread, where the widgets
  // live; if the room was closed meanwhile, it is dropped.
  Dispatch::global(
      [self, result] {
        const qint64 count = integerOf(result.value(QStringLiteral("book_counts")));
        // A negative rank becomes 0, which countLineFor words as not ranked yet.
        const qint64 rank = qMax<qint64>(0, integerOf(result.value(QStringLiteral("book_rank"))));
        QVariantList books;
        for (const QVariant& b : result.value(QStringLiteral("books")).toList())
          if (b.typeId() == QMetaType::QVariantMap) books << b;
        Dispatch::main([self, count, rank, books] {
          if (self) self->applyAnswer(count, rank, books);
        });
      },
      Dispatch::Priority::High);
}

// Takes one page into the list. If page 1 brings 20 books, hasMore is true and requestPage becomes
// 2; if page 2 then brings 7, the list holds 27, resultCountNumber is 3 and hasMore turns false.
void MyStudyViewController::applyAnswer(qint64 count, qint64 rank, const QVariantList& books) {
  bookNumber = count;
  bookRank = rank;
  if (bodyView) ProgressHUD::hideHUDForView(bodyView, false);
  if (errorPage) View::removeFromSuperview(errorPage);
  const qint64 n = books.size();
  hasMore = n > 19;
  if (n > 0) {
    if (requestPage == 1) bookListArray.clear();
    bookListArray.append(books);
    resultCountNumber = bookListArray.size() % 4;
    ++requestPage;
  } else if (requestPage == 1) {
    // An empty first page means that the room has no books now, so rows from an earlier load must
    // go too.
    bookListArray.clear();
    if (errorPage) errorPage->showErrorPageWithType(ErrorPageView::NoContent);
  } else if (loadCell) {
    // An empty later page leaves the list and requestPage as they are and only stops the load row.
    loadCell->setType(10);
    loadCell->spinner->stopAnimating();
  }
  // Set for an empty room as well, so that viewWillDisappear replaces an archive that still lists
  // books.
  loadedFromServer = true;
  if (listTable) listTable->reloadData();
  // Cleared after the reload; a load row built there asks through a zero timer and so finds the
  // flag already down.
  isLoading = false;
}

void MyStudyViewController::showNotice(const QString& text) {
  // The notice goes over the home screen if that is loaded, otherwise over this pane.
  HomeViewController* home = AppDelegate::shared()->homeVC;
  QWidget* over = home && home->isViewLoaded() ? home->view() : view();
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(over, false);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  hud->hide(true, 1.0);
}

// Common end of a failed request and one that finished without an answer. The list and requestPage
// are left alone, so the next pull on the footer asks for the same page again.
void MyStudyViewController::endLoadWithoutBooks() {
  isLoading = false;
  if (bodyView) ProgressHUD::hideHUDForView(bodyView, false);
  endRefreshing();
  if (loadCell) {
    // A cell of type 10 is returned by cellForRowAtIndexPath without a new request, which keeps a
    // failing connection from being asked in a loop.
    loadCell->setType(10);
    loadCell->spinner->stopAnimating();
  }
}

void MyStudyViewController::requestDidFinishWithoutAnswer(const XmlRpcRequest&) { endLoadWithoutBooks(); }

void MyStudyViewController::requestDidFailWithError(const XmlRpcRequest&, const NetworkError& error) {
  endLoadWithoutBooks();
  const bool empty = bookListArray.isEmpty();
  // Books already listed stay usable under a brief notice; an empty room gets the error page
  // instead. A server error while books are listed is only reported, not shown.
  auto show = [&](const QString& notice, qint64 kind) {
    if (!empty) showNotice(notice);
    else if (errorPage) errorPage->showErrorPageWithType(kind);
  };
  if (error.isNoNetwork()) show(QStringLiteral("暂无网络，请设置网络后重试"), ErrorPageView::NoNetwork);
  else if (error.isTimedOut()) show(QStringLiteral("连接超时，请重试"), ErrorPageView::LoadError);
  else if (error.isConnection()) show(QStringLiteral("网络异常，请设置网络后重试"), ErrorPageView::NetError);
  else if (error.isHttp() && empty) show(QString(), ErrorPageView::LoadError);  // a server error: load error, retry
  ApiBaseHelper::reportRequestFailure(error);
}

// --- rows ---------------------------------------------------------------------------------

qint64 MyStudyViewController::numberOfRowsInSection(TableView*, qint64) {
  const qint64 rows = rowsForBooks(bookListArray.size());
  // The extra row loads more or closes the list. It is left out offline and for fewer than
  // kPageSize books, where the first page already held everything.
  return rows + (isNet && bookListArray.size() >= kPageSize ? 1 : 0);
}

qreal MyStudyViewController::heightForRowAtIndexPath(TableView*, const IndexPath& path) {
  // Book rows come first; the one possible row after them is the lower load or warning row.
  return path.row < rowsForBooks(bookListArray.size()) ? 248 : 50;
}

TableViewCell* MyStudyViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  if (path.row >= rowsForBooks(bookListArray.size())) {
    if (hasMore) {
      // A stopped load row is handed back as it is, without scheduling a request; the footer's
      // pull brings it back to type 8.
      if (loadCell && loadCell->type() == 10) return loadCell;
      auto* cell = static_cast<LoadCell*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("LoadCell")));
      if (!cell) cell = new LoadCell();
      loadCell = cell;
      cell->setType(8);
      cell->spinner->startAnimating();
      QPointer<MyStudyViewController> self(this);
      // Waits for the next event loop turn because this method can run inside a reload, while
      // isLoading is still set and sendRequest would return without asking.
      QTimer::singleShot(0, this, [self] {
        if (self && self->hasMore) self->sendRequest();
      });
      return cell;
    }
    auto* cell = static_cast<WarningCell*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("WarningCell")));
    if (!cell) cell = new WarningCell(QStringLiteral("WarningCell"), QPointF(table->width() / 2.0, 26));
    return cell;
  }
  auto* cell = static_cast<BookListCell*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("BookListCell")));
  if (!cell) {
    cell = new BookListCell();
    // Connected only when the cell is created. A reused cell keeps its targets, and adding them
    // again would make one tap open the book several times.
    for (int k = 1; k <= 4; ++k) cell->slotButton(k)->addTarget(this, [this](Button* b) { bookTapped(b); });
  }
  for (int k = 1; k <= 4; ++k) {
    // Four books to a row, slots counted from 1: row 2, slot 3 is book 2 * 4 + 3 - 1 = 10.
    const qint64 i = path.row * 4 + k - 1;
    const bool has = i < bookListArray.size();
    // Set both ways, since a reused cell may come from a full row. With 22 books, row 5 shows
    // books 20 and 21 in slots 1 and 2 and hides slots 3 and 4.
    cell->slotView(k)->setVisible(has);
    if (has) cell->fillSlot(k, bookListArray.at(i).toMap());
  }
  return cell;
}

QWidget* MyStudyViewController::viewForHeaderInSection(TableView*, qint64) {
  // Each call builds a new header, and nameLabel and countLabel are pointed at the newest one at
  // the end.
  auto* h = new View(QRectF(0, 0, 820, 176));
  h->setObjectName(QStringLiteral("roomHeader"));
  auto* block = new View(QRectF(0, 0, 820, 136), h);
  block->setBackgroundColor(Qt::white);
  auto* picture = new ImageView(QRectF(35, 21, 94, 94), block);
  picture->setObjectName(QStringLiteral("kidPicture"));
  // Half of the 94 side, which makes the picture round.
  picture->setCornerRadius(47);
  picture->setContentMode(ImageView::ContentMode::ScaleAspectFill);
  auto* name = new Label(QRectF(144, 50, 300, 20), block);
  name->setObjectName(QStringLiteral("kidName"));
  name->setFont(UIFont::boldSystemFont(17));
  name->setTextColor(UIColor::rgb255(74, 90, 106));
  auto* age = new Label(QRectF(144, 75, 300, 20), block);
  age->setObjectName(QStringLiteral("kidAge"));
  age->setFont(UIFont::systemFont(14));
  age->setTextColor(UIColor::lightGray());
  const QPixmap placeholder = QPixmap::fromImage(QivConfigUtil::getDefaultImageForBaby());
  QString nameText, ageText;
  qint64 count = 0;
  QString countDigits;
  // The own room shows the child's details from the user defaults and the count from the last
  // answer or the archive; another room shows what its record carries.
  if (myFromType == 0) {
    picture->setImageWithURL(WenloConfig::transformSeverUrlString(userDefault(QivConfigUtil::kKidMiddleImg)), placeholder);
    nameText = userDefault(QivConfigUtil::kKidNickname);
    ageText = userDefault(QivConfigUtil::kKidAge);
    count = bookNumber;
    countDigits = QString::number(count);
  } else {
    const QVariant kid = myDataDic.value(QStringLiteral("kid_info"));
    if (kid.typeId() == QMetaType::QVariantMap) {
      const QVariantMap k = kid.toMap();
      picture->setImageWithURL(WenloConfig::transformSeverUrlString(k.value(QStringLiteral("middle_img")).toString()),
                               placeholder);
      nameText = k.value(QStringLiteral("kid_nickname")).toString();
      ageText = k.value(QStringLiteral("age_label")).toString();
    } else {
      picture->setImage(placeholder);
    }
    // The digits are kept as the record's own text for the search below, while the line itself
    // prints the parsed number. If the two differ, as with "12.0" and 12, the search finds nothing
    // and the line stays in one size.
    countDigits = myDataDic.value(QStringLiteral("book_counts")).toString();
    count = integerOf(myDataDic.value(QStringLiteral("book_counts")));
  }
  if (nameText.isEmpty()) nameText = QStringLiteral("宝贝");
  if (ageText.isEmpty() && myFromType != 0) ageText = QStringLiteral("秘密哟");
  name->setText(nameText);
  age->setText(ageText);
  nameLabel = name;

  auto* strip = new View(QRectF(0, 136, 820, 40), h);
  strip->setBackgroundColor(kListColor);
  auto* line = new AttributedLabel(QRectF(0, 13, 820, 20), strip);
  line->setObjectName(QStringLiteral("countLabel"));
  line->setBackgroundColor(kListColor);
  const QString text = countLineFor(count, bookRank);
  line->setText(text);
  line->setFont(UIFont::systemFont(16));
  line->setTextColor(UIColor::gray());
  // An empty search text would be found at position 0, so a missing count is turned into -1. The
  // count stands before the rank in the line, so the first match is the count.
  const qsizetype at = countDigits.isEmpty() ? -1 : text.indexOf(countDigits);
  if (at >= 0) {
    line->setFont(UIFont::systemFont(21), at, countDigits.size());
    if (bookRank >= 1) {
      const QString rankDigits = QStringLiteral("%1名").arg(bookRank).chopped(1);
      // Searched together with "名" so that digits of the count are not taken for the rank. With
      // count 15 and rank 5, "5" alone would match at index 4 inside 15, while "5名" matches at 12.
      const qsizetype r = text.indexOf(QStringLiteral("%1名").arg(bookRank));
      if (r >= 0) line->setFont(UIFont::systemFont(21), r, rankDigits.size());
    }
  }
  // Sized to fit the text with its enlarged digits, centred at x 430.
  const QFontMetricsF small(UIFont::systemFont(16)), large(UIFont::systemFont(21));
  qreal width = small.horizontalAdvance(text);
  qreal height = small.height();
  if (at >= 0) {
    // The whole line was measured in the small font, so for the enlarged digits the small width is
    // taken off and the large one added.
    width += large.horizontalAdvance(countDigits) - small.horizontalAdvance(countDigits);
    height = large.height();
    if (bookRank >= 1) {
      const QString rankDigits = QString::number(bookRank);
      width += large.horizontalAdvance(rankDigits) - small.horizontalAdvance(rankDigits);
    }
  }
  width = std::ceil(width) + 4;
  // The 4 added above leaves a little slack after rounding up. A width of 300 puts the left edge
  // at 430 - 150 = 280; vertically the line is centred at 23, the middle of its first frame.
  View::setFrameOf(line, QRectF(430 - width / 2.0, 13 + 10 - height / 2.0, width, std::ceil(height)));
  countLabel = line;
  return h;
}

// --- opening a book ------------------------------------------------------------------------

void MyStudyViewController::bookTapped(Button* sender) {
  // Checked before anything else, so without a network the tap ends in an alert and no book is
  // opened.
  if (!QivConfigUtil::HasReachable()) {
    auto* alert = new AlertView(QStringLiteral("温馨提示"), QStringLiteral("当前网络状态不给力哦"), QString(),
                                {QStringLiteral("确定")});
    alert->show();
    return;
  }
  if (!listTable || !sender) return;
  BookListCell* cell = nullptr;
  // The button lies somewhere inside the cell, so its parents are climbed until a BookListCell is
  // met; if there is none, the tap is ignored.
  for (QWidget* p = sender->parentWidget(); p && !cell; p = p->parentWidget()) cell = qobject_cast<BookListCell*>(p);
  if (!cell) return;
  const IndexPath path = listTable->indexPathForCell(cell);
  if (!path.isValid()) return;
  // The reverse of the slot numbering in cellForRowAtIndexPath: the button's tag less 100 is the
  // slot, so tag 103 in row 2 gives 2 * 4 + 3 - 1 = 10.
  const qint64 i = path.row * 4 + (sender->tag() - 100) - 1;
  // The list can have changed since the cell was filled, so the index is checked against its
  // present size.
  if (i < 0 || i >= bookListArray.size()) return;
  openBook(bookListArray.at(i).toMap());
}

// Builds the book from its raw list record and passes myFromType on, so the detail screen is told
// which kind of room the book was opened from.
void MyStudyViewController::openBook(const QVariantMap& record) {
  BookPtr book = Book::initWithDict(record);
  auto* detail = new BookDetailViewController(book, myFromType);
  detail->setModalPresentationStyle(PresentationStyle::OverFullScreen);
  detail->setModalTransitionStyle(TransitionStyle::CrossDissolve);
  presentViewController(detail, true);
}
