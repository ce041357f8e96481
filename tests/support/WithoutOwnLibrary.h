#pragma once
#include <functional>
#include <string>

// A broken installation that lacks one of the app's own libraries: runs what
// in a fresh process (each library is looked for once per process) in which
// overrideVariable, the variable that places the library, names no file, and
// expects the line what answers to match expected (a regular expression).
void expectWithoutOwnLibrary(const char* overrideVariable, const std::function<std::string()>& what,
                             const std::string& expected);
