#pragma once

#include "Catalogue.h"

#include <QHash>
#include <QList>
#include <QString>

// One generated audio file of the catalogue.
struct SoundFile {
    QString path;
    qint64 size = 0;
    QString md5;          // lower-case hexadecimal
    double seconds = 0;
    QList<double> lineStarts;  // where each spoken line begins, in seconds
};

// Makes the audio of every story and chapter: each line of its text is spoken
// by espeak-ng, the lines are joined with short pauses and encoded to MP3 with
// lame. Files are made once into a cache folder and reused on later starts
// while their text and voice stay the same.
class SoundLibrary {
public:
    static QString defaultCacheDir();

    // Makes what is missing (in parallel) and reads what exists. False with a
    // message when a tool is missing or a file could not be made; the sounds
    // that exist are served all the same.
    bool prepare(const QList<CatalogueSound>& sounds, const QString& cacheDir, QString* error = nullptr);

    const SoundFile* file(const QString& songId) const;
    // Serves the file at path as the audio of songId from now on (its size and
    // MD5 read from it): a large or particular file for a test or a trial run.
    // Made before the servers answer for that item. False when it cannot be read.
    bool useFile(const QString& songId, const QString& path);
    // The text content of a story or chapter: lines with time tags for songs,
    // the plain text for stories; empty when it has none.
    QString textContent(const QString& songId) const;
    int generatedCount() const { return m_generated; }

    static QString timeLabel(double seconds);

private:
    QHash<QString, CatalogueSound> m_sounds;
    QHash<QString, SoundFile> m_files;
    int m_generated = 0;
};
