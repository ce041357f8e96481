#include "download/ChapterDownloadController.h"

#include "model/Song.h"

ChapterDownloadController::ChapterDownloadController(const std::shared_ptr<Song>& song, QObject* parent)
    : NotBuiltYetController(QStringLiteral("选择下载章节"), QRect(0, 0, 1024, 768), parent), song(song) {}
