#pragma once
#include <QList>
#include <QStringList>

#include "model/Audio.h"

class QWidget;

// The developer option "--play URL-or-file ...": the app starts playing the
// given addresses or audio files at once, as one queue, through the playback
// engine. Everything after "--play" up to the next option is one item.
class PlayCommandLine {
 public:
  // The items named after "--play" (empty when the option is absent).
  static QList<AudioPtr> itemsFromArguments(const QStringList& arguments);
  // When the option is given: makes the engine (when the hub has none), puts
  // its panel at the foot of window when no screen holds it yet, and plays
  // the items.
  // Answers whether the option was given.
  static bool apply(const QStringList& arguments, QWidget* window);
};
