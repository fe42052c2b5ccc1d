// Load: every alarm slot armed against one simulated device that then resets
// all its links at once, three times over; each channel is re-armed with one
// reconnect report and one restored report, every alarm sent after re-arming
// arrives, and neither links nor memory grow between rounds. And a listener
// that takes bursts of alarm connections and delivers every alarm.
#include <sys/resource.h>

#include <fstream>
#include <map>

#include "AlarmTestSupport.h"
#include "Push.h"
#include "module/monitor/ListenEngine.h"

using namespace alarmtest;
using simdev::Bytes;

namespace {

// One proxy tick (5000 ms) is one second: a thousand links re-arming at once need room.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.2", 1) == 0;
::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new AlarmEnvironment);

void RaiseDescriptorLimit()
{
    rlimit lim;
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
}

long ResidentKiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

TEST(AlarmLoad, AllChannelsRearmAfterEveryLinkResetsAtOnce)
{
    RaiseDescriptorLimit();
    Collector::Get().Clear();
    GetGlobalCtrl()->SetReconnect(1, 5000);
    auto dev = MakeDevice(DeviceTraits(), 2, 2400);
    int32_t user = usertest::LoginUser(dev->Address(), dev->TcpPort());
    ASSERT_GE(user, 0);
    // Replies under load: a tick (and the arming reply's wait) of two seconds.
    SetAlarmTimeout(10000);
    uint32_t connectMs = 0, connectTries = 0;
    GetGlobalCtrl()->GetConnectTime(&connectMs, &connectTries);
    GetGlobalCtrl()->SetConnectTime(20000, connectTries);  // a thousand connects at once
    // Arming every slot takes longer than the silence limit: the links speak meanwhile.
    KeepAlivePacer pacer(*dev, 100);
    std::vector<int32_t> handles;
    for (int i = 0; i < ALARM_NUM; ++i) {
        int32_t h = -1;
        ASSERT_EQ(0, Arm(user, 0, &h)) << i << " " << GetLastErrorNumber();
        handles.push_back(h);
    }
    Bytes rec(24, 0);
    long rssFirst = 0;
    size_t arms = ArmRequests(*dev).size();
    ASSERT_EQ(size_t(ALARM_NUM), arms);
    for (int round = 0; round < 3; ++round) {
        Collector::Get().Clear();
        // The login's keep-alive may hold a connection of its own at this moment.
        EXPECT_GE(dev->DropAll(true), size_t(ALARM_NUM)) << round;
        ASSERT_TRUE(WaitArmRequests(*dev, arms + ALARM_NUM, 120000)) << round;
        // Every channel reports itself restored (an attempt that fails under this
        // load is tried again after its own reconnect report).
        auto restored = [&] {
            size_t n = 0;
            for (const Collector::Exception& e : Collector::Get().Exceptions(0, 0)) {
                n += e.type == kExceptionAlarmRestored ? 1 : 0;
            }
            return n;
        };
        ASSERT_TRUE(usertest::WaitUntil([&] { return restored() >= size_t(ALARM_NUM); }, 120000)) << restored();
        ASSERT_TRUE(usertest::WaitUntil([&] { return dev->OpenConnections() == size_t(ALARM_NUM); }, 30000))
            << dev->OpenConnections();
        std::vector<simdev::Request> all = ArmRequests(*dev);
        EXPECT_GE(all.size(), arms + ALARM_NUM) << round;
        const size_t extra = all.size() - arms - ALARM_NUM;
        // One alarm on every link that is up; all of them arrive.
        size_t sent = 0;
        for (size_t i = arms; i < all.size(); ++i) {
            sent += dev->Send(all[i].conn, AlarmMessage(20, rec)) ? 1 : 0;
        }
        EXPECT_EQ(size_t(ALARM_NUM), sent) << round;
        arms = all.size();
        EXPECT_EQ(size_t(ALARM_NUM), Collector::Get().Alarms(ALARM_NUM, 60000).size()) << round;
        std::vector<Collector::Exception> ex = Collector::Get().Exceptions(0, 0);
        std::map<int32_t, std::pair<int, int>> perHandle;
        for (const Collector::Exception& e : ex) {
            if (e.type == kExceptionAlarmReconnect) {
                ++perHandle[e.handle].first;
            } else if (e.type == kExceptionAlarmRestored) {
                ++perHandle[e.handle].second;
            } else {
                ADD_FAILURE() << "exception " << std::hex << e.type;
            }
        }
        EXPECT_EQ(size_t(ALARM_NUM), perHandle.size()) << round;
        size_t extraReports = 0;
        for (const auto& kv : perHandle) {
            EXPECT_GE(kv.second.first, 1) << "handle " << kv.first << " round " << round;
            EXPECT_EQ(1, kv.second.second) << "handle " << kv.first << " round " << round;
            extraReports += size_t(kv.second.first - 1);
        }
        // Attempts that failed before the arming reached the device add reports, not requests.
        EXPECT_GE(extraReports, extra) << "round " << round;
        EXPECT_EQ(uint32_t(ALARM_NUM), RegisteredLinkCount()) << round;
        if (round == 0) {
            rssFirst = ResidentKiB();
        }
    }
    // Later rounds reuse what the first one made (threads, link objects, buffers).
    // The sanitizers keep freed memory and per-thread history of their own (each
    // round starts a thousand reconnect threads); there the leak check at exit
    // stands in for this bound.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(ResidentKiB() - rssFirst, 96 * 1024) << rssFirst;
#else
    (void)rssFirst;
#endif
    for (int32_t h : handles) {
        EXPECT_EQ(0, Disarm(h));
    }
    SetAlarmTimeout(5000);
    GetGlobalCtrl()->SetConnectTime(connectMs, connectTries);
    LogoutAll();
    EXPECT_EQ(0u, RegisteredLinkCount());
}

