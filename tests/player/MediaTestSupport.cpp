/*
 * Makes sound files for the player tests: a 440 Hz sine written straight to disk as a WAV, and the
 * same tone passed through the lame program to get MP3 bytes. The MP3 maker builds on the WAV
 * writer inside a temporary folder, while a separate helper puts given bytes at the path the store
 * answers for a song id.
 */
#include "MediaTestSupport.h"

#include "store/QivFileUtil.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>

QString writeToneWav(const QString& path, double seconds, int sampleRate) {
  const int samples = int(sampleRate * seconds);
  // Two bytes a sample: 20 s at 22050 Hz is 441000 samples, so 882000 bytes.
  QByteArray pcm(samples * 2, '\0');
  for (int i = 0; i < samples; ++i) {
    const qint16 s = qint16(6000 * std::sin(2 * M_PI * 440.0 * i / sampleRate));
    qToLittleEndian(s, pcm.data() + 2 * i);
  }
  QByteArray wav;
  auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
  auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
  // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the
  // data chunk's header make the 36.
  wav += "RIFF"; u32(36 + pcm.size()); wav += "WAVEfmt ";
  u32(16); u16(1); u16(1); u32(sampleRate); u32(sampleRate * 2); u16(2); u16(16);
  wav += "data"; u32(pcm.size());
  wav += pcm;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(wav);
  return path;
}

QByteArray toneMp3(double seconds, bool infoTag) {
  QTemporaryDir dir;
  const QString wav = writeToneWav(dir.filePath("tone.wav"), seconds);
  const QString mp3 = dir.filePath("tone.mp3");
  QStringList args{"--quiet", "-m", "m", "-b", "32"};
  if (!infoTag) args << "-t";
  // A lame that can't be started gives a negative code, so it ends here like a failed encoding.
  if (QProcess::execute(QStringLiteral("lame"), args + QStringList{wav, mp3}) != 0) return {};
  QFile f(mp3);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeDownloadedFile(const QString& songId, const QByteArray& bytes) {
  const QString path = QivFileUtil::filePathAtSong(songId);
  // Opening a QFile for writing doesn't create missing folders.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
