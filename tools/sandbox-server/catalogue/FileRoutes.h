#pragma once

#include "Catalogue.h"
#include "SoundLibrary.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

// How the file routes misbehave, for tests of the app's error paths. The
// counts are bytes of one answer's body.
struct FileFaults {
    int status = 0;               // answer every file with this status (404, 500) instead
    qint64 bytesPerSecond = 0;    // slow transfer
    qint64 stallAfter = -1;       // stop sending after this many bytes, keep the connection open
    qint64 dropAfter = -1;        // close the connection after this many bytes
    qint64 closeAt = -1;          // close the connection at this byte of the file, whatever range was asked for
    int stallSeconds = 60;        // a stalled answer is dropped after this long
    bool active() const { return status || bytesPerSecond > 0 || stallAfter >= 0 || dropAfter >= 0 || closeAt >= 0; }
};

// The files of the stand-in server over HTTP:
//   /files/covers/<kind>-<id>.png   pictures drawn on first request
//   /files/audio/<songId>.mp3       the generated audio (Range requests answered with 206)
//   /files/lyrics/<songId>.txt      lyrics and story texts (UTF-8)
//   /pages/audio/<id>.html          a story's web page; /pages/activity.html
class FileRoutes {
public:
    using FaultSource = std::function<FileFaults(const std::string& path)>;
    using StopSource = std::function<bool()>;
    // Told of every file request as it arrives: its path and its "Range" header.
    using RequestLog = std::function<void(const std::string& path, const std::string& range)>;

    FileRoutes(const Catalogue& catalogue, const SoundLibrary& sounds);

    // Adds the routes to one server; faults, when given, are asked for on
    // every file request; stalled and slowed answers end once stopping says so.
    // Audio is read from its file as it is sent, never whole into memory.
    void install(httplib::Server& server, FaultSource faults = FaultSource(), StopSource stopping = StopSource(),
                 RequestLog log = RequestLog());

    QByteArray cover(const QString& kind, const QString& id);
    // The name written on a picture: its category, topic, top list, scene or
    // advertisement; empty for story covers.
    QString titleOf(const QString& kind, const QString& id) const;
    QString storyPage(qint64 storyId, const QString& base) const;

private:
    const Catalogue& m_catalogue;
    const SoundLibrary& m_sounds;
    QMutex m_coverMutex;
    QHash<QString, QByteArray> m_covers;
};
