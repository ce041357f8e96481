#pragma once
#include <QPointer>

#include "model/Chapter.h"
#include "platform/ui/TableViewCell.h"

class ImageView;
class Label;
class View;

// A chapter's row in the story detail popup: download state mark, name,
// duration and the playing mark, over a thin separator line.
class ChapterSongCell : public TableViewCell {
  Q_OBJECT
 public:
  explicit ChapterSongCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

  // Shows the chapter: name (sized to fit), duration, the playing mark's
  // place and the download state.
  void setSongData(const ChapterPtr& chapter);
  // 0 downloaded (linked to -7 and its file exists), -1 in the download
  // registry, -3 neither.
  static int downloadStateOf(const ChapterPtr& chapter);

  ChapterPtr chapterSong;
  ImageView* songStateImage = nullptr;
  Label* nameLabel = nullptr;
  Label* timeLabel = nullptr;
  ImageView* playIcon = nullptr;
  QPointer<View> segLine;

 protected:
  void layoutSubviews() override;
};
