#pragma once
#include <QString>

class QLibrary;

// The app's own libraries that are loaded with their first use, not at start
// (the web engine's side of the web views, the media framework's side of the
// players and the camera). The file the variable overrideVariable names when
// it is set, else the first found of: beside the program, one folder up, in
// ../lib/wenlo beside the program, in the build folder, in the install
// folder. The library is never unloaded, and its symbols are all bound when
// it loads. Answers whether one loaded; a
// library missing or not loading is logged.
bool loadOwnLibrary(QLibrary& library, const QString& fileName, const char* overrideVariable);
