// Device, network and cache services, the device identity helpers and the
// transient notification bar.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include "TestHome.h"
#include "Utils/UIDeviceIdentifierAddition.h"
#include "platform/Clock.h"
#include "platform/DeviceInfo.h"
#include "platform/Dispatch.h"
#include "platform/Reachability.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/NotificationBar.h"
#include "store/ConfigLogCapture.h"
#include "store/QivConfigUtil.h"
#include "store/QivFileUtil.h"

namespace {
using C = QivConfigUtil;

// Describes a made-up network interface. Loopback follows from the name "lo" alone, while the
// cellular flag must be passed in, as the name "wwan0" does not set it.
NetworkInterfaceInfo iface(const QString& name, bool up, std::initializer_list<const char*> addrs,
                           bool cellular = false, QByteArray mac = {}) {
  NetworkInterfaceInfo i;
  i.name = name;
  i.isUp = up;
  i.isLoopback = name == "lo";
  i.isCellular = cellular;
  i.hardwareAddress = mac;
  for (const char* a : addrs) i.addresses << QHostAddress(QString::fromLatin1(a));
  return i;
}

class DeviceServicesTest : public HomeTest {
 protected:
  // The hooks and the status override are static state, so each is put back to the real system
  // here, even after a failed assertion has ended a test early.
  void TearDown() override {
    DeviceInfo::setInterfacesHook(nullptr);
    DeviceInfo::setFreeDiskBytesHook(nullptr);
    Reachability::setStatusOverride(std::nullopt);
  }
  void useInterfaces(QList<NetworkInterfaceInfo> list) {
    // The list is captured by value because the hook is called after this function has returned.
    DeviceInfo::setInterfacesHook([list] { return list; });
  }
  // Makes a file of exactly n bytes, with its folders; only the size matters to the tests. A
  // failed assertion here leaves this helper, but not the test that called it.
  void writeBytes(const QString& path, qint64 n) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(n, 'x'));
  }
};

// The time is rounded down to the half hour, so 09:29:59 still belongs to 09:00~09:30. The last
// slot of the day ends at 24:00, not 00:00.
TEST_F(DeviceServicesTest, HalfHourSlotLabels) {
  const std::vector<std::tuple<int, int, const char*>> cases = {
      {9, 29, "09:00~09:30"}, {9, 30, "09:30~10:00"}, {0, 45, "00:30~01:00"}, {8, 45, "08:30~09:00"},
      {9, 45, "09:30~10:00"}, {23, 45, "23:30~24:00"}, {0, 0, "00:00~00:30"}, {12, 59, "12:30~13:00"}};
  for (const auto& [h, m, label] : cases) {
    Clock::setNow(QDateTime(QDate(2016, 6, 30), QTime(h, m, 59)));
    EXPECT_EQ(C::timeIntervalHalfhour(), label) << h << ":" << m;
  }
}

TEST_F(DeviceServicesTest, FreeSpaceKeepsFiftyMebibytesInReserve) {
  QString asked;
  qint64 free = 0;
  bool fail = false;
  // The hook refers to the locals above, so the cases below can change its answer without
  // installing it again. It must not be called once they are gone.
  DeviceInfo::setFreeDiskBytesHook([&](const QString& path) -> std::optional<qint64> {
    asked = path;
    if (fail) return std::nullopt;
    return free;
  });
  // The reserve is 50 * 1024 * 1024 = 52428800 bytes. Up to that amount the result is 0, since an
  // unsigned subtraction would wrap round to a huge number; one byte more gives 1.
  const std::vector<std::pair<qint64, quint64>> cases = {
      {0, 0}, {52428799, 0}, {52428800, 0}, {52428801, 1}, {10LL << 30, (10ULL << 30) - 52428800}};
  for (const auto& [bytes, usable] : cases) {
    free = bytes;
    EXPECT_EQ(C::getFreeDiskspace(), usable) << bytes;
  }
  EXPECT_EQ(asked, C::documentDirectory());
  // An unanswered query is reported as no free space and logged, so a caller sees the same 0 as on
  // a full disk.
  fail = true;
  ConfigLogCapture log;
  EXPECT_EQ(C::getFreeDiskspace(), 0u);
  EXPECT_TRUE(log.contains("Error Obtaining System Memory Info"));
  // The real file system answers something sensible.
  DeviceInfo::setFreeDiskBytesHook(nullptr);
  const std::optional<qint64> real = DeviceInfo::freeDiskBytes(C::documentDirectory());
  ASSERT_TRUE(real);
  EXPECT_GT(*real, 0);
}

