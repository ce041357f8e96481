#pragma once
#include <QByteArray>

// Whether a display server answers where the environment says one is, before
// the windowing system is started (which aborts the program when it finds
// none). An X display "[host]:N[.S]" is tried at its local socket (the
// abstract one and the one in /tmp/.X11-unix) or, for this machine's
// addresses, at TCP port 6000 + N; a Wayland display at its socket (a name
// under XDG_RUNTIME_DIR, or a path). A display that names another machine,
// or a form this does not know, counts as answering: the windowing system
// decides about it.
class DisplayServer {
 public:
  static bool xAnswers(const QByteArray& display);
  static bool waylandAnswers(const QByteArray& display);
};
