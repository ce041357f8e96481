#pragma once
#include <QByteArray>
#include <QString>

// Writes a WAV file of a sine tone (mono, 16 bit) and answers its path.
QString writeToneWav(const QString& path, double seconds, int sampleRate = 22050);

// The bytes of a tone of the given length as the catalogue's files are: MP3,
// mono, 32 kbit/s (made with lame); empty without lame. Without its info
// tag (infoTag false) nothing in the file tells its length.
QByteArray toneMp3(double seconds, bool infoTag = true);

// Puts bytes where the store keeps an item's downloaded file; whether it
// could be written.
bool writeDownloadedFile(const QString& songId, const QByteArray& bytes);
