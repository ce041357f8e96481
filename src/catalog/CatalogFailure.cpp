/*
 * Sorts a failed request into HTTP status, URL-domain error or connection error, tested in that
 * order, records the matching usage event and picks the error page, if any.
 */
#include "catalog/CatalogFailure.h"

#include "platform/services/Analytics.h"
#include "store/QivConfigUtil.h"
#include "views/ErrorPageView.h"

std::optional<qint64> CatalogFailure::report(const NetworkError& error, bool nothingShown) {
  const QString codeEvent = QStringLiteral("http_request_code");
  std::optional<qint64> page;
  if (error.isHttp()) {
    // The status is recorded even when content stays on screen; the no-network and time-out events
    // below need an empty one.
    Analytics::event(codeEvent, QString::number(error.code()));
    // A server error with nothing shown would leave a blank area.
    if (nothingShown) page = ErrorPageView::LoadError;
  } else if (error.domain() == NetworkError::kURLDomain && nothingShown) {
    if (error.isNoNetwork()) {
      page = ErrorPageView::NoNetwork;
      Analytics::event(codeEvent, QStringLiteral("no_network"));
    } else if (error.isTimedOut()) {
      page = ErrorPageView::LoadError;
      Analytics::event(codeEvent, QStringLiteral("request_time_out"));
    }
  } else if (error.isConnection()) {
    page = ErrorPageView::NetError;
    Analytics::event(codeEvent, QStringLiteral("net_error"));
  }
  // Recorded for each failure, whichever branch ran above.
  Analytics::event(QStringLiteral("http_request_errortime"), QivConfigUtil::timeIntervalHalfhour());
  return page;
}
