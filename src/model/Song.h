#pragma once
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

#include "model/Audio.h"
#include "model/Chapter.h"

// A story as the catalogue delivers it, built from the server's story record
// (a JSON object of the answers that list or describe stories).
class Song : public Audio {
 public:
  Song() = default;
  QString kind() const override { return QStringLiteral("Song"); }

  QString audioId;          // the server's "audio_id"
  QString taxonomy;         // category text, names separated by ","
  QString nameIndex;        // index letter of the name: A-Z, a digit, or "#"
  QString text;             // description
  QString editorComment;
  qint64 age = 0;
  QString ageLabel;
  qint64 addtime = 0;       // when the story entered a list (set by the store)
  qint64 diggup_times = 0;  // likes
  QString chapterNumber;    // number of chapters as the server gives it
  QList<std::shared_ptr<Chapter>> chapterSongs;  // in the server's order
  QString tags;
  QVariantList relatedAudio;       // "related_audio_list" as received
  QVariantList relatedCloseAudio;  // "relatedclose_audio_list" as received
  qint64 audioIndex = 0;    // chapter position; only old archives carry one

  // Builds a story from a server story record (QVariantMap or QJsonObject).
  // The audio domain prefixes only the chapters' addresses. An entry whose
  // "id" is null gives a record with sid -1 and nothing else.
  static std::shared_ptr<Song> buildSongObjectForDict(const QVariant& dict, const QString& audioDomain = QString());
  static std::shared_ptr<Song> initWithDictionary(const QVariant& dict, const QString& audioDomain = QString());

  // Refreshes this record in place from a fuller server record (the answer
  // of the story-info call): keeps its download address and, for a story
  // that is not multi-chapter, its chapter list. A record without "id" keeps
  // the story's identity; a value that is not an object changes nothing.
  void updateSongWithDictionary(const QVariant& dict, const QString& audioDomain = QString());

  // The chapters of a story from its "chapters" value; anything but a
  // non-empty list gives the empty list.
  static QList<std::shared_ptr<Chapter>> getChapterSongListWithDic(const QVariant& chapters,
                                                                  const std::shared_ptr<Song>& baseSong,
                                                                  const QString& audioDomain = QString());
  static std::shared_ptr<Chapter> buildChapterSongObjectForDict(const QVariant& dict,
                                                              const QString& audioDomain = QString());

  std::shared_ptr<Audio> copy() const override;
  std::shared_ptr<Song> copySong() const;

  QVariantMap encodeWithCoder() const override;
  // Earlier versions kept chapters as story records; chapters nested deeper
  // than kMaxChapterNesting story records are damage and are left out.
  static constexpr int kMaxChapterNesting = 4;
  static std::shared_ptr<Song> initWithCoder(const QVariantMap& archive);

  // Multi-line description for logs.
  QString description() const;

 private:
  void readServerFields(const QVariantMap& d, const QString& audioDomain, bool update);
  static std::shared_ptr<Song> initWithCoder(const QVariantMap& archive, int nesting);
};

using SongPtr = std::shared_ptr<Song>;
