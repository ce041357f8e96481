/*
 * Builds the process-wide catalogue on the first call of instance(): the data is loaded first, and
 * only then is audio prepared from its list of sounds. Either failure is printed to stderr and
 * kept in m_error, and the process carries on with what it has.
 */
#include "CatalogueService.h"

#include <QElapsedTimer>

#include <cstdio>

CatalogueService& CatalogueService::instance()
{
    static CatalogueService service;
    return service;
}

CatalogueService::CatalogueService()
    : m_methods(m_catalogue, m_sounds), m_files(m_catalogue, m_sounds)
{
    const QString dataDir = Catalogue::defaultDataDir();
    if (!m_catalogue.load(dataDir, &m_error)) {
        std::fprintf(stderr, "sandbox-server: catalogue not loaded: %s\n", qPrintable(m_error));
        return;
    }
    const QString cacheDir = SoundLibrary::defaultCacheDir();
    QElapsedTimer timer;
    timer.start();
    if (!m_sounds.prepare(m_catalogue.sounds(), cacheDir, &m_error))
        std::fprintf(stderr, "sandbox-server: audio incomplete: %s\n", qPrintable(m_error));
    if (m_sounds.generatedCount() > 0)
        std::fprintf(stderr, "sandbox-server: made %d audio files in %s (%.1f s)\n", m_sounds.generatedCount(),
                     qPrintable(cacheDir), timer.elapsed() / 1000.0);
}
