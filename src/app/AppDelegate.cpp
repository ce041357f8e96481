#include "app/AppDelegate.h"

namespace {
AppDelegate* g_shared = nullptr;
}

AppDelegate* AppDelegate::shared() {
  if (!g_shared) g_shared = new AppDelegate();
  return g_shared;
}

void AppDelegate::resetShared() {
  delete g_shared;
  g_shared = nullptr;
}

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}
