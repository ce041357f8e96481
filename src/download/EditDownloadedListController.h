#pragma once
#include <QList>
#include <QPointer>
#include <QSet>

#include "model/Song.h"
#include "platform/ui/ViewController.h"

class Button;
class Label;
class ScrollView;
class View;

// The editor of the downloaded stories: every downloaded story as a tile
// (five a row) with a check box; select all, delete (after a confirmation)
// and done. Deleting unlinks the stories from the downloaded folder and
// deletes their audio files, pictures and downloaded chapters, then posts
// "DownloadedListChanged". Done fades the editor out and removes it.
class EditDownloadedListController : public ViewController {
  Q_OBJECT
 public:
  explicit EditDownloadedListController(QObject* parent = nullptr);

  QList<SongPtr> songDataArray;
  QSet<qint64> selection;
  QPointer<View> topBar;
  QPointer<Button> selectAllButton;
  QPointer<Button> delBt;
  QPointer<Button> doneButton;
  QPointer<ScrollView> tileArea;
  qreal tileX = 0, tileY = 0, tileWidth = 0, tileHeight = 0;

  void selectAllClickAction(Button* sender);
  void checkBoxAction(Button* sender);
  void tapSongIcon(Button* sender);
  void delClickAction(Button* sender);
  void alertViewClickedButtonAtIndex(int index);
  void deleteSongs();
  void cancelAction(Button* sender);
  void reloadSenceSongPanel();
  void changeDelBtSelectedTo(bool selected);
  Button* checkBoxAt(qint64 index) const;
  Button* coverAt(qint64 index) const;

 protected:
  void loadView() override;

 private:
  Button* creatSceneSongIconWithFrame(const QRectF& frame);
  Label* creatSceneSongNameWithFrame(const QRectF& frame);
  Button* creatButttonWithNormalImage(const QString& normal, const QString& selected, const QString& disabled,
                                      const QRectF& frame);
  bool leaving_ = false;
};
