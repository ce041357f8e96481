#pragma once
#include <QString>
#include <QVariant>

class WebView;

// Runs a script in the view's page and waits up to timeoutMs for its result
// (an invalid QVariant when none came). An answer that arrives after the wait
// gave up is dropped safely.
QVariant runPageScript(WebView* view, const QString& script, int timeoutMs);
