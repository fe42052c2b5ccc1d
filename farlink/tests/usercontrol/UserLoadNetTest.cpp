// Many users on ten misbehaving simulated devices: synchronous and asynchronous
// logins, the keep-alive at its shortest period, commands from many threads, and a
// logout of everyone. A watchdog prints every thread's stack and fails the run when
// any call outlives its bound.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "UserTableTestSupport.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/AsynLogonDevice.h"
#include "base/usercontrol/CommandWithUser.h"
#ifdef USER_LOAD_EXCEPTIONS
#include <map>

#include "module/messcallback/MsgCallBack.h"
#endif

using namespace logintest;
using namespace usertest;

namespace {

const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;
::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new LoginEnvironment);

#ifndef USER_LOAD_COUNT
#define USER_LOAD_COUNT 1000
#endif
const int kUsers = USER_LOAD_COUNT;
const int kDevices = 10;
// The last devices never misbehave: what their users see is the control.
const int kFaultedDevices = 8;
const int kRounds = 50;
const int kCommandThreads = 16;
// Real-time bound of one call: a login may meet a delayed reply and a re-login.
const int kCallBoundMs = 20000;

size_t ThreadCount()
{
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            n += e->d_name[0] != '.' ? 1 : 0;
        }
        closedir(d);
    }
    return n;
}

std::string ThreadNames()
{
    std::string out;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') {
                continue;
            }
            std::string path = std::string("/proc/self/task/") + e->d_name + "/comm";
            if (FILE* f = std::fopen(path.c_str(), "r")) {
                char name[64] = {0};
                if (std::fgets(name, sizeof name, f) != nullptr) {
                    out += std::string(e->d_name) + ":" + name;
                }
                std::fclose(f);
            }
        }
        closedir(d);
    }
    return out;
}

