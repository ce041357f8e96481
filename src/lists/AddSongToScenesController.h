#pragma once
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <memory>

#include "model/Scene.h"
#include "model/Song.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

class Audio;
class Button;
class ImageView;
class Label;
class View;

// One row of the add-to-scenes sheet: the scene's icon, its name and a
// check mark.
class AddSongToScenesCell : public TableViewCell {
  Q_OBJECT
 public:
  explicit AddSongToScenesCell(const QString& reuseIdentifier = QStringLiteral("AddsongToscenesCell"),
                               QWidget* parent = nullptr);
  void setScene(const ScenePtr& scene, bool checked);
  void setChecked(bool checked);
  ImageView* sceneIcon = nullptr;
  Label* nameLabel = nullptr;
  ImageView* checkView = nullptr;
  bool isSelected = false;
};

// The modal sheet that puts one story into scenes kept on the device: the
// stored scenes that do not hold it yet, any number of them checked; OK links
// the story into each checked scene and tells the scene panes to re-read. A
// chapter counts as its stored story. A touch on the dimmed area outside the
// panel closes the sheet without adding.
class AddSongToScenesController : public ViewController, public TableViewDataSource, public TableViewDelegate {
  Q_OBJECT
 public:
  // initWithSong:
  explicit AddSongToScenesController(const std::shared_ptr<Audio>& song, QObject* parent = nullptr);

  // The item the opener gave (story or chapter).
  std::shared_ptr<Audio> song;
  // The story to add: the item itself, or the stored story of a chapter
  // (null when that story is not stored: then nothing can be added).
  SongPtr addSong;
  QList<ScenePtr> sceneArray;
  QSet<qint64> selectedIndexes;
  QPointer<View> showView;
  QPointer<View> headView;
  QPointer<TableView> sceneList;
  QPointer<Button> okBtn;
  QPointer<ImageView> noSceneView;

  void okBtnClick(Button* sender = nullptr);
  // A touch that begins at a point of the sheet's view.
  void touchBeganAt(const QPointF& point);

  qint64 numberOfRowsInSection(TableView*, qint64) override { return sceneArray.size(); }
  TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  qreal heightForRowAtIndexPath(TableView*, const IndexPath&) override { return 70; }
  void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;

 protected:
  void loadView() override;
  void viewDidDisappear(bool animated) override;

 private:
  void loadScenes();
};
