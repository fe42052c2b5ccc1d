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
#include <functional>
#include <map>
#include <random>
#include <set>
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
    // 2 s of real time: a healthy device answers within it even under a sanitizer on
    // a loaded machine (this test beside its twin and a build), so that only the
    // injected faults are losses: any healthy exchange that failed would be reported.
    GetGlobalCtrl()->SetRecvTimeOut(200000);
    // Connects too: a connect that fails counts towards every user's shared failure
    // count, so a slow one anywhere would report a user of a healthy device.
    uint32_t connectMs = 0, connectTries = 0;
    GetGlobalCtrl()->GetConnectTime(&connectMs, &connectTries);
    GetGlobalCtrl()->SetConnectTime(75000, connectTries);

    const char* profiles[] = {"old", "challenge", "cipher"};
    std::vector<std::unique_ptr<simdev::Device>> devices(kDevices);
    std::vector<uint16_t> ports(kDevices, 0);
    // One fault log for all devices, restarts included.
    auto faultLog = std::make_shared<simdev::FaultLog>();
    // Where each device starts numbering sessions. A restarted device must not hand
    // out a forgotten session again while its old holder still uses it, or that user
    // would never log in again. Old devices number within 128 (and the client checks
    // that), so they take at most half as many users.
    std::vector<uint32_t> sessionFirst(kDevices);
    for (size_t i = 0; i < sessionFirst.size(); ++i) {
        sessionFirst[i] = i % 3 == 0 ? 0x10005u : 0x01000000u * static_cast<uint32_t>(i + 1);
    }
    const size_t kOldDeviceUsers = 60;
    std::vector<size_t> deviceOf;
    std::vector<size_t> onDevice(kDevices, 0);
    for (size_t next = 0; deviceOf.size() < static_cast<size_t>(kUsers); next = (next + 1) % kDevices) {
        if (next % 3 != 0 || onDevice[next] < kOldDeviceUsers) {
            deviceOf.push_back(next);
            ++onDevice[next];
        }
    }
    // (Re)starts device i on its port; the old listener's connections may hold the
    // port for a moment.
    auto start = [&](size_t i) {
        char first[64];
        std::snprintf(first, sizeof first, "session-first 0x%08X\n", sessionFirst[i]);
        simdev::DeviceOptions o =
            Options("base " + std::string(profiles[i % 3]) + "\n" + first + std::string(kAccount));
        o.faultLog = faultLog;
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
        simdev::Device& d = *devices[deviceOf[static_cast<size_t>(i)]];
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

    // Losses one device at a time, in phases, so that every report can be laid
    // beside the loss that caused it although the failure count is shared: a phase
    // holds its fault until a user of its device is reported, ends it, and waits
    // until every user of that device has been answered again and its report
    // cleared. A keep-alive that reached the device and then failed is reported at
    // once; only failed connects (the device gone) go through the failure count. Kinds: replies past the time-out, resets, silence, replies too short
    // to read, a reboot that answers 30, and a device that is gone for a while
    // (connections refused) and comes back without sessions.
    const char* faults[] = {"cmd=0x10200 any-session delay=400000", "cmd=0x10200 any-session close-after=0 rst",
                            "cmd=0x10200 any-session silent", "cmd=0x10200 any-session raw=00000010"};
    const char* kindNames[] = {"delay", "reset", "silence", "short reply", "reboot", "gone"};
    const int kKinds = 6;
    std::vector<std::vector<size_t>> usersOf(kDevices);
    for (size_t k = 0; k < ids.size(); ++k) {
        usersOf[deviceOf[k]].push_back(k);
    }
    auto sessionOf = [&](size_t k) { return GetUserCtrl()->GetDevUserIDByIndex(ids[k]); };
    // Every report the sampler saw since the phase began, per user.
    std::vector<std::atomic<uint8_t>> seen(ids.size());
    for (auto& f : seen) {
        f.store(0);
    }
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
    std::thread sampler([&] {
        while (!stop.load()) {
            for (size_t k = 0; k < ids.size(); ++k) {
                if (ReportFlag(ids[k]) != 0) {
                    seen[k].store(1);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    auto anySeen = [&](size_t dev) {
        for (size_t k : usersOf[dev]) {
            if (seen[k].load() != 0) {
                return true;
            }
        }
        return false;
    };
    auto allSeen = [&](size_t dev) {
        for (size_t k : usersOf[dev]) {
            if (seen[k].load() == 0) {
                return false;
            }
        }
        return true;
    };
    auto anyFlagged = [&](size_t dev) {
        for (size_t k : usersOf[dev]) {
            if (ReportFlag(ids[k]) != 0) {
                return true;
            }
        }
        return false;
    };
    // Polls a condition that reads the devices' records: every 20 ms, bounded.
    auto poll = [](const std::function<bool()>& done, int ms) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    auto faultsSince = [&](size_t from, uint16_t port, const char* what) {
        std::vector<simdev::FaultRecord> out;
        for (simdev::FaultRecord& r : faultLog->RecordsFrom(from)) {
            if (r.port == port && r.what == what) {
                out.push_back(std::move(r));
            }
        }
        return out;
    };
    // The logins a device accepted after request number 'from': time and session opened.
    auto loginsSince = [](simdev::Device& d, size_t from) {
        std::vector<std::pair<int64_t, uint32_t>> out;
        for (const simdev::Request& r : d.GetRecorder().RequestsFrom(from)) {
            size_t at = r.note.find(" session=");
            if (r.note.compare(0, 8, "login 1:") == 0 && at != std::string::npos) {
                out.emplace_back(r.timeNs, static_cast<uint32_t>(std::stoul(r.note.substr(at + 9), nullptr, 16)));
            }
        }
        return out;
    };
    const uint32_t failCount = GetGlobalCtrl()->GetKeepAliveFailCount();
    const int64_t startNs = simdev::MonotonicNs();
    const int64_t periodNs = 300000000;  // 30 s scaled by 0.01
    for (int phase = 0; phase < 2 * kKinds || simdev::MonotonicNs() - startNs < kRounds * periodNs; ++phase) {
        const size_t dev = static_cast<size_t>(phase) % kFaultedDevices;
        const int kind = phase % kKinds;
        SCOPED_TRACE(std::string("phase ") + std::to_string(phase) + ": " + kindNames[kind] + " on device " +
                     std::to_string(dev));
#ifdef USER_LOAD_EXCEPTIONS
        faulted[dev] = true;
        std::vector<size_t> exceptionMark(ids.size(), 0);
        {
            std::lock_guard<std::mutex> g(g_loadExceptions.lock);
            for (size_t k : usersOf[dev]) {
                exceptionMark[k] = g_loadExceptions.byUser[ids[k]].size();
            }
        }
#endif
        // Between phases nobody is reported and nothing is in flight.
        for (size_t k = 0; k < ids.size(); ++k) {
            ASSERT_EQ(0, ReportFlag(ids[k])) << "user " << ids[k] << " reported between losses";
            seen[k].store(0);
        }
        ASSERT_LT(usertable::g_keepAliveFailures.load(), failCount);
        std::vector<uint32_t> oldSession(ids.size());
        for (size_t k : usersOf[dev]) {
            oldSession[k] = sessionOf(k);
        }
        const uint16_t port = ports[dev];
        const size_t logMark = faultLog->Count();
        std::vector<size_t> requestMark(kDevices);
        for (size_t i = 0; i < devices.size(); ++i) {
            requestMark[i] = devices[i]->GetRecorder().RequestCount();
        }
        size_t eventMark = devices[dev]->GetRecorder().EventCount();

        // The loss, held until one of the device's users is reported.
        if (kind < 4) {
            devices[dev]->StartLoss(kindNames[kind]);
            devices[dev]->GetScript().Clear();
            devices[dev]->GetScript().Add(MakeRule(faults[kind]));
            devices[dev]->GetScript().Add(MakeRule("cmd=0x20000 status=1 body=0a0b0c0d"));
            // The fault meets every user's keep-alive, and each is reported. (Held
            // until all were seen: a report that comes after the loss has ended may
            // be cleared at once by a keep-alive already under way.)
            EXPECT_TRUE(WaitUntil([&] { return allSeen(dev); }, kCallBoundMs)) << "a lost user not reported";
            devices[dev]->GetScript().Clear();
            devices[dev]->GetScript().Add(MakeRule("cmd=0x10200 status=1"));
            devices[dev]->GetScript().Add(MakeRule("cmd=0x20000 status=1 body=0a0b0c0d"));
            devices[dev]->EndLoss(kindNames[kind]);
        } else if (kind == 4) {
            devices[dev]->Reboot();
        } else {
            devices[dev]->StartLoss(kindNames[kind]);
            devices[dev].reset();
            EXPECT_TRUE(WaitUntil([&] { return anySeen(dev); }, kCallBoundMs)) << "no report while the device was gone";
            if (dev % 3 == 0) {
                // The first of 128 numbers from which the users' count of numbers is free.
                std::set<uint32_t> held(oldSession.begin(), oldSession.end());
                uint32_t at = 0;
                for (bool clash = true; clash && at < 0x80; at += clash ? 1 : 0) {
                    clash = false;
                    for (size_t n = 0; n < usersOf[dev].size(); ++n) {
                        clash = clash || held.count(0x10000u + (at + n) % 0x80) != 0;
                    }
                }
                ASSERT_LT(at, 0x80u);
                sessionFirst[dev] = 0x10000u + at;
            } else {
                sessionFirst[dev] += 0x100000u;
            }
            start(dev);
            ASSERT_EQ(port, ports[dev]);
            requestMark[dev] = 0;
            eventMark = 0;
            devices[dev]->EndLoss(kindNames[kind]);
        }
        simdev::Device& d = *devices[dev];

        // The faulted exchanges are all over (their connections ended)...
        std::vector<simdev::FaultRecord> applied = faultsSince(logMark, port, "fault");
        for (const simdev::FaultRecord& f : applied) {
            EXPECT_EQ(0x10200u, f.command) << "a fault on a request the phase did not aim at";
        }
        std::set<uint64_t> ended;
        EXPECT_TRUE(poll([&] {
            std::vector<simdev::ConnEvent> events = d.GetRecorder().EventsFrom(eventMark);
            eventMark += events.size();
            for (const simdev::ConnEvent& e : events) {
                if (e.what == "peer closed" || e.what == "closed" || e.what == "reset") {
                    ended.insert(e.conn);
                }
            }
            for (const simdev::FaultRecord& f : applied) {
                if (ended.count(f.conn) == 0) {
                    return false;
                }
            }
            return true;
        }, kCallBoundMs)) << "a faulted exchange that never ended";
        const int64_t quietNs = simdev::MonotonicNs();
        // ...then every user of the device is answered again, with its session of now,
        // and its report is cleared.
        std::set<uint32_t> answered;
        size_t readTo = requestMark[dev];
        EXPECT_TRUE(poll([&] {
            std::vector<simdev::Request> requests = d.GetRecorder().RequestsFrom(readTo);
            readTo += requests.size();
            for (const simdev::Request& r : requests) {
                bool fine = r.note == "scripted" || r.note == "keep-alive 1";
                if (r.timeNs > quietNs && r.head.command == 0x10200 && fine) {
                    answered.insert(r.head.userId);
                }
            }
            for (size_t k : usersOf[dev]) {
                if (answered.count(sessionOf(k)) == 0) {
                    return false;
                }
            }
            return true;
        }, kCallBoundMs)) << "a user not answered again after the recovery";
        EXPECT_TRUE(WaitUntil([&] { return !anyFlagged(dev); }, kCallBoundMs)) << "a report not cleared after the recovery";

        // Only this device's users were reported, and for a loss only users whose own
        // keep-alive was faulted.
        std::set<uint32_t> faultedSessions;
        for (const simdev::FaultRecord& f : applied) {
            faultedSessions.insert(f.session);
        }
        for (size_t k = 0; k < ids.size(); ++k) {
            if (seen[k].load() == 0) {
                continue;
            }
            EXPECT_EQ(dev, deviceOf[k]) << "user " << ids[k] << " of another device reported";
            if (kind < 4 && deviceOf[k] == dev) {
                EXPECT_EQ(1u, faultedSessions.count(oldSession[k])) << "user " << ids[k] << " reported, never faulted";
            }
        }

        // Re-logins only where sessions were forgotten.
        for (size_t i = 0; i < devices.size(); ++i) {
            if (i != dev || kind < 4) {
                EXPECT_EQ(0u, loginsSince(*devices[i], requestMark[i]).size()) << "a re-login on device " << i
                                                                              << ", which kept its sessions";
            }
        }
#ifdef USER_LOAD_EXCEPTIONS
        // What each user of the device was told since the phase began, laid beside the
        // device's fault log: a loss for each faulted keep-alive or keep-alive answered
        // 30 (the probe of the one re-login aside), and while the device was gone also
        // those the failure count let through; a return after the losses; a re-login
        // begin for each request answered 30 but that probe, and an end after the one
        // that logged in again (a re-login that gave up waiting for the user's lock,
        // taken by that one, ends without it). The pool delivers late, so the two are
        // compared until they agree.
        auto exceptionsAgree = [&](std::string* why) {
            std::map<uint32_t, int> faultedKeepAlives, keepAlives30, requests30;
            for (const simdev::FaultRecord& r : faultLog->RecordsFrom(logMark)) {
                if (r.port != port) {
                    continue;
                }
                if (r.what == "fault" && r.command == 0x10200) {
                    ++faultedKeepAlives[r.session];
                } else if (r.what == "reply 30") {
                    ++requests30[r.session];
                    keepAlives30[r.session] += r.command == 0x10200 ? 1 : 0;
                }
            }
            std::lock_guard<std::mutex> g(g_loadExceptions.lock);
            int lossesWhileGone = 0;
            for (size_t k : usersOf[dev]) {
                const std::vector<uint32_t>& got = g_loadExceptions.byUser[ids[k]];
                int loss = 0, back = 0, begin = 0, end = 0;
                for (size_t i = exceptionMark[k]; i < got.size(); ++i) {
                    loss += got[i] == 0x8000;
                    back += got[i] == 0x8017;
                    begin += got[i] == 0x8040;
                    end += got[i] == 0x8041;
                }
                const uint32_t s = oldSession[k];
                const int losses = kind < 4 ? faultedKeepAlives[s] : keepAlives30[s] - 1;
                const int relogins = kind < 4 ? 0 : requests30[s] - 1;
                bool lossesAgree = kind == 5 ? loss >= losses : loss == losses;
                bool returnsAgree = loss == 0 ? back == 0 : back >= 1 && back <= loss;
                bool endsAgree = kind < 4 ? end == 0 : end >= 1 && end <= begin;
                if (!lossesAgree || !returnsAgree || begin != relogins || !endsAgree) {
                    char text[256];
                    std::snprintf(text, sizeof text,
                                  "user %d: %d losses, %d returns, %d re-login begins, %d ends; the fault log gives "
                                  "%d losses and %d re-logins",
                                  ids[k], loss, back, begin, end, losses, relogins);
                    *why = text;
                    return false;
                }
                lossesWhileGone += loss - losses;
            }
            if (kind == 5 && lossesWhileGone == 0) {
                *why = "no loss reported while the device was gone";
                return false;
            }
            return true;
        };
        std::string disagreement;
        EXPECT_TRUE(poll([&] { return exceptionsAgree(&disagreement); }, kCallBoundMs)) << disagreement;
#endif
        if (kind < 4) {
            continue;
        }
        // The device forgot exactly its users' sessions; each user logged in once again,
        // and each re-login was preceded by its probe: a keep-alive with the forgotten
        // session, answered 30.
        std::vector<simdev::FaultRecord> forgot = faultsSince(logMark, port, kind == 4 ? "sessions forgotten" : "down");
        ASSERT_EQ(1u, forgot.size());
        std::set<uint32_t> forgotten(forgot[0].sessions.begin(), forgot[0].sessions.end());
        std::set<uint32_t> held;
        for (size_t k : usersOf[dev]) {
            held.insert(oldSession[k]);
        }
        EXPECT_EQ(held, forgotten);
        std::map<uint32_t, int64_t> loginAt;
        for (const auto& l : loginsSince(d, requestMark[dev])) {
            EXPECT_TRUE(loginAt.emplace(l.second, l.first).second) << "a session opened twice";
        }
        EXPECT_EQ(usersOf[dev].size(), loginAt.size()) << "not one re-login per forgotten session";
        std::map<uint32_t, int64_t> probeAt;
        for (const simdev::FaultRecord& r : faultsSince(logMark, port, "reply 30")) {
            if (r.command == 0x10200 && probeAt.count(r.session) == 0) {
                probeAt[r.session] = r.timeNs;
            }
        }
        for (size_t k : usersOf[dev]) {
            uint32_t now = sessionOf(k);
            auto login = loginAt.find(now);
            auto probe = probeAt.find(oldSession[k]);
            ASSERT_TRUE(login != loginAt.end()) << "user " << ids[k] << " holds a session no re-login opened";
            ASSERT_TRUE(probe != probeAt.end()) << "user " << ids[k] << " logged in again without a probe";
            EXPECT_LT(probe->second, login->second) << "user " << ids[k] << ": the login came before the probe";
        }
    }
    stop.store(true);
    for (std::thread& t : senders) {
        t.join();
    }
    sampler.join();
    EXPECT_GT(commandsOk.load(), 0);
    // The devices that never misbehave logged nothing but their start.
    for (const simdev::FaultRecord& r : faultLog->Records()) {
        if (r.port == ports[kDevices - 1] || r.port == ports[kDevices - 2]) {
            EXPECT_EQ("up", r.what);
        }
    }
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
            EXPECT_TRUE(faulted[deviceOf[i]]) << "user " << ids[i] << " of a device without faults";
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
    GetGlobalCtrl()->SetConnectTime(connectMs, connectTries);
}

}  // namespace