// The two texts round differently. The cache size is cut down, so 1048575 bytes give "1023K"; the
// lyrics size is rounded, so 1536 bytes give "2K". The unit is chosen from the bytes before
// rounding, which is why the lyrics text can read "1024K" one byte below "1.0M".
TEST_F(DeviceServicesTest, CacheSizeTexts) {
  const std::vector<std::pair<qint64, const char*>> cache = {
      {0, "0K"}, {1023, "0K"}, {1048575, "1023K"}, {1048576, "1M"}, {5 * 1048576 + 1048575, "5M"}};
  for (const auto& [bytes, text] : cache) EXPECT_EQ(C::cacheSizeText(bytes), text) << bytes;
  const std::vector<std::pair<qint64, const char*>> lyrics = {
      {0, "0K"}, {1536, "2K"}, {1048575, "1024K"}, {1048576, "1.0M"}, {1572864, "1.5M"}};
  for (const auto& [bytes, text] : lyrics) EXPECT_EQ(C::lyricCacheSizeText(bytes), text) << bytes;
}

TEST_F(DeviceServicesTest, LyricsFolderSizeCountsSubFoldersAndClears) {
  EXPECT_EQ(C::getLyricCacheSize(), "0K");  // no folder yet
  const QString lyrics = QivFileUtil::lyricsDirectory();
  // The three files lie at different depths and add up to 1200 KiB, or 1.17 MiB, shown as "1.2M".
  // A count of the top folder alone would find 300 KiB.
  writeBytes(lyrics + "/1.txt", 300 * 1024);
  writeBytes(lyrics + "/old/2.txt", 400 * 1024);
  writeBytes(lyrics + "/old/deeper/3.txt", 500 * 1024);
  EXPECT_EQ(C::fileSizeForDir(lyrics), 1200 * 1024);
  EXPECT_EQ(C::getLyricCacheSize(), "1.2M");
  // The cache size covers pictures and lyrics together: 900 + 1200 = 2100 KiB. Once the lyrics are
  // cleared, the 900 KiB of the picture remain.
  writeBytes(ImageLoader().diskCacheFolder() + "/cover", 900 * 1024);
  EXPECT_EQ(C::getCacheSize(), "2M");  // 2100 KiB, whole mebibytes
  C::clearLyricCache();
  EXPECT_FALSE(QFileInfo::exists(lyrics));
  EXPECT_EQ(C::getCacheSize(), "900K");
  C::clearLyricCache();  // nothing left: no harm
  EXPECT_EQ(C::fileSizeForDir(home.path() + "/nowhere"), 0);
}

TEST_F(DeviceServicesTest, IpAddressOrderAndFallback) {
  useInterfaces({});
  EXPECT_EQ(C::getIPAddress(true), "0.0.0.0");
  EXPECT_EQ(C::getIPAddresses(), std::nullopt);

  // Wi-Fi and cellular both down.
  useInterfaces({iface("lo", true, {"127.0.0.1", "::1"}), iface("wlan0", false, {"192.168.1.5"}),
                 iface("wwan0", false, {"10.1.2.3"}, true)});
  EXPECT_EQ(C::getIPAddress(true), "0.0.0.0");
  EXPECT_EQ(C::getIPAddress(false), "0.0.0.0");

  // Keys have the form name/family. Addresses of eth0 are found under its own name and under en0,
  // those of wwan0 under pdp_ip0. The zone suffix "%eth0" is cut off, and docker0 is left out
  // because it is down.
  useInterfaces({iface("lo", true, {"127.0.0.1"}), iface("docker0", false, {"172.17.0.1"}),
                 iface("eth0", true, {"192.168.1.5", "fe80::1%eth0"}),
                 iface("wwan0", true, {"10.1.2.3", "2001:db8::7"}, true)});
  const QVariantMap all = C::getIPAddresses().value_or(QVariantMap());
  EXPECT_EQ(all.value("eth0/ipv4"), "192.168.1.5");
  EXPECT_EQ(all.value("en0/ipv6"), "fe80::1");
  EXPECT_EQ(all.value("pdp_ip0/ipv6"), "2001:db8::7");
  EXPECT_FALSE(all.contains("docker0/ipv4"));
  // With both networks up, the address of eth0 is taken before the cellular one, in either family.
  EXPECT_EQ(C::getIPAddress(true), "192.168.1.5");
  EXPECT_EQ(C::getIPAddress(false), "fe80::1");

  // With cellular alone, the lookup falls through to its addresses.
  useInterfaces({iface("wwan0", true, {"10.1.2.3", "2001:db8::7"}, true)});
  EXPECT_EQ(C::getIPAddress(true), "10.1.2.3");
  EXPECT_EQ(C::getIPAddress(false), "2001:db8::7");
}

