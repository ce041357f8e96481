#include "lists/AddSongToScenesController.h"

#include "model/Audio.h"

AddSongToScenesController::AddSongToScenesController(const std::shared_ptr<Audio>& song, QObject* parent)
    : NotBuiltYetController(QStringLiteral("添加到场景"), QRect(0, 0, 1024, 768), parent), song(song) {}
