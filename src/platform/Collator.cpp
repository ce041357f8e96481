#include "platform/Collator.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <memory>

namespace {
struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};

// One collator per thread: ICU collators are cheap to keep and this keeps
// every use free of locks.
UCollator* threadCollator() {
  thread_local std::unique_ptr<UCollator, CollatorCloser> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, CollatorCloser> c(ucol_open("", &status));
    if (U_FAILURE(status)) c.reset();
    return c;
  }();
  return collator.get();
}
}  // namespace

int Collator::compare(const QString& a, const QString& b) {
  UCollator* c = threadCollator();
  if (!c) return QString::compare(a, b);
  const UCollationResult r =
      ucol_strcoll(c, reinterpret_cast<const UChar*>(a.utf16()), int32_t(a.size()),
                   reinterpret_cast<const UChar*>(b.utf16()), int32_t(b.size()));
  if (r == UCOL_EQUAL) return QString::compare(a, b);  // a stable tie-break
  return r == UCOL_LESS ? -1 : 1;
}

void Collator::sort(QStringList& texts) {
  std::sort(texts.begin(), texts.end(),
            [](const QString& a, const QString& b) { return compare(a, b) < 0; });
}
