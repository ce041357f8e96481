// The settings file ("UserDefaults.jsonl", a JSON object a line) as a start
// reads it: every key through each typed reader, the account, child and
// switch settings, the stored hot keywords, the server address, then the
// store's start (the version kept under "WLDBVersion" decides the upgrade of
// an existing store file) and the save the start makes, which the next start
// must read back as this one held it. The input is the file.
#include <QFile>
#include <cstdlib>

#include "FuzzSupport.h"
#include "app/AppDelegate.h"
#include "catalog/StoreController.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/QivConfigUtil.h"
#include "store/WLDBManager.h"
#include "store/WenloConfig.h"

namespace {
// A store as a first start makes it, made once and copied for each input.
QByteArray storeTemplate() {
  static const QByteArray bytes = [] {
    FuzzSupport::freshHome();
    WLDBManager::shareInstance();
    FuzzSupport::settle();
    WLDBManager::resetShareInstance();
    QFile f(WLDBManager::databasePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  return bytes;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::start();
  const QByteArray store = storeTemplate();
  FuzzSupport::freshHome();
  FuzzSupport::writeFile(Paths::dataFolder() + QStringLiteral("/UserDefaults.jsonl"), FuzzSupport::bytes(data, size));
  FuzzSupport::writeFile(WLDBManager::databasePath(), store);

  FuzzSupport::readEveryDefault();
  QivConfigUtil::isNotLogin();
  QivConfigUtil::getToken();
  QivConfigUtil::getLoginType();
  QivConfigUtil::getDownloadLimitDayCount();
  QivConfigUtil::getBabyAge();
  QivConfigUtil::getAgeLabelStringFromBirthDay();
  QivConfigUtil::getLocalCacheAge();
  QivConfigUtil::getDefaultImageNameForBaby();
  QivConfigUtil::getChangeSureParents();
  QivConfigUtil::getChangeBrevinMusic();
  QivConfigUtil::getSettingMoreSwitch();
  QivConfigUtil::fixKidGenderBeforeVersion1_2();
  AppDelegate::isUpdatehotkeywords();
  StoreController::hotKeywordsForChild();
  WenloConfig::serverFileBase();

  // The store's start, as the app makes it: one connection to the store (its
  // lists, read through the second connection of the workers, are the store
  // target's to read).
  WLDBManager::version();
  WLDBManager::shareInstance();
  if (!WLDBManager::checkIfDBVersionIsNewest()) WLDBManager::shareInstance()->upgradeDB();
  FuzzSupport::settle();
  WLDBManager::resetShareInstance();

  // What the start saves is what the next one reads.
  QivConfigUtil::updateDownloadLimitDayCount();
  const QVariantMap kept = FuzzSupport::readEveryDefault();
  UserDefaults::standard().synchronize();
  UserDefaults::resetStandard();
  if (FuzzSupport::readEveryDefault() != kept) std::abort();
  UserDefaults::resetStandard();
  return 0;
}