TEST_F(DeviceServicesTest, IdentityHelpersReadTheMainInterface) {
  const QByteArray mac("\x0a\x1b\x2c\x3d\x4e\x5f", 6);
  useInterfaces({iface("lo", true, {"127.0.0.1"}), iface("eth0", true, {"192.168.1.5", "10.0.0.9"}, false, mac)});
  EXPECT_EQ(UIDeviceIdentifierAddition::macaddress(), "0A:1B:2C:3D:4E:5F");
  EXPECT_EQ(UIDeviceIdentifierAddition::deviceMacString(), "0A:1B:2C:3D:4E:5F");
  EXPECT_EQ(UIDeviceIdentifierAddition::currentIPAddress(), "10.0.0.9");  // the last one wins

  // The current address is IPv4 only; an interface with nothing but IPv6 gives an empty string.
  useInterfaces({iface("eth0", true, {"fe80::2"}, false, mac)});
  EXPECT_EQ(UIDeviceIdentifierAddition::currentIPAddress(), "");

  // Loopback does not count as the main interface, so both values are empty. The error is logged
  // once over the two calls, not once for each.
  useInterfaces({iface("lo", true, {"127.0.0.1"})});
  ConfigLogCapture log;
  EXPECT_EQ(UIDeviceIdentifierAddition::macaddress(), "");
  EXPECT_EQ(UIDeviceIdentifierAddition::currentIPAddress(), "");
  EXPECT_EQ(log.count("Error: if_nametoindex error"), 1);

  // The web views' User-Agent, not the app's own one.
  const QString agent = UIDeviceIdentifierAddition::userAgentString();
  EXPECT_TRUE(agent.startsWith("Mozilla/5.0")) << agent.toStdString();
  EXPECT_NE(agent, C::getUserAgent());
}

TEST_F(DeviceServicesTest, ReachabilityStates) {
  using S = Reachability::Status;
  // After the status, the columns are the expected answers of NotReachable, HasReachable,
  // ReachableViaWiFi and ReachableViaWWAN.
  const std::vector<std::tuple<S, bool, bool, bool, bool>> cases = {
      {S::NotReachable, true, false, false, false},
      {S::ReachableViaWiFi, false, true, true, false},
      {S::ReachableViaWWAN, false, true, false, true}};
  for (const auto& [s, not_, has, wifi, wwan] : cases) {
    Reachability::setStatusOverride(s);
    EXPECT_EQ(C::NotReachable(), not_);
    EXPECT_EQ(C::HasReachable(), has);
    EXPECT_EQ(C::ReachableViaWiFi(), wifi);
    EXPECT_EQ(C::ReachableViaWWAN(), wwan);
  }
  // Without a backend the interface list decides; an unknown medium counts as Wi-Fi.
  useInterfaces({iface("lo", true, {"127.0.0.1"}), iface("eth0", true, {"fe80::1"})});
  // A link-local IPv6 address alone is no connection. The override from the last case above is
  // still set, so this also shows that statusFromInterfaces reads the interface list and ignores
  // it.
  EXPECT_EQ(Reachability::statusFromInterfaces(), S::NotReachable);
  useInterfaces({iface("wwan0", true, {"10.1.2.3"}, true)});
  EXPECT_EQ(Reachability::statusFromInterfaces(), S::ReachableViaWWAN);
  // Cellular is listed first, yet the other medium wins: the order of the list does not decide.
  useInterfaces({iface("wwan0", true, {"10.1.2.3"}, true), iface("eth0", true, {"192.168.1.5"})});
  EXPECT_EQ(Reachability::statusFromInterfaces(), S::ReachableViaWiFi);
  // Asking the system itself never fails.
  Reachability::setStatusOverride(std::nullopt);
  DeviceInfo::setInterfacesHook(nullptr);
  const S real = Reachability::currentStatus();
  EXPECT_TRUE(real == S::NotReachable || real == S::ReachableViaWiFi || real == S::ReachableViaWWAN);
}

