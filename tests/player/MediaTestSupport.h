#pragma once
#include <QString>

// Writes a WAV file of a sine tone (mono, 16 bit) and answers its path.
QString writeToneWav(const QString& path, double seconds, int sampleRate = 22050);