// Each call registers its start; a call older than the bound stops the run.
class Watchdog {
public:
    Watchdog() : m_thread([this] { Run(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    size_t Begin(const char* what)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_calls.push_back({what, std::chrono::steady_clock::now(), true});
        return m_calls.size() - 1;
    }
    void End(size_t slot)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_calls[slot].open = false;
    }

private:
    struct Call {
        const char* what;
        std::chrono::steady_clock::time_point start;
        bool open;
    };
    void Run()
    {
        std::unique_lock<std::mutex> g(m_lock);
        while (!m_done) {
            m_cv.wait_for(g, std::chrono::milliseconds(200));
            auto now = std::chrono::steady_clock::now();
            for (const Call& c : m_calls) {
                if (c.open && now - c.start > std::chrono::milliseconds(kCallBoundMs)) {
                    std::fprintf(stderr, "watchdog: %s has not returned\n", c.what);
                    char cmd[128];
                    std::snprintf(cmd, sizeof cmd, "gdb -batch -p %d -ex 'thread apply all bt' 1>&2", getpid());
                    if (std::system(cmd) != 0) {
                        std::fprintf(stderr, "watchdog: no stacks\n");
                    }
                    std::abort();
                }
            }
        }
    }
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_done = false;
    std::vector<Call> m_calls;
    std::thread m_thread;
};

struct AsynResult {
    std::atomic<int> calls{0};
    std::atomic<uint32_t> result{99};
};

void OnResult(int32_t, uint32_t result, FLK_DEVICE_INFO*, void* user)
{
    AsynResult* r = static_cast<AsynResult*>(user);
    r->result = result;
    r->calls.fetch_add(1);
}

#ifdef USER_LOAD_EXCEPTIONS
// The second build of this test registers an exception callback: what each user
// was told must agree with the faults its device was given.
struct LoadExceptions {
    std::mutex lock;
    std::map<int32_t, std::vector<uint32_t>> byUser;
    std::atomic<int> calls{0};
    std::atomic<int> badHandles{0};
} g_loadExceptions;

int32_t OnLoadException(uint32_t type, int32_t user, int32_t handle, void*)
{
    bool keepAlive = type == 0x8000 || type == 0x8017;
    if ((keepAlive && handle != user) || (!keepAlive && handle != -1)) {
        g_loadExceptions.badHandles.fetch_add(1);
    }
    {
        std::lock_guard<std::mutex> g(g_loadExceptions.lock);
        g_loadExceptions.byUser[user].push_back(type);
    }
    g_loadExceptions.calls.fetch_add(1);
    return 0;
}
#endif

TEST(UserLoad, ManyUsersOnMisbehavingDevices)
{
    rlimit lim;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &lim));
    lim.rlim_cur = lim.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &lim) != 0) {
        std::printf("could not raise the open-file limit to %llu\n", static_cast<unsigned long long>(lim.rlim_max));
    }
    GetGlobalCtrl()->SetKeepAlive(30000, 2);
    GetGlobalCtrl()->EnableRelogon(1);
    // 1 s of real time: a healthy device answers within it even under a sanitizer on
    // a loaded machine, so that only the injected faults are losses.
    GetGlobalCtrl()->SetRecvTimeOut(100000);

    const char* profiles[] = {"old", "challenge", "cipher"};
    std::vector<std::unique_ptr<simdev::Device>> devices(kDevices);
    std::vector<uint16_t> ports(kDevices, 0);
    // (Re)starts device i on its port; the old listener's connections may hold the
    // port for a moment.
    auto start = [&](size_t i) {
        simdev::DeviceOptions o = Options("base " + std::string(profiles[i % 3]) + "\n" + std::string(kAccount));
        o.tcp6 = false;
        o.threads = 2;
        o.maxConnections = 4000;
        o.keepBytes = false;
        o.port = ports[i];
        for (int t = 0; t < 500 && !devices[i]; ++t) {
            try {
                devices[i].reset(new simdev::Device(o));
            } catch (const std::runtime_error&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        ASSERT_TRUE(devices[i] != nullptr);
        ports[i] = devices[i]->TcpPort();
        devices[i]->GetScript().Add(MakeRule("cmd=0x10200 status=1"));
        devices[i]->GetScript().Add(MakeRule("cmd=0x20000 status=1 body=0a0b0c0d"));
    };
    for (size_t i = 0; i < devices.size(); ++i) {
        start(i);
    }
    Watchdog dog;
#ifdef USER_LOAD_EXCEPTIONS
    ASSERT_EQ(0, MsgCallBack_SetExceptionCallBack_V30(0, 0, &OnLoadException, nullptr));
    std::vector<bool> faulted(kDevices, false);
#endif
    // The devices' and the watchdog's threads stay to the end, and so does the SDK
    // log's writer, started by the first line written.
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "user load: %d users", kUsers);
    size_t threadsBefore = ThreadCount();

    // Logins: 70 in a hundred synchronous, the rest asynchronous.
    std::vector<int32_t> ids;
    std::vector<std::unique_ptr<AsynResult>> asyn;
    for (int i = 0; i < kUsers; ++i) {
        simdev::Device& d = *devices[static_cast<size_t>(i % kDevices)];
        size_t slot = dog.Begin("login");
        int32_t id = -1;
        if (i % 10 < 7) {
            id = LoginUser("127.0.0.2", d.TcpPort());
        } else {
            USER_LOGIN_DATA data = MakeLoginData("127.0.0.2", d.TcpPort());
            ASSERT_EQ(0, GetUserCtrl()->AddUser(&data, &id, 1));
            asyn.emplace_back(new AsynResult);
            ASYN_LOGON_ITEM* item = GetAsynLogonItem(GetAsynLogonTable(), id);
            std::memcpy(&item->struLoginData, &data, sizeof data);
            item->cbLoginResult = OnResult;
            item->pUser = asyn.back().get();
            item->lUserID = id;
            ASSERT_EQ(0, PostAsynLogonWork(GetAsynLogonTable(), id));
        }
        dog.End(slot);
        ASSERT_GE(id, 0) << i << " error " << GetLastErrorNumber();
        ids.push_back(id);
    }
    ASSERT_TRUE(WaitUntil([&] {
        for (auto& r : asyn) {
            if (r->calls.load() == 0) {
                return false;
            }
        }
        return true;
    }, kCallBoundMs));
    for (auto& r : asyn) {
        EXPECT_EQ(1, r->calls.load());
        EXPECT_EQ(1u, r->result.load());
    }
    EXPECT_EQ(static_cast<uint32_t>(kUsers), UserCount());

    // The logins each device has recorded, and the keep-alives it answered with 30
    // (the probes of re-logins among them); a restarted device's are added as it goes.
    auto loginsOf = [](simdev::Device& d) {
        size_t n = 0;
        for (const simdev::Request& r : d.GetRecorder().Requests()) {
            n += r.head.command == 0x10000 ? 1 : 0;
        }
        return n;
    };
    auto forgottenKeepAlivesOf = [](simdev::Device& d) {
        size_t n = 0;
        for (const simdev::Request& r : d.GetRecorder().Requests()) {
            bool thirty = r.note.size() >= 2 && r.note.compare(r.note.size() - 2, 2, "30") == 0;
            n += r.head.command == 0x10200 && thirty ? 1 : 0;
        }
        return n;
    };
    std::vector<size_t> initialLogins(kDevices, 0);
    std::vector<size_t> earlierLogins(kDevices, 0);
    std::vector<size_t> earlierForgotten(kDevices, 0);
    for (size_t i = 0; i < devices.size(); ++i) {
        initialLogins[i] = loginsOf(*devices[i]);
    }
    // The test's own fault log: per device, whether it lost its users' keep-alives,
    // and whether it forgot their sessions.
    std::vector<bool> lost(kDevices, false);
    std::vector<bool> forgot(kDevices, false);
    std::vector<std::atomic<int>> flagged(kDevices);
    for (auto& f : flagged) {
        f.store(0);
    }

    // Commands from many threads while the keep-alive runs and the devices misbehave.
    std::atomic<bool> stop{false};
    std::atomic<int> commandsOk{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kCommandThreads; ++t) {
        senders.emplace_back([&, t] {
            std::mt19937 rng(static_cast<uint32_t>(t));
            while (!stop.load()) {
                int32_t id = ids[rng() % ids.size()];
                uint8_t buf[8];
                uint32_t got = 0;
                size_t slot = dog.Begin("command");
                if (SimpleCommandToDvr(id, 0x20000, nullptr, 0, 0, buf, sizeof buf, &got, 0, 0) == 0) {
                    commandsOk.fetch_add(1);
                }
                dog.End(slot);
            }
        });
    }
    // Faults, one device at a time, each lasting about one keep-alive period: a
    // device that forgot its sessions, replies past the time-out, resets, silence,
    // truncated replies, and a device that is not there.
    const char* faults[] = {"cmd=0x10200 any-session delay=150000 uses=40", "cmd=0x10200 any-session rst uses=40",
                            "cmd=0x10200 any-session silent uses=40", "cmd=0x10200 any-session raw=00000010 uses=40"};
    std::atomic<int> mostReported{0};
    std::thread sampler([&] {
        while (!stop.load()) {
            int n = 0;
            for (size_t k = 0; k < ids.size(); ++k) {
                uint8_t f = ReportFlag(ids[k]);
                n += f;
                if (f != 0) {
                    flagged[k % kDevices].store(1);
                }
            }
            if (n > mostReported.load()) {
                mostReported.store(n);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::mt19937 rng(7);
    for (int round = 0; round < kRounds; ++round) {
        size_t which = rng() % kFaultedDevices;
        simdev::Device& d = *devices[which];
#ifdef USER_LOAD_EXCEPTIONS
        faulted[which] = true;
#endif
        int kind = static_cast<int>(rng() % 6);
        if (kind == 5) {
            // Gone for a period (connections refused), back with no sessions.
            earlierLogins[which] += loginsOf(*devices[which]);
            earlierForgotten[which] += forgottenKeepAlivesOf(*devices[which]);
            devices[which].reset();
            lost[which] = true;
            forgot[which] = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            start(which);
            continue;
        }
        if (kind == 4) {
            d.Reboot();
            forgot[which] = true;
        } else {
            d.GetScript().Clear();
            d.GetScript().Add(MakeRule(faults[kind]));
            lost[which] = true;
            d.GetScript().Add(MakeRule("cmd=0x10200 status=1"));
            d.GetScript().Add(MakeRule("cmd=0x20000 status=1 body=0a0b0c0d"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Everything well again: every report is cleared by the next passes.
    for (auto& d : devices) {
        d->GetScript().Clear();
        d->GetScript().Add(MakeRule("cmd=0x10200 status=1"));
        d->GetScript().Add(MakeRule("cmd=0x20000 status=1 body=0a0b0c0d"));
    }
    EXPECT_TRUE(WaitUntil([&] {
        for (int32_t id : ids) {
            if (ReportFlag(id) != 0) {
                return false;
            }
        }
        return true;
    }, kCallBoundMs));
    stop.store(true);
    for (std::thread& t : senders) {
        t.join();
    }
    sampler.join();
    EXPECT_GT(commandsOk.load(), 0);
    // The faults were seen: users were reported lost, and all came back.
    EXPECT_GT(mostReported.load(), 0);
#ifdef USER_LOAD_EXCEPTIONS
    // The pool's deliveries settle; then every loss has its return, every re-login
    // that ended its begin, and only users of devices given a fault heard anything.
    for (int last = -1, i = 0; i < 250 && g_loadExceptions.calls.load() != last; ++i) {
        last = g_loadExceptions.calls.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    MsgCallBack_SetExceptionCallBack_V30(0, 0, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> g(g_loadExceptions.lock);
        int losses = 0, returns = 0, unknown = 0;
        for (size_t i = 0; i < ids.size(); ++i) {
            auto it = g_loadExceptions.byUser.find(ids[i]);
            if (it == g_loadExceptions.byUser.end()) {
                continue;
            }
            const std::vector<uint32_t>& seq = it->second;
            int n8000 = 0, n8017 = 0, n8040 = 0, n8041 = 0;
            for (uint32_t t : seq) {
                n8000 += t == 0x8000;
                n8017 += t == 0x8017;
                n8040 += t == 0x8040;
                n8041 += t == 0x8041;
                unknown += t != 0x8000 && t != 0x8017 && t != 0x8040 && t != 0x8041;
            }
            losses += n8000;
            returns += n8017;
            EXPECT_TRUE(faulted[i % kDevices]) << "user " << ids[i] << " of a device without faults";
            EXPECT_LE(n8017, n8000) << "user " << ids[i];
            EXPECT_EQ(n8000 > 0, n8017 > 0) << "user " << ids[i] << ": a loss without its return";
            EXPECT_LE(n8041, n8040) << "user " << ids[i];
        }
        EXPECT_EQ(0, unknown);
        EXPECT_GT(losses, 0);
        EXPECT_GT(returns, 0);
        EXPECT_EQ(0, g_loadExceptions.badHandles.load());
    }
#endif
    // The reports and the devices' records against the fault log: a device that
    // lost keep-alives had users reported; a device that never misbehaved had none;
    // only a device that forgot its sessions saw logins after the first ones.
    for (size_t i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(i);
        size_t logins = earlierLogins[i] + loginsOf(*devices[i]);
        if (lost[i]) {
            EXPECT_EQ(1, flagged[i].load()) << "a device that lost keep-alives had no user reported";
        }
        if (!lost[i] && !forgot[i]) {
            EXPECT_EQ(0, flagged[i].load()) << "a user of a device without faults was reported";
        }
        if (forgot[i]) {
            EXPECT_GT(logins, initialLogins[i]) << "no re-login after the device forgot its sessions";
            // Each re-login is a probe answered 30 and then a login (of one or more
            // requests, as the device's login form has it).
            size_t users = static_cast<size_t>(kUsers / kDevices);
            size_t perLogin = initialLogins[i] / users;
            EXPECT_EQ(initialLogins[i], perLogin * users);
            if (perLogin > 0) {
                EXPECT_LE((logins - initialLogins[i]) / perLogin,
                          earlierForgotten[i] + forgottenKeepAlivesOf(*devices[i]))
                    << "a re-login without its probe";
            }
        } else {
            EXPECT_EQ(initialLogins[i], logins) << "a re-login on a device that kept its sessions";
        }
    }

    for (int32_t id : ids) {
        size_t slot = dog.Begin("logout");
        EXPECT_EQ(0, GetUserCtrl()->DelUser(id));
        ReleaseAsynLogonItem(id);
        dog.End(slot);
    }
    DestroyAsynLogonPool(GetAsynLogonTable());
    EXPECT_EQ(0u, UserCount());
    EXPECT_FALSE(usertable::KeepAliveRunning());
    EXPECT_EQ(0u, RegisteredLinkCount());
#ifdef USER_LOAD_EXCEPTIONS
    // The exception pool keeps its (at most ten) threads until the SDK's clean-up.
    threadsBefore += 10;
#endif
    // The pools' idle threads end after their idle time (300 ms here).
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threadsBefore; }, 5000))
        << ThreadCount() << " threads, " << threadsBefore << " before: " << ThreadNames();
    GetGlobalCtrl()->SetKeepAlive(120000, 1);
    GetGlobalCtrl()->SetRecvTimeOut(kLoginTestRecvTimeout);
}

}  // namespace
