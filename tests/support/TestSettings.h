#pragma once
#include <QString>

#include "platform/UserDefaults.h"

// The app's stored settings as the tests read and preset them.
inline UserDefaults& defaults() { return UserDefaults::standard(); }
// A settings key given as the app's constant (a char array).
inline QString k(const char* name) { return QString::fromLatin1(name); }
