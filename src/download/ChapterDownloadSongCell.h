#pragma once
#include <memory>

#include "model/Audio.h"
#include "platform/ui/TableViewCell.h"

class ImageView;
class Label;

// A chapter's row in the chapter download picker: the downloaded or
// downloading mark, the name, the file size and the check mark. A chapter that
// is downloaded (its file present) or downloading cannot be chosen.
class ChapterDownloadSongCell : public TableViewCell {
  Q_OBJECT
 public:
  explicit ChapterDownloadSongCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

  // Fills the row; the row is enabled only when the chapter can be chosen.
  void setSongData(const AudioPtr& chapter);
  // 0 downloaded, -1 downloading, -3 none.
  void changeSongState(int code);
  // Chosen or not; shows the matching check mark.
  void setChosen(bool chosen);
  // 0 downloaded (linked into -7 with its file), -1 in the registry, -3 none.
  static int downloadStateOf(const AudioPtr& chapter);

  AudioPtr chapterSong;
  Label* nameLabel = nullptr;
  Label* sizeLabel = nullptr;
  ImageView* checkView = nullptr;
  ImageView* songStateImage = nullptr;
  bool isSelected = false;
  bool rowEnabled = true;
};
