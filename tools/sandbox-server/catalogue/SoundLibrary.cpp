/*
 * Turns lines of text into MP3 files with the programs espeak-ng and lame, keeps them in a cache
 * folder and answers for them by song id. prepare() takes what it can from the cache and makes the
 * rest on a thread pool while holding a lock file. It has to run first, since it clears both
 * hashes, including entries from useFile(). Each line is spoken into its own WAV, the pieces are
 * joined with pauses, and the noted line starts later become the time stamps of timed lyrics. A
 * cached file counts only when both its key and its checksum match.
 */
#include "SoundLibrary.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <cmath>
#include <cstdio>

namespace {

// Raise when the way files are made changes, so that old caches are redone.
constexpr int kFormatVersion = 2;
// Seconds of silence after each line; kLeadIn is the silence before the first. Neither is part of
// the cache key, so changing one means raising kFormatVersion. textContent() uses both for its
// estimate.
constexpr double kPause = 0.35;
constexpr double kLeadIn = 0.15;

// Interleaved samples with their format. A rate of 0 means that nothing has been read yet, which
// makeSound() relies on.
struct Pcm {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    QByteArray data;
};

// Each byte goes through quint8 first because char may be signed: 0x80 would otherwise widen to
// 0xffffff80 and spoil the higher bytes.
quint32 le32(const char* p) { return quint8(p[0]) | quint8(p[1]) << 8 | quint8(p[2]) << 16 | quint32(quint8(p[3])) << 24; }
quint16 le16(const char* p) { return quint16(quint8(p[0]) | quint8(p[1]) << 8); }

// Walks through the chunks and returns at the first "data" chunk, so "fmt " has to come before it;
// unknown chunks are skipped.
bool parseWav(const QByteArray& bytes, Pcm* out)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return false;
    qsizetype pos = 12;
    bool haveFmt = false;
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        qsizetype len = le32(bytes.constData() + pos + 4);
        const qsizetype body = pos + 8;
        if (id == "fmt " && body + 16 <= bytes.size()) {
            out->channels = le16(bytes.constData() + body + 2);
            out->rate = int(le32(bytes.constData() + body + 4));
            out->bits = le16(bytes.constData() + body + 14);
            haveFmt = true;
        } else if (id == "data") {
            // espeak-ng may leave the length open when it cannot seek
            if (len <= 0 || body + len > bytes.size())
                len = bytes.size() - body;
            out->data = bytes.mid(body, len);
            // Only 16-bit sound is accepted, because makeSound() counts two bytes for each sample.
            return haveFmt && out->rate > 0 && out->channels > 0 && out->bits == 16;
        }
        // Chunks are padded to an even length: one of 5 bytes moves the position on by 8 + 5 + 1 =
        // 14.
        pos = body + len + (len & 1);
    }
    return false;
}

QByteArray wavBytes(const Pcm& pcm)
{
    QByteArray h;
    auto put32 = [&h](quint32 v) { for (int i = 0; i < 4; ++i) h.append(char((v >> (8 * i)) & 0xff)); };
    auto put16 = [&h](quint16 v) { h.append(char(v & 0xff)); h.append(char(v >> 8)); };
    const int block = pcm.channels * pcm.bits / 8;
    h.append("RIFF");
    // The RIFF length leaves out its own first 8 bytes, so it is the rest of the 44-byte header
    // plus the data. One second of mono at 22050 Hz has 44100 bytes of data and gives 44136 here.
    put32(quint32(36 + pcm.data.size()));
    h.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(quint16(pcm.channels));
    put32(quint32(pcm.rate));
    put32(quint32(pcm.rate * block));
    put16(quint16(block));
    put16(quint16(pcm.bits));
    h.append("data");
    put32(quint32(pcm.data.size()));
    return h + pcm.data;
}

// Waits for the program to end. error is written without a check on failure, so it must not be
// null.
bool run(const QString& program, const QStringList& args, QString* error)
{
    QProcess p;
    // Programs print their complaints to stderr; merging the channels lets readAll() put them in
    // the error text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        *error = QStringLiteral("%1 could not be started (is it installed?)").arg(program);
        return false;
    }
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(p.readAll()).trimmed());
        return false;
    }
    return true;
}

