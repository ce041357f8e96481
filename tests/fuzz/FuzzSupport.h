#pragma once
// What every fuzz target shares: a Qt core application, a private home
// folder for the files the readers touch, and quiet logging (a reader logs
// every damaged input; printing them would slow fuzzing down to a crawl).
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace FuzzSupport {
// Starts Qt and the private home once; cheap after the first call.
void start();
// The folder standing in for the user's home of this process.
QString home();
// The input as bytes (no copy).
QByteArray bytes(const uint8_t* data, size_t size);
// Writes the input to a file under home() (folders created).
void writeFile(const QString& path, const QByteArray& data);
}  // namespace FuzzSupport
