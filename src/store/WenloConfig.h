#pragma once
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Generic reads of the user defaults, the list and counter files that earlier
// versions of the app left as property lists, and the rule that turns a
// server path into an address. Never instantiated.
class WenloConfig {
 public:
  WenloConfig() = delete;

  // The stored value, unchanged; invalid when absent.
  static QVariant getNSStringForKey(const QString& key);

  // Stories of the earlier favourite and downloaded lists, each as the map of
  // its archived keys with "$class" naming its kind ("Song"), ready for
  // Audio::decodeList. Empty when the file is absent or unreadable (logged).
  static QVariantList favSongList();
  static QVariantList localSongList();
  // The earlier daily download counter: "yyyy-MM-dd" -> count text.
  static QVariantMap downloadCountForEveryDayList();
  // Today's count (local date); 0 when absent or negative.
  static qint64 todayForDownloadCount();
  // One day's entry of that list as a count: a number or the text of one,
  // truncated; 0 for anything else, NaN or a negative count; a count beyond
  // kMaxDownloadCount (an infinity, "1e300") is read as kMaxDownloadCount.
  static constexpr qint64 kMaxDownloadCount = 1000000000;
  static qint64 downloadCountValue(const QVariant& entry);

  static QString babyStoryDirectory();  // Caches/babyStory, created once
  static QString documentDirectory();

  // An address ("http://", "https://" in any letter case) comes back as it
  // is; a server path gets the server's file address in front (one leading
  // "/" dropped). An empty text stays empty.
  static QString transformSeverUrlString(const QString& urlOrPath);
  // What goes in front of a server path: "server_file", or else the address
  // of the API server in use.
  static QString serverFileBase();
};
