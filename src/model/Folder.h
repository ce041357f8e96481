#pragma once
#include <QString>
#include <memory>

// One row of the folder table: a personal list of the device with its
// running story count. The personal lists have fixed ids.
class Folder {
 public:
  static constexpr qint64 kLocal = 0;
  static constexpr qint64 kDownloaded = -1;
  static constexpr qint64 kDownloading = -2;
  static constexpr qint64 kRecentlyPlayed = -3;
  static constexpr qint64 kFavorites = -4;
  static constexpr qint64 kDownloadedChapters = -7;

  qint64 folderId = 0;     // folder_id
  QString folderName;      // folder_name
  qint64 folderCount = 0;  // folder_count, kept by the store
  qint64 listorder = 0;    // list_order
};

using FolderPtr = std::shared_ptr<Folder>;
