// Load: 2048 push-mode devices, each from an address of its own in 127.0.0.0/8,
// log in to one server at once and beat on their heart links of the 20 s
// period class, on the scaled time base. None is taken for lost, the check
// proxy keeps to its ticks, and the logout of all leaves nothing behind.
#include <sys/resource.h>

#include <cstdio>

#include "Heartbeat.h"
#include "PushTestSupport.h"
#include "module/cms/CheckProxy.h"

using namespace pushtest;

namespace {

// A coarser scale than the other push tests: a beat may come 5 s of device time
// late before its sweep takes the device for lost, and at 0.1 that left 0.5 s for
// 2048 devices' beats to cross a loaded machine.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.25", 1) == 0;
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

std::string DeviceAddress(int i)
{
    char text[32];
    std::snprintf(text, sizeof text, "127.0.%d.%d", 1 + i / 250, 1 + i % 250);
    return text;
}

// One round: count devices log in at once, beat for four sweeps when asked,
// and are logged out; the server stops after them.
void Round(int count, bool beat)
{
    Registers::Get().Reset(0, 0);
    Exceptions::Get().Clear();
    CListenEngine* engine = GetListenEngineInstance();
    ASSERT_EQ(engine->Init(), 0);
    simdev::DeviceOptions options = linktest::DeviceOptions();
    options.maxConnections = 2 * kMaxUsers + 64;
    options.keepBytes = false;
    auto dev = std::make_unique<simdev::Device>(options);
    const uint32_t links = RegisteredLinkCount();
    int32_t server = -1;
    uint16_t port = 0;
    for (int tries = 0; tries < 5 && server < 0; ++tries) {
        port = FreePort();
        if (engine->StartServer("127.0.0.1", port, 0, &server, 1) != 0) {
            server = -1;
        }
    }
    ASSERT_GE(server, 0);
    ICheckProxy& proxy = GetCheckProxy();
    const uint32_t late = proxy.LateSweeps();
    const uint32_t skipped = proxy.SkippedSweeps();

    // All log in at once: the server takes them on its pool. Each beats from its
    // login on, at the 15 s its login answer gives it.
    simdev::Heartbeats beats(*dev);
    std::vector<uint64_t> conns;
    for (int i = 0; i < count; ++i) {
        simdev::PushLogin l;
        char id[32];
        std::snprintf(id, sizeof id, "LOAD%04d", i);
        l.deviceId = id;
        l.serial = std::string("SN-") + id;
        l.password = "load";
        l.ipv4 = DeviceAddress(i);
        const uint64_t c = dev->Connect("127.0.0.1", port, simdev::MakePushLogin(l), false, true, 10000, l.ipv4);
        ASSERT_NE(c, 0u) << i;
        if (beat) {
            beats.Start(c, 15000);
        }
        conns.push_back(c);
    }
    auto userCount = [] {
        uint32_t n = 0;
        GetUserCtrl()->GetUserNum(&n);
        return n;
    };
    ASSERT_TRUE(usertest::WaitUntil([&] { return userCount() == uint32_t(count) && proxy.Count() == count; }, 120000))
        << userCount() << " users, " << proxy.Count() << " heart links";
    std::vector<int32_t> users;
    for (int32_t u = 0; u < kMaxUsers; ++u) {
        if (GetUserCtrl()->CheckUserIndex(u) == 0) {
            users.push_back(u);
            ASSERT_TRUE(Exceptions::Get().Wait(0x8030, u)) << u;
            char text[64] = {};
            XRT_ADDR_T a{};
            ASSERT_EQ(GetUserCtrl()->GetDevAddrByIndex(u, &a), 0);
            XRT_GetAddrString(&a, text, sizeof text);
            EXPECT_EQ(std::string(text).compare(0, 6, "127.0."), 0) << text;
        }
    }
    ASSERT_EQ(users.size(), size_t(count));

    if (beat) {
        // Four sweeps of the 20 s class go by with every device logged in.
        XRT_Sleep(4 * 20000);
        for (uint64_t c : conns) {
            beats.Stop(c);
        }
        for (int32_t u : users) {
            ASSERT_EQ(Exceptions::Get().Count(0x8000, u), 0u) << "user " << u << " taken for lost";
        }
        for (uint64_t c : conns) {
            EXPECT_GE(beats.Sent(c), 4u);
        }
        EXPECT_EQ(proxy.LateSweeps(), late);
        EXPECT_EQ(proxy.SkippedSweeps(), skipped);
    }

    // The logout of all: no session, heart link or device connection is left.
    for (int32_t u : users) {
        const int32_t cms = GetUserCtrl()->GetCmsHandleByIndex(u);
        ASSERT_EQ(GetCmsEngineInstance()->StopCmsWork(cms), 0) << u;
        ASSERT_EQ(GetUserCtrl()->DelUser(u), 0) << u;
    }
    int32_t sessions = -1;
    ASSERT_EQ(GetUserCtrl()->GetModuleSessionTotal(18, &sessions), 0);
    EXPECT_EQ(sessions, 0);
    EXPECT_EQ(proxy.Count(), 0);
    EXPECT_TRUE(usertest::WaitUntil([&] { return dev->OpenConnections() == 0; }, 60000)) << dev->OpenConnections();
    EXPECT_EQ(engine->StopListen_V30(server), 0);
    engine->Fini();
    EXPECT_TRUE(usertest::WaitUntil([&] { return RegisteredLinkCount() <= links; }, 60000));
}

TEST(PushLoad, TwoThousandDevicesAreHeldAndLeaveNothingBehind)
{
    ASSERT_TRUE(kScaled);
    rlimit lim{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
    lim.rlim_cur = lim.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lim), 0);
    ASSERT_GE(lim.rlim_cur, rlim_t(2 * kMaxUsers + 512)) << "the hard limit holds too few descriptors";
    // One device first, so that what the process keeps for good (the check
    // proxy, the callback pool) is there before the counts are taken.
    Round(1, false);
    const int threads = linktest::ThreadCount();
    const int fds = linktest::FdCount();
    Round(kMaxUsers, true);
    // The exception callbacks' pool is the process's, kept for good, and grows
    // with the reports (2048 logins at once) to its ten threads at most.
    const int callbackPoolGrowth = 9;
    EXPECT_TRUE(linktest::ThreadsBackTo(threads + callbackPoolGrowth, 60000))
        << linktest::ThreadCount() << " threads, " << threads << " before";
    EXPECT_TRUE(usertest::WaitUntil([&] { return linktest::FdCount() <= fds; }, 60000))
        << linktest::FdCount() << " descriptors, " << fds << " before";
}

}  // namespace
