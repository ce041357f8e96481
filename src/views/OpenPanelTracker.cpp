/*
 * Moves row panels in and out, with open_ as the row now showing the panel and path_ as the place
 * that outlasts that row when the table reuses or deletes it.
 */
#include "views/OpenPanelTracker.h"

#include "views/SceneSongCell.h"

void OpenPanelTracker::tap(SceneSongCell* row, const IndexPath& path) {
  if (!row) return;
  // Also null when the open row has been deleted; the tap then has nothing to slide back.
  if (!open_) {
    row->outMoreButtonViewAnimated(true);
    open_ = row;
    path_ = path;
    return;
  }
  open_->inMoreButtonViewAnimated(true);
  if (open_ != row) {
    row->outMoreButtonViewAnimated(true);
    open_ = row;
    path_ = path;
  } else {
    open_ = nullptr;
    path_ = IndexPath{-1, -1};
  }
}

void OpenPanelTracker::close(bool animated) {
  if (open_) open_->inMoreButtonViewAnimated(animated);
  open_ = nullptr;
  path_ = IndexPath{-1, -1};
}

void OpenPanelTracker::restore(SceneSongCell* row, const IndexPath& path) {
  if (!row) return;
  if (path == path_) {
    if (!row->isMoreButtonViewOut()) row->outMoreButtonViewAnimated(false);
    open_ = row;
  } else if (row->isMoreButtonViewOut()) {
    row->inMoreButtonViewAnimated(false);
  }
}