std::atomic<uint64_t> g_listened{0};
int32_t CountAlarm(int32_t, ALARMER_INFO*, char*, uint32_t, void*)
{
    g_listened.fetch_add(1);
    return 0;
}

TEST(AlarmLoad, ListenerDeliversEveryAlarmOfItsBursts)
{
    RaiseDescriptorLimit();
    CListenEngine* engine = GetListenEngineInstance();
    engine->Init();
    simdev::DeviceOptions o = logintest::Options(ProfileText(DeviceTraits()));
    o.tcp6 = false;
    o.threads = 2;
    o.maxConnections = 12000;
    o.keepBytes = false;
    simdev::Device dev(o);
    uint16_t port = 0;
    int32_t index = -1;
    for (int tries = 0; tries < 20 && index < 0; ++tries) {
        port = uint16_t(20000 + (getpid() * 7 + tries * 131) % 20000);
        engine->StartListen_V30("127.0.0.1", port, &CountAlarm, nullptr, &index, 0, 0);
    }
    ASSERT_GE(index, 0);
    Bytes area = simdev::MakeListenerPrefix0("10.9.8.7");
    Bytes r(24, 0);
    simdev::PutLe32(&r[0], 1);
    simdev::Append(area, r);
    const Bytes message = simdev::MakeListenerMessage(2, area, true);
    const int kBursts = 5;
    const int kPerBurst = 2000;
    for (int b = 0; b < kBursts; ++b) {
        for (int i = 0; i < kPerBurst; ++i) {
            ASSERT_NE(0u, dev.Connect("127.0.0.1", port, message, false, false)) << b << " " << i;
        }
        uint64_t want = uint64_t(b + 1) * kPerBurst;
        EXPECT_TRUE(usertest::WaitUntil([&] { return g_listened.load() >= want; }, 120000)) << g_listened.load();
        // The listener closes each connection after its message.
        EXPECT_TRUE(usertest::WaitUntil([&] { return dev.OpenConnections() == 0; }, 60000)) << dev.OpenConnections();
    }
    EXPECT_EQ(uint64_t(kBursts) * kPerBurst, g_listened.load());
    EXPECT_EQ(0, engine->StopListen_V30(index));
    engine->Fini();
}

}  // namespace
