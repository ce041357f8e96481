// The social provider's JSON answers, served by a loopback provider: the
// token answer of a log-in (after the consent page's redirect), the profile
// answer, and WeChat's access-token answer, each read the way the log-in
// screen reads it and turned into the log-in call to the server. The input
// is the body of every answer; the first byte picks the HTTP status (200, or
// a failure with the same body).
#include <QPointer>

#include "FuzzApp.h"
#include "FuzzSupport.h"
#include "account/LoginEntryController.h"
#include "platform/services/ShareClient.h"
#include "platform/services/SocialAuthController.h"

namespace {
LoopbackHttp& provider() {
  static LoopbackHttp* const p = [] {
    auto* http = new LoopbackHttp();
    ShareClient::setLoginProvider(http->url());
    return http;
  }();
  return *p;
}

void logInWith(const QString& platform, LoginEntryController* screen) {
  bool finished = false;
  QPointer<LoginEntryController> self(screen);
  auto* page = new SocialAuthController(platform, QStringLiteral("st8"), [&finished, self, platform](
                                                                            const ShareClient::SocialResponse& r) {
    if (!self || r.responseCode != 200) {
      finished = true;
      return;
    }
    ShareClient::requestUserInfo(platform, [&finished, self, platform](const ShareClient::SocialResponse& info) {
      if (self && info.responseCode == 200 && info.responseType == ShareClient::UserInfo)
        self->requestSnsLoginWithType(platform, info.data);
      LoginEntryController::snsLoginParams(platform, info.data);
      finished = true;
    });
  });
  page->handleNavigation(QUrl(ShareClient::redirectUri(platform) + QStringLiteral("?state=st8&code=c0de")));
  FuzzApp::waitFor([&] { return finished; });
  delete page;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::start();
  if (size < 1) return 0;
  FuzzApp::hub();
  const int statuses[] = {200, 200, 200, 400, 500, 302};
  provider().answer(statuses[data[0] % 6], FuzzSupport::bytes(data + 1, size - 1));
  // The log-in screen is made once: every input goes through the same one.
  static QPointer<LoginEntryController> screen;
  if (!screen) {
    screen = new LoginEntryController();
    screen->view();
  }
  logInWith(QStringLiteral("qq"), screen);
  logInWith(QStringLiteral("sina"), screen);
  // WeChat: the code from its app, the token asked on a worker.
  const int before = provider().requests();
  screen->getAccess_token(QStringLiteral("c0de"));
  FuzzApp::waitFor([&] { return provider().requests() > before; });
  FuzzSupport::settle();
  FuzzApp::tidy();
  return 0;
}
