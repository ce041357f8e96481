/*
 * Reaches the hub through a registered maker function, so callers need not link it.
 */
#include "Utils/ApplicationHub.h"

namespace {
ApplicationHub* (*g_maker)() = nullptr;
}  // namespace

ApplicationHub* ApplicationHub::shared() { return g_maker ? g_maker() : nullptr; }

void ApplicationHub::setMaker(ApplicationHub* (*maker)()) { g_maker = maker; }
