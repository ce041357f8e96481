#pragma once
#include <cstddef>
#include <cstdint>

// The fuzz targets the replay program holds, each by the name of its file in
// targets/ (the table ends with a null name).
struct ReplayTarget {
  const char* name;
  int (*entry)(const uint8_t* data, size_t size);
};
extern const ReplayTarget kReplayTargets[];
