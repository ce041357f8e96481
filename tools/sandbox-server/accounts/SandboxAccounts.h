#pragma once
#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>

class SandboxServer;

// The accounts of the stand-in server. Every server knows the demo account
// from the start (phone 13800138000 or e-mail parent@sandbox.invalid,
// password "wenlo123", a family with a child); more are made by registering
// with a phone number and the verification code the server "sends" (it logs
// it and keeps it for tests), by e-mail, or by a social log-in. A log-in hands
// out a token that every later call may carry: the member information, the
// status request and the other methods that know members honour it.
//
// The member fields are those of qiv.getMemberBasicInfo; the account's
// password and log-in names stay inside.
namespace SandboxAccounts {
inline const QString kDemoMobile = QStringLiteral("13800138000");
inline const QString kDemoPassword = QStringLiteral("wenlo123");
// A second family (user 10002, 豆豆's, phone 13800138001, the same password),
// whose study room, chat and pages are its own.
inline const QString kSecondFamilyMobile = QStringLiteral("13800138001");
QVariantMap secondFamily();

// Puts the demo account and the second family in place (once per server).
void seed(SandboxServer& server);
// The member of a log-in name (phone, e-mail, user name, user id) and password.
std::optional<QVariantMap> memberForLogin(SandboxServer& server, const QString& name, const QString& password);
// A new token for the member, honoured from now on.
QString issueToken(SandboxServer& server, const QString& userId);
// Changes member fields and refreshes every token of the member.
void updateMember(SandboxServer& server, const QString& userId, const QVariantMap& changes);
std::optional<QVariantMap> member(SandboxServer& server, const QString& userId);
// The last verification code sent to a phone number (tests), or empty.
QString verificationCode(SandboxServer& server, const QString& mobile);
// The picture last uploaded for a member, or empty.
QByteArray avatar(SandboxServer& server, const QString& userId);
// Where the app uploads the parent's picture.
QString uploadAddress(SandboxServer& server, const QString& userId);
}  // namespace SandboxAccounts