// Falls back to "zh" also when espeak-ng cannot be run; the first makeSound() then reports that.
// prepare() tries these same two names against the cache, so a further voice has to be added there
// as well.
QString chooseVoice()
{
    QProcess p;
    p.start(QStringLiteral("espeak-ng"), {QStringLiteral("--voices=cmn")});
    if (p.waitForFinished(10000) && p.readAll().contains(" cmn "))
        return QStringLiteral("cmn");
    return QStringLiteral("zh");
}

QString cacheKey(const CatalogueSound& s, const QString& voice)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(QByteArray::number(kFormatVersion));
    h.addData(voice.toUtf8());
    for (const QString& line : s.lines) {
        // The separator keeps different splits apart: "ab", "c" must not get the key of "a", "bc".
        h.addData("\n");
        h.addData(line.toUtf8());
    }
    return QString::fromLatin1(h.result().toHex());
}

// An empty result means that the file could not be opened, and then size is left untouched.
QString fileMd5(const QString& path, qint64* size)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash h(QCryptographicHash::Md5);
    h.addData(&f);
    *size = f.size();
    return QString::fromLatin1(h.result().toHex());
}

// Writes atomically: another server filling the same cache at the same time
// never sees half a file.
bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    // Process id and buffer address keep the names of parallel writers apart. The temporary file
    // lies beside its target because a rename is atomic only within one file system.
    const QString tmp = path + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid()) + QString::number(quintptr(&bytes), 16);
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        QFile::remove(tmp);
        return false;
    }
    // Closing writes out what is still buffered, so it has to come before the rename.
    f.close();
    return std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) == 0;
}

// Runs on several pool threads at once, so it works only with its arguments and a work folder of
// its own.
bool makeSound(const CatalogueSound& s, const QString& dir, const QString& voice, const QString& key, SoundFile* out, QString* error)
{
    // The folder and all that is in it go away when tmp is destroyed, on the error returns too.
    QTemporaryDir tmp(dir + QStringLiteral("/work-XXXXXX"));
    if (!tmp.isValid()) {
        *error = QStringLiteral("cannot make a work folder in %1").arg(dir);
        return false;
    }
    Pcm all;
    QList<double> starts;
    // An item without lines has its title spoken, and then gets one start time.
    const QStringList lines = s.lines.isEmpty() ? QStringList{s.title} : s.lines;
    for (int i = 0; i < lines.size(); ++i) {
        const QString wav = tmp.filePath(QStringLiteral("line%1.wav").arg(i));
        if (!run(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-s"), QStringLiteral("220"),
                                               QStringLiteral("-w"), wav, lines.at(i)}, error))
            return false;
        QFile f(wav);
        Pcm pcm;
        if (!f.open(QIODevice::ReadOnly) || !parseWav(f.readAll(), &pcm)) {
            *error = QStringLiteral("espeak-ng wrote no usable sound for %1").arg(s.songId);
            return false;
        }
        // The first line fixes the format for the whole file and puts the lead-in in front: at
        // 22050 Hz mono that is 3307 samples, or 6614 bytes.
        if (all.rate == 0) {
            all = pcm;
            all.data = QByteArray(int(kLeadIn * pcm.rate) * pcm.channels * 2, '\0');
        } else if (pcm.rate != all.rate || pcm.channels != all.channels) {
            *error = QStringLiteral("espeak-ng changed its sound format");
            return false;
        }
        const int frame = all.channels * 2;
        // Taken before the line is added, so it is the length so far. At 22050 Hz, a first line of
        // 22050 samples with its pause of 7717 puts the second at 33074 / 22050, about 1.5 s.
        starts << double(all.data.size() / frame) / all.rate;
        all.data += pcm.data;
        all.data += QByteArray(int(kPause * all.rate) * frame, '\0');
    }
    const QString wavPath = tmp.filePath(QStringLiteral("all.wav"));
    const QString mp3Tmp = tmp.filePath(QStringLiteral("all.mp3"));
    {
        // The block closes the file, so the WAV is complete on disk before lame reads it.
        QFile f(wavPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(wavBytes(all)) < 0) {
            *error = QStringLiteral("cannot write %1").arg(wavPath);
            return false;
        }
    }
    if (!run(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-m"), QStringLiteral("m"), QStringLiteral("-b"),
                                      QStringLiteral("32"), wavPath, mp3Tmp}, error))
        return false;
    QFile mp3(mp3Tmp);
    if (!mp3.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("lame wrote nothing for %1").arg(s.songId);
        return false;
    }
    const QByteArray bytes = mp3.readAll();
    out->path = dir + QLatin1Char('/') + s.songId + QStringLiteral(".mp3");
    // Measured on the joined samples, not on the MP3, so it includes the lead-in and the pause
    // after the last line.
    out->seconds = double(all.data.size() / (all.channels * 2)) / all.rate;
    out->lineStarts = starts;
    if (!writeAtomically(out->path, bytes)) {
        *error = QStringLiteral("cannot write %1").arg(out->path);
        return false;
    }
    out->size = bytes.size();
    out->md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    QJsonArray js;
    for (double d : starts)
        js.append(d);
    const QJsonObject meta{{QStringLiteral("key"), key}, {QStringLiteral("seconds"), out->seconds},
                           {QStringLiteral("starts"), js}, {QStringLiteral("md5"), out->md5}};
    // Written after the MP3, because readCached() trusts nothing without it. If this step fails,
    // the sound still serves this run and is made again in a later one.
    writeAtomically(dir + QLatin1Char('/') + s.songId + QStringLiteral(".json"), QJsonDocument(meta).toJson(QJsonDocument::Compact));
    return true;
}

