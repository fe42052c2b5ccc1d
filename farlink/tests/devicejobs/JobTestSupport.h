// What the device-job tests share: the SDK started once per process on the
// scaled time base, a simulated device with a logged-in user, the exceptions
// the modules report, and the requests the device read.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "Jobs.h"
#include "LinkTestSupport.h"
#include "UserTableTestSupport.h"
#include "module/messcallback/MsgCallBack.h"

namespace jobtest {

// Device time runs ten times faster: a 5 s receive time-out takes 0.5 s.
inline bool ScaleTime()
{
    return setenv("FARLINK_TIME_SCALE", "0.1", 1) == 0;
}

struct Exception {
    uint32_t type;
    int32_t user;
    int32_t handle;
};

// The exceptions of one user. One object for the process, never destroyed: a
// report may still be on its way from the callback pool when a test ends.
class Exceptions {
public:
    static Exceptions& Get()
    {
        static Exceptions* e = [] {
            Exceptions* x = new Exceptions;
            MsgCallBack_SetExceptionCallBack_V30(0, 0, &Exceptions::OnException, x);
            return x;
        }();
        return *e;
    }
    static int32_t OnException(uint32_t type, int32_t user, int32_t handle, void* self)
    {
        Exceptions& e = *static_cast<Exceptions*>(self);
        std::lock_guard<std::mutex> g(e.m_lock);
        if (user == e.m_user) {
            e.m_list.push_back({type, user, handle});
            e.m_cv.notify_all();
        }
        return 0;
    }
    // From here on only this user's reports count.
    void Watch(int32_t user)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_user = user;
        m_list.clear();
    }
    // Waits (bounded) until n reports of `type` came; those that came.
    std::vector<Exception> Of(uint32_t type, size_t n = 1, int ms = 20000)
    {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return CountLocked(type) >= n; });
        std::vector<Exception> out;
        for (const Exception& x : m_list) {
            if (x.type == type) {
                out.push_back(x);
            }
        }
        return out;
    }
    size_t Count(uint32_t type)
    {
        std::lock_guard<std::mutex> g(m_lock);
        return CountLocked(type);
    }

private:
    size_t CountLocked(uint32_t type) const
    {
        size_t n = 0;
        for (const Exception& x : m_list) {
            n += x.type == type;
        }
        return n;
    }
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Exception> m_list;
    int32_t m_user = -1;
};

// A device with a logged-in user; every test adds the rules of its job.
class JobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        simdev::DeviceOptions o = logintest::Options("base old\n" + std::string(usertest::kAccount));
        o.maxConnections = 4096;
        m_dev = std::make_unique<simdev::Device>(o);
        m_user = usertest::LoginUser("127.0.0.2", m_dev->TcpPort());
        ASSERT_GE(m_user, 0);
        m_exceptions = &Exceptions::Get();
        m_exceptions->Watch(m_user);
        m_links = RegisteredLinkCount();
    }
    void TearDown() override
    {
        m_exceptions->Watch(-1);
        if (m_user >= 0) {
            GetUserCtrl()->DelUser(m_user);
        }
    }
    simdev::Script& Script() { return m_dev->GetScript(); }
    // The bodies of the requests with this command, in order.
    std::vector<simdev::Bytes> Bodies(uint32_t command)
    {
        std::vector<simdev::Bytes> out;
        for (const simdev::Request& r : m_dev->GetRecorder().Requests()) {
            if (r.kind != simdev::HeadKind::Malformed && r.head.command == command) {
                out.push_back(r.body);
            }
        }
        return out;
    }
    // The connections on which this command came, in order.
    std::vector<uint64_t> Connections(uint32_t command)
    {
        std::vector<uint64_t> out;
        for (const simdev::Request& r : m_dev->GetRecorder().Requests()) {
            if (r.kind != simdev::HeadKind::Malformed && r.head.command == command) {
                out.push_back(r.conn);
            }
        }
        return out;
    }
    // Waits (bounded) until the links this test opened are closed again.
    bool LinksBack(int ms = 10000)
    {
        return usertest::WaitUntil([&] { return RegisteredLinkCount() <= m_links; }, ms);
    }
    // Waits (bounded) until the device saw every connection it had end.
    bool DeviceIdle(int ms = 10000)
    {
        return usertest::WaitUntil([&] { return m_dev->OpenConnections() == 0; }, ms);
    }

    // Waits (bounded) until the device saw the client end this connection.
    bool ClientClosed(uint64_t conn, int ms = 10000)
    {
        return usertest::WaitUntil(
            [&] {
                for (const simdev::ConnEvent& e : m_dev->GetRecorder().Events()) {
                    if (e.conn == conn && e.what == "peer closed") {
                        return true;
                    }
                }
                return false;
            },
            ms);
    }
    // Waits (bounded) until the device sent at least n bytes on the connection.
    bool DeviceSent(uint64_t conn, size_t n, int ms = 20000)
    {
        return usertest::WaitUntil([&] { return m_dev->GetRecorder().SentBytes(conn).size() >= n; }, ms);
    }

    std::unique_ptr<simdev::Device> m_dev;
    int32_t m_user = -1;
    Exceptions* m_exceptions = nullptr;
    uint32_t m_links = 0;
};

}  // namespace jobtest
