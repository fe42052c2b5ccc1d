// What the alarm channel tests share: the SDK started once with the scaled time
// base, a simulated device whose login tells the version and capability bytes
// under test, logins into the user table, the alarm and exception callbacks
// collected, and the device's view of each armed link.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../usercontrol/UserTableTestSupport.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/LinkRegistry.h"
#include "module/alarm/AlarmEngine.h"
#include "module/alarm/TimeoutProxy.h"
#include "module/messcallback/MsgCallBack.h"

namespace alarmtest {

using simdev::Bytes;

// The arming reply of every device unless a test says otherwise.
inline void ArmAccepted(simdev::Device& d)
{
    d.GetScript().Add(logintest::MakeRule("cmd=0x30400 status=1"));
    d.GetScript().Add(logintest::MakeRule("cmd=0x111020 status=1"));
}

struct DeviceTraits {
    uint32_t version = 0x0300209C;
    uint8_t capB = 0x04;   // device information byte 60
    uint8_t capE = 0x10;   // device information byte 61
};

inline std::string ProfileText(const DeviceTraits& s)
{
    char text[400];
    std::snprintf(text, sizeof text,
                  "base cipher\n%sversion 0x%08X\nbody-length 80\nserial SIMDEV-ALARM-0042\nbyte 62 %u\nbyte 61 %u\n",
                  usertest::kAccount, s.version, s.capB, s.capE);
    // Devices before the new login version number their sessions the old way.
    return std::string(text) + (s.version < 0x0300209C ? "session-mode old\nsession-first 0x10005\n" : "");
}

inline std::unique_ptr<simdev::Device> MakeDevice(const DeviceTraits& s = DeviceTraits(), unsigned threads = 1,
                                                  size_t maxConnections = 256, bool armAccepted = true)
{
    simdev::DeviceOptions o = logintest::Options(ProfileText(s));
    o.tcp6 = false;
    o.threads = threads;
    o.maxConnections = maxConnections;
    std::unique_ptr<simdev::Device> d(new simdev::Device(o));
    if (armAccepted) {
        ArmAccepted(*d);
    }
    return d;
}

// One alarm message: length word (counting the 8 head bytes), kind, body.
inline Bytes AlarmMessage(uint32_t kind, const Bytes& body, int64_t lengthWord = -1)
{
    Bytes m(8);
    simdev::PutBe32(&m[0], lengthWord >= 0 ? uint32_t(lengthWord) : uint32_t(body.size() + 8));
    simdev::PutBe32(&m[4], kind);
    simdev::Append(m, body);
    return m;
}

struct Alarm {
    int32_t command = 0;
    ALARMER_INFO alarmer{};
    Bytes record;
    void* user = nullptr;
};

// The alarms and exceptions the application was given, in order.
class Collector {
public:
    static Collector& Get()
    {
        static Collector c;
        return c;
    }
    static int32_t OnAlarm(int32_t command, ALARMER_INFO* alarmer, char* buffer, uint32_t length, void* user)
    {
        Collector& c = *static_cast<Collector*>(user);
        Alarm a;
        a.command = command;
        a.alarmer = *alarmer;
        a.record.assign(buffer, buffer + length);
        a.user = user;
        // A hook sees the record while it is valid (the pointers inside it name copies in the block).
        if (c.m_hook) {
            c.m_hook(a, reinterpret_cast<uint8_t*>(buffer));
        }
        std::lock_guard<std::mutex> g(c.m_lock);
        c.m_alarms.push_back(a);
        c.m_cv.notify_all();
        return 0;
    }
    static int32_t OnException(uint32_t type, int32_t user, int32_t handle, void* self)
    {
        Collector& c = *static_cast<Collector*>(self);
        std::lock_guard<std::mutex> g(c.m_lock);
        c.m_exceptions.push_back({type, user, handle});
        c.m_cv.notify_all();
        return 0;
    }
    void Install()
    {
        MsgCallBack_SetDVRMessageCallBack_V30(&Collector::OnAlarm, this);
        MsgCallBack_SetExceptionCallBack_V30(0, 0, &Collector::OnException, this);
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_alarms.clear();
        m_exceptions.clear();
    }
    void SetHook(std::function<void(const Alarm&, uint8_t*)> hook) { m_hook = std::move(hook); }
    // Waits (real time, bounded) until n alarms came; what came.
    std::vector<Alarm> Alarms(size_t n, int ms = 5000)
    {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_alarms.size() >= n; });
        return m_alarms;
    }
    struct Exception {
        uint32_t type;
        int32_t user;
        int32_t handle;
    };
    std::vector<Exception> Exceptions(size_t n, int ms = 10000)
    {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_exceptions.size() >= n; });
        return m_exceptions;
    }
    size_t AlarmCount()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_alarms.size();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Alarm> m_alarms;
    std::vector<Exception> m_exceptions;
    std::function<void(const Alarm&, uint8_t*)> m_hook;
};