bool readCached(const CatalogueSound& s, const QString& dir, const QString& key, SoundFile* out)
{
    QFile metaFile(dir + QLatin1Char('/') + s.songId + QStringLiteral(".json"));
    if (!metaFile.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject meta = QJsonDocument::fromJson(metaFile.readAll()).object();
    // Differs once the lines, the voice or kFormatVersion have changed. Broken JSON gives an empty
    // object and ends here too.
    if (meta.value(QStringLiteral("key")).toString() != key)
        return false;
    out->path = dir + QLatin1Char('/') + s.songId + QStringLiteral(".mp3");
    out->md5 = fileMd5(out->path, &out->size);
    // Computed afresh from the MP3, so a missing, damaged or replaced file is not taken for the
    // one described.
    if (out->md5.isEmpty() || out->md5 != meta.value(QStringLiteral("md5")).toString())
        return false;
    out->seconds = meta.value(QStringLiteral("seconds")).toDouble();
    // Appended only after all checks have passed, so prepare() can use the same SoundFile for a
    // second try without doubling the starts.
    for (const QJsonValue& v : meta.value(QStringLiteral("starts")).toArray())
        out->lineStarts << v.toDouble();
    return true;
}

} // namespace

QString SoundLibrary::defaultCacheDir()
{
    const QByteArray env = qgetenv("WENLO_SANDBOX_CACHE");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // mkpath() also succeeds when the folder is already there.
    if (!home.isEmpty() && QDir().mkpath(home + QStringLiteral("/wenlo-sandbox")))
        return home + QStringLiteral("/wenlo-sandbox");
    // no writable cache folder in the home (a locked-down build machine)
    return QDir::tempPath() + QStringLiteral("/wenlo-sandbox");
}

