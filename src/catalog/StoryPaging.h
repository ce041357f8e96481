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
class SceneSongCell;
class QWidget;
class TableView;
class TableViewCell;

// What the paged story lists (the catalogue's story lists and the search
// results) share: the request that answers only while it is the current one,
// the end row, the pull-up retry, how a failed page is shown and the play list
// handed to the engine.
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
// panel out only when it is the remembered row.
struct OpenPanel {
  QPointer<SceneSongCell>& cell;
  qint64& row;
  void toggle(TableView* table, qint64 tappedRow);
  void close(bool animated);
  void keepOnReuse(SceneSongCell* reused, qint64 reusedRow);
};

// The play list of a story list: the stories in order, each book followed by
// its chapters.
QList<AudioPtr> playListOf(const QList<SongPtr>& stories);

}  // namespace StoryPaging
