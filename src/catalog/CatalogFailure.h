#pragma once
#include <optional>

#include "platform/net/NetworkError.h"

// How the store front and its grids take a failed catalogue request: the
// usage events they record, and the error page they show, if any. A missing
// connection, a time-out or an HTTP error status shows a page only while
// nothing is shown yet (the load-error page for a status, which retries); a
// connection error shows one always.
class CatalogFailure {
 public:
  CatalogFailure() = delete;
  // Records "http_request_code" (when it applies) and "http_request_errortime";
  // answers the error page type to show.
  static std::optional<qint64> report(const NetworkError& error, bool nothingShown);
};
