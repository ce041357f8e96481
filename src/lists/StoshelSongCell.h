#pragma once
#include <QString>
#include <memory>

#include "platform/ui/TableViewCell.h"

class Button;
class ImageView;
class Label;
class Song;

// A compact story row of the personal lists: cover, name, age or category, a
// downloaded mark and a drop-down button. What it shows depends on the list
// type it is filled for (-4 favourites, -3 recently played, -2 downloading,
// -1 downloaded, -5 a category of downloaded stories).
class StoshelSongCell : public TableViewCell {
  Q_OBJECT
 public:
  // initWithStyle:reuseIdentifier:
  explicit StoshelSongCell(const QString& reuseIdentifier = QStringLiteral("StoshelSongCell"), QWidget* parent = nullptr);
  // setSong:withListType:
  void setSong(const std::shared_ptr<Song>& song, qint64 type);
  // The list name of a list type ("favorited", "latestplay", "downloading",
  // "downloaded"; empty otherwise).
  static QString listNameForType(qint64 type);

  ImageView* iconView = nullptr;
  Label* nameLabel = nullptr;
  Label* ageLabel = nullptr;
  Label* categoryLabel = nullptr;
  ImageView* downloadedMark = nullptr;
  Button* dropDownBtn = nullptr;
  std::shared_ptr<Song> song;
  QString listType;
};
