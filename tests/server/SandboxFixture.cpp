/*
 * Builds the catalogue and its sounds on the first call of shared() and hands the same object to
 * later callers.
 */
#include "SandboxFixture.h"

#include <gtest/gtest.h>

QString SandboxData::cacheDir()
{
    // the same cache as the servers that tests start
    return SoundLibrary::defaultCacheDir();
}

SandboxData& SandboxData::shared()
{
    static SandboxData* data = [] {
        auto* d = new SandboxData;
        QString error;
        if (!d->catalogue.load(Catalogue::defaultDataDir(), &error))
            ADD_FAILURE() << error.toStdString();
        // Unlike a failed load, failed sounds add no test failure here; soundsReady keeps the
        // outcome.
        d->soundsReady = d->sounds.prepare(d->catalogue.sounds(), cacheDir(), &d->soundError);
        return d;
    }();
    return *data;
}
