#pragma once
#include <memory>

#include "model/Song.h"
#include "platform/ui/TableViewCell.h"

class Button;
class ImageView;
class Label;

// A row of the add-stories list: cover, download mark, name, age text,
// category text, like count, a play button and the check box (whose look and
// action the list sets).
class AddSongListCell : public TableViewCell {
  Q_OBJECT
 public:
  // initWithStyle:reuseIdentifier:
  explicit AddSongListCell(const QString& reuseIdentifier = QStringLiteral("AddSongListCell"),
                           QWidget* parent = nullptr);
  // setSong:withListType: (the kind code plays no part in the layout).
  void setSong(const SongPtr& song, qint64 listType);
  // -3 none, -1 downloading, 0 downloaded; other values change nothing.
  void changeSongState(qint64 state);
  qint64 songState() const { return state_; }
  // The play button: plays the candidate when the network or the file allows.
  void playBtn(Button* sender);
  // The category line: "%@ / 共%@集" for a book (category cut at 20), else
  // the category cut at 27 characters.
  static QString taxonomyText(const Song& song);

  SongPtr song;
  qint64 cellIndex = 0;
  ImageView* iconView = nullptr;
  ImageView* songStateImage = nullptr;
  Label* nameLabel = nullptr;
  Label* ageLabel = nullptr;
  Label* taxonomyLabel = nullptr;
  Label* favLabel = nullptr;
  Button* playButton = nullptr;
  Button* checkbox = nullptr;

 private:
  qint64 state_ = -3;
};
