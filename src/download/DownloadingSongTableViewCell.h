#pragma once
#include "model/Audio.h"
#include "platform/ui/TableViewCell.h"

class Button;
class ImageView;
class Label;
class ProgressView;

// A download task's row: cover, name, progress bar, percentage, state line
// and a remove button that asks before it posts "DownloadingSongRemove".
class DownloadingSongTableViewCell : public TableViewCell {
  Q_OBJECT
 public:
  explicit DownloadingSongTableViewCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

  // "%d%%" of the fraction, truncated toward zero.
  static QString percentText(float progress);
  void setProgress(float progress);
  // The remove button: the confirmation "删除".
  void dropDownClick();
  // The confirmation's answer: any button but the first posts the removal.
  void alertClickedButtonAtIndex(int index);

  ImageView* iconView = nullptr;
  Label* songTitle = nullptr;
  ProgressView* progressView = nullptr;
  Label* progressLabel = nullptr;
  Label* tipsLabel = nullptr;
  Button* removeButton = nullptr;
  AudioPtr song;
};
