// Network reachability, memory size and screen sleep.
#include <gtest/gtest.h>

#include "services/system/device_info.h"
#include "services/system/reachability.h"
#include "services/system/system_services.h"
#include "test_support.h"

namespace tarn::sys {
namespace {

using namespace std::chrono_literals;

// Covers the network state, the memory size and the screen's sleep timeout. Network and memory
// each pair a measured value with an optional override, which answers while it is set;
// std::nullopt hands back to the measurement. Classification and parsing are tested on made-up
// input, so those results do not depend on the machine, while checks of the real machine accept
// whichever valid answer it gives. The last test builds SystemServices from settings to see that
// the overrides arrive there.
TEST(Reachability, RealLookAnswersAndOverridesWin) {
  NetworkMonitor net;
  Reachability real = net.internetReachability();
  EXPECT_TRUE(real == Reachability::NotReachable || real == Reachability::ViaCarrierData ||
              real == Reachability::ViaLocalAreaNetwork);
  EXPECT_EQ(net.measured(), real);

  // Two different overrides are tried because the machine's real state is unknown: at least one of
  // them must differ from it, so an ignored override would show.
  net.setOverride(Reachability::NotReachable);
  EXPECT_EQ(net.internetReachability(), Reachability::NotReachable);
  net.setOverride(Reachability::ViaLocalAreaNetwork);
  EXPECT_EQ(net.internetReachability(), Reachability::ViaLocalAreaNetwork);
  net.setOverride(std::nullopt);
  EXPECT_EQ(net.overrideValue(), std::nullopt);
  EXPECT_EQ(net.internetReachability(), net.measured());
}

// Looks at the interfaces of the real machine, so it has nothing to check where none of them is a
// loopback.
TEST(Reachability, LoopbackNeverCountsAsANetwork) {
  for (const auto& i : listInterfaces()) {
    if (i.loopback) {
      EXPECT_FALSE(i.hasRoutableAddress) << i.name;
    }
  }
}

TEST(Reachability, ClassifiesInterfaces) {
  // The flags follow the field order of InterfaceInfo: up, running, loopback, routable address.
  auto iface = [](std::string name, bool up, bool running, bool loop, bool addr) {
    return InterfaceInfo{std::move(name), up, running, loop, addr};
  };
  struct Case {
    const char* what;
    std::vector<InterfaceInfo> interfaces;
    Reachability expected;
  };
  // An interface counts only if it is up, running, not a loopback and has a routable address; the
  // rows break these one at a time. The name then separates mobile links (wwan, ppp, rmnet) from
  // local ones. In the last row the mobile link comes first and still loses, so position does not
  // decide.
  const std::vector<Case> cases = {
      {"nothing", {}, Reachability::NotReachable},
      {"loopback only", {iface("lo", true, true, true, true)}, Reachability::NotReachable},
      {"ethernet", {iface("lo", true, true, true, false), iface("eth0", true, true, false, true)},
       Reachability::ViaLocalAreaNetwork},
      {"ethernet down", {iface("eth0", false, false, false, true)}, Reachability::NotReachable},
      {"up, no carrier", {iface("wlan0", true, false, false, true)}, Reachability::NotReachable},
      {"no usable address", {iface("eth0", true, true, false, false)}, Reachability::NotReachable},
      {"mobile modem", {iface("wwan0", true, true, false, true)}, Reachability::ViaCarrierData},
      {"ppp link", {iface("ppp0", true, true, false, true)}, Reachability::ViaCarrierData},
      {"wifi beats mobile",
       {iface("rmnet0", true, true, false, true), iface("wlan0", true, true, false, true)},
       Reachability::ViaLocalAreaNetwork},
  };
  for (const auto& c : cases) EXPECT_EQ(classifyInterfaces(c.interfaces), c.expected) << c.what;
}

TEST(Reachability, RealLookIsCachedBriefly) {
  int probes = 0;
  auto now = std::chrono::steady_clock::time_point{} + 100s;
  bool online = true;
  // The probe and the clock read local variables by reference, so the test can change the network
  // and move time without waiting.
  NetworkMonitor net(
      [&] {
        ++probes;
        return std::vector<InterfaceInfo>{{"eth0", online, online, false, true}};
      },
      [&] { return now; }, 1500ms);

  EXPECT_EQ(net.internetReachability(), Reachability::ViaLocalAreaNetwork);
  online = false;
  now += 1s;
  EXPECT_EQ(net.internetReachability(), Reachability::ViaLocalAreaNetwork);  // still the cached look
  EXPECT_EQ(probes, 1);
  // The look was taken at 0 ms and lives for 1500 ms. The call at 1000 ms got the old answer; at
  // 1600 ms a new probe runs and sees the network gone.
  now += 600ms;
  EXPECT_EQ(net.internetReachability(), Reachability::NotReachable);
  EXPECT_EQ(probes, 2);

  net.setOverride(Reachability::ViaCarrierData);
  // Ten seconds put the cached look well past its life, so consulting the probe here would have
  // raised the count to 3.
  now += 10s;
  EXPECT_EQ(net.internetReachability(), Reachability::ViaCarrierData);
  EXPECT_EQ(probes, 2);  // an override costs no look at all
}

TEST(SystemMemory, RealValueAndOverride) {
  auto real = readSystemMemoryMb();
  // Stops the test here, because the value is dereferenced in the checks below.
  ASSERT_TRUE(real.has_value());
  EXPECT_GT(*real, 0);

  DeviceInfo device;
  EXPECT_EQ(device.systemMemorySize(), *real);
  DeviceInfo small({}, 1024);
  EXPECT_EQ(small.systemMemorySize(), 1024);
  small.setMemoryOverride(std::nullopt);
  EXPECT_EQ(small.systemMemorySize(), *real);
}

TEST(SystemMemory, ParsesMemTotal) {
  // Kilobytes are divided by 1024 and the remainder is dropped: 16314460 gives 15932. The next
  // case finds the entry on the second line and without a closing line break; the ones after it
  // show that the number and the unit kB are both required.
  EXPECT_EQ(parseMemTotalMb("MemTotal:       16314460 kB\nMemFree: 1 kB\n"), 16314460 / 1024);
  EXPECT_EQ(parseMemTotalMb("MemFree: 5 kB\nMemTotal: 2097152 kB"), 2048);
  EXPECT_EQ(parseMemTotalMb("MemFree: 5 kB\n"), std::nullopt);
  EXPECT_EQ(parseMemTotalMb("MemTotal: lots kB\n"), std::nullopt);
  EXPECT_EQ(parseMemTotalMb("MemTotal: 2048 MB\n"), std::nullopt);
  EXPECT_EQ(parseMemTotalMb(""), std::nullopt);
}

TEST(SystemMemory, MemoryOptionIsCheckedWithAOneLineError) {
  std::string error;
  EXPECT_EQ(parseMemoryMbOption("1025", error), 1025);
  EXPECT_TRUE(error.empty());
  // Zero and negative sizes are refused, as are a leading space, trailing letters and exponent
  // notation. The last value does not fit a 32-bit int.
  for (const char* bad : {"", "0", "-5", "12abc", "1e3", " 12", "99999999999"}) {
    // Cleared for each value, so that the message found below belongs to this case and not to the
    // one before.
    error.clear();
    EXPECT_EQ(parseMemoryMbOption(bad, error), std::nullopt) << bad;
    EXPECT_NE(error.find("--memory-mb"), std::string::npos) << bad;
    EXPECT_EQ(error.find('\n'), std::string::npos) << bad;
  }
}

TEST(ScreenSleep, KeepsTheTimeoutAsked) {
  DeviceInfo device;
  EXPECT_EQ(device.sleepTimeout(), SleepTimeout::SystemSetting);
  device.setSleepTimeout(SleepTimeout::NeverSleep);
  EXPECT_EQ(device.sleepTimeout(), SleepTimeout::NeverSleep);
  // The same setter takes the named constants and a plain number, and the value comes back as
  // given.
  device.setSleepTimeout(30);
  EXPECT_EQ(device.sleepTimeout(), 30);
}

TEST(SystemServices, CommandLineSettingsAndRecordingFrontEnd) {
  test::LogCapture log;
  // The third setting selects the recording front end, so the opened address is kept in a list and
  // no process is started for it.
  SystemServices services({Reachability::NotReachable, 1024, true}, log.sink());
  EXPECT_EQ(services.network().internetReachability(), Reachability::NotReachable);
  EXPECT_EQ(services.device().systemMemorySize(), 1024);
  services.urlOpener().openURL("https://example.com/rate");
  ASSERT_NE(services.recordedUrls(), nullptr);
  EXPECT_EQ(services.recordedUrls()->opened(), std::vector<std::string>{"https://example.com/rate"});
  ASSERT_NE(services.recordedStarts(), nullptr);
  EXPECT_TRUE(services.recordedStarts()->calls.empty());

  // With default settings there is no recorder, shown by the null pointer, and no network
  // override.
  SystemServices desktop({}, log.sink());
  EXPECT_EQ(desktop.recordedUrls(), nullptr);
  EXPECT_EQ(desktop.network().overrideValue(), std::nullopt);
}

}  // namespace
}  // namespace tarn::sys
