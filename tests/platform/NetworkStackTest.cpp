// The network stack as a library loaded with the first exchange, and the
// interface list read without it.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "TestHome.h"
#include "WithoutOwnLibrary.h"
#include "platform/DeviceInfo.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkLibrary.h"

namespace {
// "link/ipv6 address" lines of each interface, comparable across both readers.
QStringList described(const QString& name, bool up, bool loopback, const QByteArray& hardware,
                      const QStringList& addresses) {
  QStringList lines{QStringLiteral("%1 up=%2 loopback=%3 hw=%4")
                        .arg(name)
                        .arg(up)
                        .arg(loopback)
                        .arg(QString::fromLatin1(hardware.toHex(':')))};
  QStringList sorted = addresses;
  sorted.sort();
  for (const QString& a : sorted) lines << name + QStringLiteral(" ") + a;
  return lines;
}
}  // namespace

// The program starts without Qt's network stack and what it links (proxy,
// Kerberos, resolver): nothing of the app's code calls it directly.
TEST(NetworkStack, TheProgramDoesNotLinkIt) {
  QProcess readelf;
  readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(WENLO_BUILD_DIR "/wenlo")});
  if (!readelf.waitForStarted(5000)) GTEST_SKIP() << "no readelf here";
  ASSERT_TRUE(readelf.waitForFinished(30000));
  const QString needed = QString::fromLatin1(readelf.readAllStandardOutput());
  ASSERT_TRUE(needed.contains(QLatin1String("libQt6Widgets"))) << needed.toStdString();
  EXPECT_FALSE(needed.contains(QLatin1String("libQt6Network"))) << needed.toStdString();
}

// The interfaces read from the system's list match what Qt's network stack
// reads: the same interfaces in the same order, with their flags, link
// addresses and addresses.
TEST(NetworkStack, InterfacesAsQtReadsThem) {
  QStringList ours, qts;
  for (const NetworkInterfaceInfo& i : DeviceInfo::interfaces()) {
    QStringList addresses;
    for (const IpAddress& a : i.addresses)
      addresses << a.text + (a.scopeId.isEmpty() ? QString() : QStringLiteral("%") + a.scopeId);
    ours << described(i.name, i.isUp, i.isLoopback, i.hardwareAddress, addresses);
  }
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    QStringList addresses;
    for (const QNetworkAddressEntry& e : i.addressEntries()) addresses << e.ip().toString();
    QByteArray hardware;
    for (const QString& part : i.hardwareAddress().split(':', Qt::SkipEmptyParts)) hardware.append(char(part.toUInt(nullptr, 16)));
    qts << described(i.name(), i.flags().testFlag(QNetworkInterface::IsUp),
                     i.flags().testFlag(QNetworkInterface::IsLoopBack), hardware, addresses);
  }
  ASSERT_FALSE(ours.isEmpty());
  EXPECT_EQ(ours, qts);
}

// Addresses read from their text answer as Qt's host addresses do.
TEST(NetworkStack, AddressesFromText) {
  const char* texts[] = {"10.0.0.2", "127.0.0.1", "169.254.3.4", "192.168.1.20", "::1", "fe80::1%eth0",
                         "2001:db8::8:800:200c:417a", "::ffff:127.0.0.1", "", "nonsense", "1.2.3.4.5", "10.0.0.1%eth0",
                         "300.1.1.1"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const IpAddress ours = IpAddress::fromString(QString::fromLatin1(text));
    QHostAddress qt;
    const bool valid = qt.setAddress(QString::fromLatin1(text)) &&
                       (qt.protocol() == QAbstractSocket::IPv6Protocol || !QByteArray(text).contains('%'));
    EXPECT_EQ(!ours.isNull(), valid);
    if (!valid) continue;
    EXPECT_EQ(ours.protocol == IpAddress::Protocol::IPv4, qt.protocol() == QAbstractSocket::IPv4Protocol);
    EXPECT_EQ(ours.scopeId, qt.scopeId());
    EXPECT_EQ(ours.isLoopback, qt.isLoopback());
    EXPECT_EQ(ours.isLinkLocal, qt.isLinkLocal());
    qt.setScopeId(QString());
    EXPECT_EQ(ours.text, qt.toString());
  }
}

// A broken installation without the network library: an exchange fails as
// without a network, from the event loop, and the interfaces are still read.
TEST(NetworkStackDeathTest, WithoutTheLibraryAnExchangeFailsAsWithoutNetwork) {
  expectWithoutOwnLibrary(
      "WENLO_NETWORK_LIBRARY",
      [] {
        HttpRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:9/"));
        bool called = false, calledAtOnce = false, noNetwork = false;
        HttpClient::send(request, [&](const HttpResult& r) {
          called = true;
          noNetwork = r.error && r.error->isNoNetwork();
        });
        calledAtOnce = called;
        const bool answered = waitUntil([&] { return called; }, 3000);
        const quint64 cancelled = HttpClient::send(request, [&](const HttpResult&) { called = false; });
        HttpClient::cancel(cancelled);
        QTest::qWait(50);
        return QString::asprintf("answered %d, at once %d, no network %d, cancelled kept quiet %d, interfaces %d",
                                 answered, calledAtOnce, noNetwork, called,
                                 int(!DeviceInfo::interfaces().isEmpty()))
            .toStdString();
      },
      "answered 1, at once 0, no network 1, cancelled kept quiet 1, interfaces 1");
}
