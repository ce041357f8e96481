#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "platform/net/XmlRpcConnectionDelegate.h"

class ErrorPageView;
class LoadCell;
class PullRefreshView;
class TableView;
class TableViewCell;

// What the paged story lists share (the catalogue's story lists, the bought
// stories): one outstanding page request whose answer alone is taken, the
// pull-down and pull-up views, the load-more or end row, and the failure
// messages by kind.
class ListPaging : public QObject {
  Q_OBJECT
 public:
  explicit ListPaging(QObject* parent = nullptr) : QObject(parent) {}
  ~ListPaging() override;

  // The delegate of one page request, forwarding to the list while that
  // request is the current one. Dropping it (drop()) drops its answer.
  XmlRpcConnectionDelegate* newCall(XmlRpcConnectionDelegate* list);
  // Forgets the outstanding request: its answer, if any, is never taken.
  void drop();
  // A token that names the current request; an answer decoded off the main
  // thread is taken only while isCurrent(token) holds.
  quint64 token() const { return serial_; }
  bool isCurrent(quint64 token) const { return token == serial_; }
  // The request's answer or failure has come back.
  void finished() { pending_ = nullptr; }

  // The pull-down (refresh) and pull-up (load more) views of a story list:
  // "SongList" keeps the date, the pull-up's texts are blanks and its spinner
  // stays out of sight (loading more shows in the load-more row).
  static void addPullViews(TableView* table, QPointer<PullRefreshView>& header, QPointer<PullRefreshView>& footer,
                           std::function<void()> onRefresh, std::function<void()> onLoadMore);
  // The list's last row: the load-more row while more may come (asking for
  // the next page unless the row has failed), else the end-of-list row.
  static TableViewCell* lastRow(TableView* table, bool hasMore, QPointer<LoadCell>& loadCell,
                                const std::function<void()>& askNext);
  // "加载失败请下拉重试" until a pull asks again.
  static void setLoadCellFailed(LoadCell* cell);
  // The failure of a page request, shown as the lists show it: an error page
  // over an empty list, a one-second message over a list with stories, and
  // the usage events of the failure.
  static void reportFailure(const NetworkError& error, bool ours, bool listIsEmpty, ErrorPageView* errorPage,
                            const std::function<void(const QString&)>& showMessage);

 private:
  QPointer<QObject> pending_;
  quint64 serial_ = 0;
};
