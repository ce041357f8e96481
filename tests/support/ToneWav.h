#pragma once
#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QtMath>

// The bytes of a WAV file (16-bit mono, 22.05 kHz) holding a quiet 440 Hz
// tone of the given length, for tests that play or serve a real sound.
inline QByteArray toneWavBytes(double seconds) {
  constexpr int kRate = 22050;
  const quint32 samples = quint32(seconds * kRate);
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  out.writeRawData("RIFF", 4);
  out << quint32(36 + samples * 2);
  out.writeRawData("WAVEfmt ", 8);
  out << quint32(16) << quint16(1) << quint16(1) << quint32(kRate) << quint32(kRate * 2) << quint16(2)
      << quint16(16);
  out.writeRawData("data", 4);
  out << quint32(samples * 2);
  for (quint32 i = 0; i < samples; ++i) out << qint16(2000 * qSin(2 * M_PI * 440 * i / kRate));
  return bytes;
}