TEST_F(DeviceServicesTest, VersionsAndUserAgent) {
  DeviceInfo::setSystemVersionOverride("9.3");
  EXPECT_EQ(C::getSystemVersion(), "9.3");
  EXPECT_EQ(C::getUserAgent(),
            QString::fromUtf8("文乐故事/%1 %2/9.3").arg(C::getAppVersion(), DeviceInfo::deviceModel()));
  // TearDown does not touch the version override, so the test ends it here itself.
  DeviceInfo::setSystemVersionOverride(QString());
  EXPECT_FALSE(C::getSystemVersion().isEmpty());
  EXPECT_FALSE(C::getAppVersion().isEmpty());
  EXPECT_FALSE(DeviceInfo::deviceModel().isEmpty());
  EXPECT_EQ(C::documentDirectory(), home.path() + "/Documents");
}

TEST_F(DeviceServicesTest, NotificationBarSlidesInAndHidesItself) {
  QWidget view;
  view.resize(1024, 768);
  view.show();
  // Visible long enough that a loaded machine still sees both in place.
  QPointer<NotificationBar> top = NotificationBar::show(&view, QString::fromUtf8("已加入下载列表"), false, false, 2500);
  // Bars delete themselves after their time, and QPointer turns null when they do. That makes the
  // waits below able to test for a bar that has gone.
  QPointer<NotificationBar> bottom =
      NotificationBar::show(&view, QString::fromUtf8("正在加载…"), true, true, 2500);
  ASSERT_TRUE(top && bottom);
  EXPECT_EQ(top->parentWidget(), &view);
  EXPECT_EQ(top->text(), QString::fromUtf8("已加入下载列表"));
  EXPECT_TRUE(bottom->isLoading());
  ASSERT_TRUE(waitUntil([&] { return top && top->geometry() == QRect(0, 0, 1024, 40); }, 10000));
  // The bar is 40 pixels high, so at the bottom of a 768-pixel view it comes to rest at y = 728.
  // The wait covers the slide; its time limit is only an upper bound.
  ASSERT_TRUE(waitUntil([&] { return bottom && bottom->geometry() == QRect(0, 728, 1024, 40); }, 10000));
  const QString dir = QStringLiteral(WENLO_BUILD_DIR) + "/screens";
  QDir().mkpath(dir);
  view.grab().save(dir + "/NotificationBar.png");
  // Both leave by themselves.
  EXPECT_TRUE(waitUntil([&] { return top.isNull() && bottom.isNull(); }, 15000));
  EXPECT_EQ(NotificationBar::kDefaultVisibleMs, 2600);
}

TEST_F(DeviceServicesTest, ToastFromAWorkerShowsOnTheMainThread) {
  QWidget view;
  view.resize(800, 600);
  QThread* worker = QThread::create([&] {
    C::ToastNotification(QString::fromUtf8("网络不给力"), &view, false, true);
  });
  worker->start();
  // The main thread is blocked here until the worker ends, so the toast call must hand over its
  // work without waiting for the main thread; otherwise the two would wait for each other for
  // ever.
  worker->wait();
  delete worker;
  NotificationBar* bar = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (bar = view.findChild<NotificationBar*>()) != nullptr; }, 2000));
  // Qt allows widgets only on the GUI thread, so the bar must belong to the view's thread although
  // a worker asked for it.
  EXPECT_EQ(bar->thread(), view.thread());
  EXPECT_TRUE(bar->isAtBottom());
  EXPECT_EQ(bar->visibleMs(), 2600);
  // A view that is gone before the bar is made is no harm.
  auto* gone = new QWidget;
  Dispatch::global([gone] { C::ToastNotification("x", gone, false, false); });
  // The order matters: the toast call has to finish while the view still exists, then the view is
  // deleted, and only then do pending events run and meet the missing view.
  Dispatch::waitForGlobal();
  delete gone;
  QCoreApplication::processEvents();
}
}  // namespace
