#include "store/FamilySession.h"

#include <atomic>

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/ui/WebView.h"
#include "store/QivConfigUtil.h"

namespace {
std::atomic<quint64> g_session{1};
}  // namespace

quint64 FamilySession::current() { return g_session.load(); }

bool FamilySession::isCurrent(quint64 session) { return session == g_session.load(); }

void FamilySession::begin() {
  const quint64 now = ++g_session;
  qCInfo(lcStore) << "the family at the device changed: session" << now;
  // The scanner's list tells which books the family has added from here: the
  // next family's own are not those.
  UserDefaults& defaults = UserDefaults::standard();
  const QString scanned = QString::fromLatin1(QivConfigUtil::kCachkey);
  if (defaults.contains(scanned)) {
    defaults.removeObjectForKey(scanned);
    defaults.synchronize();
  }
  // The pages forget the family at once; each shows its page again for the
  // new family once the change is complete (its token and child stored).
  auto forget = [] { WebView::startNewSession(); };
  if (Dispatch::isMainThread())
    forget();
  else
    Dispatch::main(forget);
}
