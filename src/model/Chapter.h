#pragma once
#include <QString>
#include <memory>

#include "model/Audio.h"

class Song;

// One chapter of a multi-chapter story. Its text id joins the story id and
// the chapter id with "_" (story 12, chapter 345: "12_345").
class Chapter : public Audio {
 public:
  Chapter() = default;
  QString kind() const override { return QStringLiteral("Chapter"); }

  std::weak_ptr<Song> basedSong;  // the story; empty once that record is gone
  QString audioId;                // the story's id
  qint64 audioIndex = 0;          // position within the story, from 1

  // "%@_%ld" of the story id and the chapter id.
  static QString chapterSongId(const QString& audioId, qint64 chapterId);

  // Turns a story record that an earlier version kept for a chapter into a
  // chapter record; no story gives an empty chapter record.
  static std::shared_ptr<Chapter> convertToChapterFromSong(const std::shared_ptr<const Song>& song);

  std::shared_ptr<Audio> copy() const override;
  std::shared_ptr<Chapter> copyChapter() const;

  // The archive carries the download address too, so that a chapter download
  // restored from a saved queue can resume.
  QVariantMap encodeWithCoder() const override;
  static std::shared_ptr<Chapter> initWithCoder(const QVariantMap& archive);
};

using ChapterPtr = std::shared_ptr<Chapter>;
