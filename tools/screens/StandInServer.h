#pragma once
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

class SandboxServer;

// The stand-in server for screens that show the real sample catalogue: one
// server per run of the tool, started on a free loopback port at the first
// call, with the application hub's API address pointed at it. Null when the
// tool was built without the server or it could not start.
namespace StandInServer {
SandboxServer* shared();
// The answer of one call, made directly on the server (no network): for
// screens that need story records to fill views by hand.
QVariantMap call(const QString& method, const QVariantMap& params);
// Runs the event loop until done() holds or timeoutMs passes.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 15000);
}  // namespace StandInServer
