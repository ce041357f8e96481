/*
 * Saves the locale and three environment variables, switches the process to Chinese, and proves
 * the switch by translating one known message. The destructor puts the variables back first, then
 * the locale.
 */
#include "FamilyLocale.h"

#include <libintl.h>

#include <clocale>

namespace {
const char* const kVariables[] = {"LANG", "LC_ALL", "LANGUAGE"};
}

FamilyLocale::FamilyLocale() {
  // Copied at once, because a later setlocale call may overwrite the returned text.
  savedLocale_ = std::setlocale(LC_ALL, nullptr);
  for (int i = 0; i < 3; ++i) {
    // Tells an unset variable from an empty one, which qgetenv alone cannot.
    had_[i] = qEnvironmentVariableIsSet(kVariables[i]);
    saved_[i] = qgetenv(kVariables[i]);
  }
  qputenv("LANG", "zh_CN.UTF-8");
  // LC_ALL and LANGUAGE take precedence over LANG, so they have to go.
  qunsetenv("LC_ALL");
  qunsetenv("LANGUAGE");
  if (!std::setlocale(LC_ALL, "")) {
    error_ = QStringLiteral("the locale zh_CN.UTF-8 is missing (scripts/setup-deps makes it)");
    return;
  }
  // The sound card's sink's message, as the media framework reads it.
  const char* domain = "gst-plugins-base-1.0";
  const char* english = "Could not open audio device for playback.";
  bind_textdomain_codeset(domain, "UTF-8");
  if (QString::fromUtf8(dgettext(domain, english)) != QString::fromUtf8("无法打开音频设备播放。"))
    error_ = QStringLiteral("the media framework's texts do not come in Chinese (its zh_CN catalogue is missing)");
}

FamilyLocale::~FamilyLocale() {
  for (int i = 0; i < 3; ++i) {
    if (had_[i])
      qputenv(kVariables[i], saved_[i]);
    else
      qunsetenv(kVariables[i]);
  }
  std::setlocale(LC_ALL, savedLocale_.c_str());
}
