#pragma once

#include "Catalogue.h"
#include "CatalogueMethods.h"
#include "FileRoutes.h"
#include "SoundLibrary.h"

#include <QString>

// The catalogue of the stand-in server, made once per process when the first
// server starts: the data files are read from WENLO_SANDBOX_DATA (default:
// the data folder beside the server) and the audio is made into
// WENLO_SANDBOX_CACHE (default: the user's cache folder, "wenlo-sandbox").
class CatalogueService {
public:
    static CatalogueService& instance();

    const Catalogue& catalogue() const { return m_catalogue; }
    const SoundLibrary& sounds() const { return m_sounds; }
    CatalogueMethods& methods() { return m_methods; }
    FileRoutes& files() { return m_files; }
    // See SoundLibrary::useFile; before a server answers for the item.
    bool useAudioFile(const QString& songId, const QString& path) { return m_sounds.useFile(songId, path); }
    // Empty when the data and every audio file are in place.
    QString error() const { return m_error; }

private:
    CatalogueService();

    Catalogue m_catalogue;
    SoundLibrary m_sounds;
    CatalogueMethods m_methods;
    FileRoutes m_files;
    QString m_error;
};
