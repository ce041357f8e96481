#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "model/Song.h"
#include "platform/net/XmlRpcConnectionDelegate.h"

class LoadCell;
class PullRefreshView;
class SceneSongCell;
struct IndexPath;
class QWidget;
class TableView;
class TableViewCell;

// What the paged story lists (the catalogue's story lists, the search
// results, the scenes and the bought stories) share: the request that answers
// only while it is the current one, the pull views, the end row, the pull-up
// retry, how a failed page is shown, the one open action panel and the play
// list handed to the engine.
namespace StoryPaging {

// The delegate of one page request. It forwards the answer to the list and
// then goes; dropping it (a newer request took its place) drops its answer,
// since a delegate that is gone hears nothing.
class PageCall : public QObject, public XmlRpcConnectionDelegate {
 public:
  PageCall(QObject* owner, XmlRpcConnectionDelegate* list);
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;
  void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) override;

 private:
  QPointer<QObject> owner_;
  XmlRpcConnectionDelegate* list_;
};

// The page request a list has out. start() hands out the delegate of a new
// request and makes it the current one; drop() forgets the outstanding
// request, whose answer is then never taken. An answer decoded
// off the main thread is taken only while isCurrent(token()) of when it came
// still holds.
class CurrentCall {
 public:
  CurrentCall() = default;
  CurrentCall(const CurrentCall&) = delete;
  CurrentCall& operator=(const CurrentCall&) = delete;
  ~CurrentCall();
  // owner: the list (the call goes with it); list: where the answer goes.
  XmlRpcConnectionDelegate* start(QObject* owner, XmlRpcConnectionDelegate* list);
  void drop();
  quint64 token() const { return serial_; }
  bool isCurrent(quint64 token) const { return token == serial_; }
  // The request's answer or failure has come back.
  void finished() { pending_ = nullptr; }

 private:
  QPointer<QObject> pending_;
  quint64 serial_ = 0;
};

// The pull-down (refresh) and pull-up (load more) views of a story list:
// "SongList" keeps the date, the pull-up's texts are blanks and its spinner
// stays out of sight (loading more shows in the load-more row).
void addPullViews(TableView* table, QPointer<PullRefreshView>& header, QPointer<PullRefreshView>& footer,
                  std::function<void()> onRefresh, std::function<void()> onLoadMore);

// The load-more state of a failed page: "加载失败请下拉重试", spinner stopped.
constexpr int kLoading = 8;
constexpr int kFailed = 10;
void setLoadCellFailed(LoadCell* cell);
// Back to loading: "正在加载数据...", spinner running.
void setLoadCellLoading(LoadCell* cell);

// Story rows are 114 points high; the end row is 52 high only under stories
// that fill the table, else 0.
constexpr qreal kRowHeight = 114;
constexpr qreal kEndRowHeight = 52;
qreal endRowHeight(qint64 storyCount, const TableView* table);

// The row after the stories. While more may come: the load-more row, held in
// loadCell; unless it failed, it spins and askNext() asks for the next page.
// A failed row stays failed (only a pull-up asks again). Otherwise the
// end-of-list picture.
TableViewCell* endRow(TableView* table, bool hasMore, QPointer<LoadCell>& loadCell,
                      const std::function<void()>& askNext);
// A pull-up past the end: a failed row with more to come asks again (askAgain)
// and spins; answers whether it did.
bool retryOnPullUp(LoadCell* loadCell, bool hasMore, const std::function<void()>& askAgain);

// How a failed page request shows. Records "http_request_code" where it
// applies and always "http_request_errortime". ours: the request was the
// list's own method. firstPage: nothing is listed yet, so an error page shows
// where a later page shows a 1-second text.
struct Failure {
  std::optional<qint64> errorPage;  // ErrorPageView kind, first page only
  QString text;                     // the text overlay, later pages only
};
Failure failureFor(const NetworkError& error, bool ours, bool firstPage);
// The 1-second text over the root screen (over fallback while there is none).
void showTextOverlay(const QString& text, QWidget* fallback);

// The row whose action panel is out: at most one. A toggle on another row
// moves the panel there, on the same row closes it; a reused row shows its
// panel out only when it is the remembered place (rows are reused as the
// table scrolls, so the place is remembered, not the row). Nothing is open
// while path is {-1, -1}. The row-only forms are for one-section tables.
struct OpenPanel {
  QPointer<SceneSongCell>& cell;
  IndexPath& path;
  void toggle(TableView* table, const IndexPath& tapped);
  void toggle(TableView* table, qint64 tappedRow);
  void close(bool animated);
  void keepOnReuse(SceneSongCell* reused, const IndexPath& reusedPath);
  void keepOnReuse(SceneSongCell* reused, qint64 reusedRow);
};

// The play list of a story list: the stories in order, each book followed by
// its chapters.
QList<AudioPtr> playListOf(const QList<SongPtr>& stories);

}  // namespace StoryPaging