// On failure the sounds that did work stay available. error may be null here.
bool SoundLibrary::prepare(const QList<CatalogueSound>& sounds, const QString& cacheDir, QString* error)
{
    m_sounds.clear();
    m_files.clear();
    m_generated = 0;
    // Filled before anything can fail, so textContent() has the texts even when no audio can be
    // made.
    for (const CatalogueSound& s : sounds)
        m_sounds.insert(s.songId, s);

    const QString dir = cacheDir + QStringLiteral("/audio");
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("cannot make %1").arg(dir);
        return false;
    }

    // A voice is only looked for when something has to be made.
    QList<CatalogueSound> missing;
    auto readAll = [&](const QList<CatalogueSound>& wanted) {
        missing.clear();
        for (const CatalogueSound& s : wanted) {
            SoundFile f;
            // Trying the keys of both voices avoids starting espeak-ng when the cache is complete.
            if (readCached(s, dir, cacheKey(s, QStringLiteral("cmn")), &f) || readCached(s, dir, cacheKey(s, QStringLiteral("zh")), &f))
                m_files.insert(s.songId, f);
            else
                missing << s;
        }
    };
    readAll(sounds);
    if (missing.isEmpty())
        return true;

    // Servers started at the same time (tests run in parallel) make the files
    // once: the others wait and then read what the first one made.
    QLockFile lock(dir + QStringLiteral("/.making"));
    // A lock older than ten minutes may be taken over, so a server that died while making files
    // does not block the others for good.
    lock.setStaleLockTime(10 * 60 * 1000);
    // Goes on waiting only while someone else holds the lock. With another error, such as a folder
    // that cannot be written to, the work goes on without it.
    while (!lock.tryLock(0) && lock.error() == QLockFile::LockFailedError)
        QThread::msleep(50);  // QLockFile's own wait grows to seconds
    // The copy is needed: readAll() clears missing first, and a reference to that same list would
    // leave nothing to read.
    readAll(QList<CatalogueSound>(missing));
    if (missing.isEmpty())
        return true;

    const QString voice = chooseVoice();
    QMutex mutex;
    QString firstError;
    QThreadPool pool;
    // The threads mostly wait for child processes, so at least two are used even on one core.
    pool.setMaxThreadCount(qMax(2, QThread::idealThreadCount()));
    // Returns only when every item is done, which is why the lambda may use local variables by
    // reference.
    QtConcurrent::blockingMap(&pool, missing, [&](const CatalogueSound& s) {
        SoundFile f;
        QString err;
        // Made outside the mutex, so that only the bookkeeping below is done one at a time.
        const bool ok = makeSound(s, dir, voice, cacheKey(s, voice), &f, &err);
        QMutexLocker lock(&mutex);
        if (ok) {
            m_files.insert(s.songId, f);
            ++m_generated;
        } else if (firstError.isEmpty()) {
            // Only the first error is kept, and the other sounds are still made.
            firstError = err;
        }
    });
    if (!firstError.isEmpty()) {
        if (error)
            *error = firstError;
        return false;
    }
    return true;
}

// The pointer leads into the hash and holds only until prepare() or useFile() changes it.
const SoundFile* SoundLibrary::file(const QString& songId) const
{
    const auto it = m_files.constFind(songId);
    return it == m_files.constEnd() ? nullptr : &*it;
}

bool SoundLibrary::useFile(const QString& songId, const QString& path)
{
    // Starts from the present entry, so length and line starts stay those of the earlier audio;
    // only path, checksum and size are replaced. An unreadable path changes nothing.
    SoundFile f = m_files.value(songId);
    f.path = path;
    f.md5 = fileMd5(path, &f.size);
    if (f.md5.isEmpty())
        return false;
    m_files.insert(songId, f);
    return true;
}

QString SoundLibrary::timeLabel(double seconds)
{
    // Rounds up to whole seconds: 61.2 becomes "01:02". Minutes do not turn into hours, so 3600
    // gives "60:00".
    const int s = int(std::ceil(seconds));
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString SoundLibrary::textContent(const QString& songId) const
{
    const auto it = m_sounds.constFind(songId);
    // The empty result makes the lyrics route answer 404.
    if (it == m_sounds.constEnd() || !it->hasText)
        return QString();
    const CatalogueSound& s = *it;
    if (!s.timed)
        return s.title + QStringLiteral("\n\n") + s.lines.join(QLatin1Char('\n')) + QLatin1Char('\n');

    // Timed lines: where each line starts in the audio; estimated from the
    // text when the audio could not be made.
    QList<double> starts;
    if (const SoundFile* f = file(songId))
        starts = f->lineStarts;
    // True without audio, and also when the number of starts does not fit the lines; the loop
    // below needs one start for each line.
    if (starts.size() != s.lines.size()) {
        starts.clear();
        double t = kLeadIn;
        for (const QString& line : s.lines) {
            starts << t;
            // Reckons four characters a second: after a first line of 8, the second starts at 0.15
            // + 2 + 0.35 = 2.5 s.
            t += line.size() / 4.0 + kPause;
        }
    }
    QString out = QStringLiteral("[ti:%1]\n").arg(s.title);
    for (int i = 0; i < s.lines.size(); ++i) {
        // Rounded once, in hundredths, so that carries come out right: 83.456 s is 8346 and gives
        // 01:23.46, and 59.999 s gives 01:00.00.
        const int cs = int(std::lround(starts.at(i) * 100));
        // The line's text goes in last, so that a "%1" inside it is not taken for a placeholder.
        out += QStringLiteral("[%1:%2.%3]%4\n")
                   .arg(cs / 6000, 2, 10, QLatin1Char('0'))
                   .arg((cs / 100) % 60, 2, 10, QLatin1Char('0'))
                   .arg(cs % 100, 2, 10, QLatin1Char('0'))
                   .arg(s.lines.at(i));
    }
    return out;
}
