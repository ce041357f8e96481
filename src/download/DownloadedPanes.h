#pragma once

class ViewController;
class QObject;

// The panes the downloaded pane embeds: the list of every downloaded story
// and the grid of their local categories.
namespace DownloadedPanes {
// The list of all downloaded stories (820 by 416, newest first).
ViewController* makeDownloadedList(QObject* parent);
// The grid of the downloaded stories' local categories.
ViewController* makeCategoryGrid(QObject* parent);
// Reads the categories afresh.
void reloadCategoryGrid(ViewController* grid);
}  // namespace DownloadedPanes
