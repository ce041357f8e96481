#pragma once
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

// The base record of everything the app lists, plays, stores and downloads:
// a story (Song), one chapter of a multi-chapter story (Chapter) or the order
// record of a bought story (PurchaseGoods). Records are shared through
// std::shared_ptr; lists, the player, download tasks and store rows refer to
// the same objects.
//
// A record's identity is its text id: two records are equal when their text
// ids are equal, and a record without a text id equals no record.
class Audio : public std::enable_shared_from_this<Audio> {
 public:
  virtual ~Audio() = default;

  // The kind as written into archives: "Song", "Chapter" or "PurchaseGoods".
  virtual QString kind() const = 0;

  quint64 downState = 0;       // download state of lists kept by earlier versions
  qint64 sid = 0;              // numeric id (story id, chapter id; -1 for a null server id)
  QString songId;              // text id: identity, local file names, store keys
  QString name;
  QString faceUrl;             // cover image address
  QString url;                 // play (stream) address
  QString downUrl;             // download address of the audio file
  QString htmlUrl;             // the item's web page (share link)
  QString fileUrl;             // text kept with the story in the local store
  QString lyrics;              // text content once loaded
  QString time;                // duration label
  bool isFree = false;
  QString author;
  qint64 authorId = 0;
  QString writer;
  qint64 filesize = 0;         // bytes
  QString filesizeLabel;
  bool hasLyrics = false;
  bool isOriginal = false;
  bool isDisallowDownload = false;
  float downloadProgress = 0;  // 0 to 1
  QString md5hash;             // expected MD5 of the file, or "null"
  bool isChapter = false;
  bool isMultichapter = false;
  QString playingCount;        // current listeners as the server gives it

  // Equality by text id.
  bool isEqual(const Audio& other) const;
  bool isEqual(const std::shared_ptr<const Audio>& other) const { return other && isEqual(*other); }
  size_t hash() const;

  // A new record of the same kind (each kind carries its own list of fields).
  virtual std::shared_ptr<Audio> copy() const = 0;

  // Keyed-archive form: a map of the archived fields together with the kind.
  virtual QVariantMap encodeWithCoder() const;
  // Rebuilds a record of the archived kind; nullptr for a value that is not a
  // record archive (unknown kind, not a map).
  static std::shared_ptr<Audio> initWithCoder(const QVariant& archive);
  // Lists of records archive as lists of such maps; entries that are not
  // record archives are left out when reading.
  static QVariantList encodeList(const QList<std::shared_ptr<Audio>>& records);
  static QList<std::shared_ptr<Audio>> decodeList(const QVariant& archive);

  // The key under which the kind is archived.
  static const QString kKindKey;

  // List searches by the equality rule.
  template <class List, class Item>
  static qsizetype indexOf(const List& list, const Item& item) {
    if (!item) return -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
      if (list.at(i) && list.at(i)->isEqual(*item)) return i;
    }
    return -1;
  }
  template <class List, class Item>
  static bool contains(const List& list, const Item& item) {
    return indexOf(list, item) >= 0;
  }

 protected:
  Audio() = default;
  Audio(const Audio&) = default;
  Audio& operator=(const Audio&) = default;

  // The fields every kind without a copy list of its own carries.
  void copyItemFieldsTo(Audio& to) const;
  // Reads the item keys back from an archive map.
  void decodeItemFields(const QVariantMap& archive);
};

using AudioPtr = std::shared_ptr<Audio>;

inline bool operator==(const Audio& a, const Audio& b) { return a.isEqual(b); }
