#pragma once
// Small helpers shared by the source files of SongViewController; no other
// class includes this header.
#include <QString>

namespace SongViewControllerInternal {

inline QString tr8(const char* s) { return QString::fromUtf8(s); }

// The message when the sound output failed (the sound server went away).
inline constexpr const char* kSoundOutputFailed = "声音输出异常";

// Rows of the sleep picker: 1-4 stop after a number of items, 5-9 after a time.
inline bool isCountRow(qint64 row) { return row >= 1 && row <= 4; }
inline bool isTimeRow(qint64 row) { return row >= 5 && row <= 9; }

}  // namespace SongViewControllerInternal
