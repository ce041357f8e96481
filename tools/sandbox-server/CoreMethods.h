#pragma once
#include <QString>
#include <QVariantMap>

// The account every stand-in server knows from the start: a signed-in family
// with a child, for screens and tests that need a member.
namespace SandboxDemo {
inline const QString kToken = QStringLiteral("sandbox-demo-token");
QVariantMap member();
}  // namespace SandboxDemo