// The alarm group's own time-out: the proxy's tick and the arming reply's wait.
inline void SetAlarmTimeout(uint32_t ms)
{
    LOCAL_CFG_TIMEOUTS t;
    std::memset(&t, 0, sizeof t);
    t.dwAlarm = ms;
    EXPECT_EQ(0, GetGlobalCtrl()->SetSDKLocalCfg(LOCAL_CFG_TYPE_TIMEOUTS, &t));
}

class AlarmEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(GetGlobalCtrl()->InitSDK(), 0);
        // The alarm group's own time-out: the proxy ticks every 5000 ms and the
        // silence limit is the wait count, six. Logins get a longer reply time.
        SetAlarmTimeout(5000);
        GetGlobalCtrl()->SetRecvTimeOut(20000);
        GetGlobalCtrl()->EnableRelogon(1);
        Collector::Get().Install();
    }
    void TearDown() override { GetGlobalCtrl()->FiniSDK(); }
};

// The arming requests the device read, from request number `from` on.
inline std::vector<simdev::Request> ArmRequests(simdev::Device& d, size_t from = 0)
{
    std::vector<simdev::Request> out;
    for (const simdev::Request& r : d.GetRecorder().RequestsFrom(from)) {
        if (r.head.command == 0x30400 || r.head.command == 0x111020) {
            out.push_back(r);
        }
    }
    return out;
}

inline bool WaitArmRequests(simdev::Device& d, size_t n, int ms = 10000)
{
    return usertest::WaitUntil([&] { return ArmRequests(d).size() >= n; }, ms);
}

// Keeps every armed link of a device from falling silent: a keep-alive message
// (kind 2) on each of them every period, from a thread of its own, as a device
// does while nothing happens.
class KeepAlivePacer {
public:
    KeepAlivePacer(simdev::Device& d, int periodMs = 50) : m_dev(d), m_period(periodMs), m_thread([this] { Run(); }) {}
    ~KeepAlivePacer()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_stop = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

private:
    void Run()
    {
        const Bytes keepAlive = AlarmMessage(2, {});
        std::unique_lock<std::mutex> g(m_lock);
        while (!m_stop) {
            g.unlock();
            for (const simdev::Request& r : ArmRequests(m_dev)) {
                m_dev.Send(r.conn, keepAlive);  // a connection that is gone refuses it
            }
            g.lock();
            m_cv.wait_for(g, std::chrono::milliseconds(m_period), [this] { return m_stop; });
        }
    }
    simdev::Device& m_dev;
    int m_period;
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_stop = false;
    std::thread m_thread;
};

inline void LogoutAll()
{
    for (int32_t i = 0; i < kMaxUsers; ++i) {
        if (GetUserCtrl()->CheckUserIndexValid(i) == 0) {
            GetUserCtrl()->DelUser(i);
        }
    }
}

inline int Arm(int32_t user, uint32_t command, int32_t* handle, const ALARM_ARM_PARAM* param = nullptr,
                 int32_t socket = -1)
{
    CAlarmEngine* e = GetAlarmEngineInstance();
    e->Init();
    int rc = e->SetupAlarmChan(user, command, handle, socket, param);
    if (rc != 0) {
        e->Fini();
    }
    return rc;
}

inline int Disarm(int32_t handle)
{
    CAlarmEngine* e = GetAlarmEngineInstance();
    int rc = e->CloseAlarmChan(handle);
    if (rc == 0) {
        e->Fini();
    }
    return rc;
}

}  // namespace alarmtest
