// Must not build: a notification name spelt wrong is no constant of
// Notifications (the test MisspeltNotificationNameDoesNotBuild builds it).
#include "platform/NotificationCenter.h"

void postWithAMisspeltName() { NotificationCenter::defaultCenter().post(Notifications::ChangeMineButtonBadgeNumbr); }
