// The legacy property-list reader (XML and binary, plain and keyed
// archives) through its real callers: the favourite and downloaded lists
// moved into the store (each entry read as a story record) and the daily
// download counter (on a fixed day, 30 June 2016, that inputs can name).
#include "FuzzSupport.h"
#include "platform/Clock.h"
#include "model/Song.h"
#include "store/LegacyPropertyList.h"
#include "store/WenloConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::start();
  static const bool fixedDay = [] {
    Clock::setNow(QDateTime(QDate(2016, 6, 30), QTime(12, 0)));
    return true;
  }();
  (void)fixedDay;
  const QByteArray bytes = FuzzSupport::bytes(data, size);
  FuzzSupport::writeFile(WenloConfig::documentDirectory() + QStringLiteral("/favSongList.plist"), bytes);
  FuzzSupport::writeFile(WenloConfig::babyStoryDirectory() + QStringLiteral("/everyDayDict.plist"), bytes);

  // As the store's first start moves the lists.
  for (const QVariant& entry : WenloConfig::favSongList()) {
    if (SongPtr song = Song::initWithCoder(entry.toMap())) song->encodeWithCoder();
  }
  const QVariantMap days = WenloConfig::downloadCountForEveryDayList();
  for (auto it = days.begin(); it != days.end(); ++it) WenloConfig::downloadCountValue(it.value());
  WenloConfig::todayForDownloadCount();
  return 0;
}
