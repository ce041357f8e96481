// The start-up benchmark's baseline program: a bare Qt Widgets program that
// opens one 1024 x 768 window and prints "shown" once the paint pass of its
// first frame has ended. It links Qt Widgets only, so its start pays for no
// library of the app.
#include "../FirstPaint.h"

int main(int argc, char** argv) { return runBareWindow(argc, argv); }
