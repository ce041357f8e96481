#pragma once
#include <memory>

class Audio;

// What kind of item an audio record is, told by its class rather than by its
// flags. Class-level questions only; they read nothing but the record.
class AudioKind {
 public:
  // A chapter record.
  static bool isChapter(const std::shared_ptr<const Audio>& item);
  // A story whose chapters are items of their own: its multi-chapter flag,
  // and never a chapter record.
  static bool hasChapters(const std::shared_ptr<const Audio>& item);
};
