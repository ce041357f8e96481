#pragma once

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueMethods.h"
#include "catalogue/SoundLibrary.h"

#include <QString>

// One catalogue with its sounds for all tests of this program: the sounds are
// made once into the servers' cache folder and reused by later runs.
struct SandboxData {
    Catalogue catalogue;
    SoundLibrary sounds;
    QString soundError;
    bool soundsReady = false;

    static SandboxData& shared();
    static QString cacheDir();
};

inline const QString kBase = QStringLiteral("http://127.0.0.1:8620");
