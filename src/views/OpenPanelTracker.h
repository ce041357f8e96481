#pragma once
#include <QPointer>

#include "platform/ui/TableView.h"

#include "views/SceneSongCell.h"

// Keeps at most one story row's action panel out in a list. Rows are reused
// as the table scrolls, so the open panel is remembered by its place, and a
// row taken for another place shows its panel in.
class OpenPanelTracker {
 public:
  // A tap on the show-more button of the row at path: the open panel slides
  // back; the tapped row's slides out unless it was the one open.
  void tap(SceneSongCell* row, const IndexPath& path);
  // Slides the open panel back and forgets it.
  void close(bool animated);
  // A row about to show at path: its panel out only when path is the open place.
  void restore(SceneSongCell* row, const IndexPath& path);
  SceneSongCell* openRow() const { return open_; }
  IndexPath openPath() const { return path_; }

 private:
  QPointer<SceneSongCell> open_;
  IndexPath path_{-1, -1};
};
