// What the push-mode device server tests share: a server started with
// StartServer on loopback, the register and exception callbacks recorded, and
// push devices of the simulated device that log in to it.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LinkTestSupport.h"
#include "Push.h"
#include "UserTableTestSupport.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/cms/CmsEngine.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/monitor/ListenEngine.h"
#include "module/monitor/PushRegisterInfo.h"

namespace pushtest {

// Tests derive from PushServer. Its SetUp empties the two process-wide recorders, starts a server
// on a loopback port and creates a simulated device. Open or LogIn then connects that device; the
// SDK's callbacks append to Registers and Exceptions under a lock, and the Wait functions block
// until the expected entry is there or the time runs out. The answer for a login is copied at the
// moment of the register call, so a test that wants another one calls Registers::Reset before it
// connects.
inline bool ScaleTime() { return setenv("FARLINK_TIME_SCALE", "0.1", 1) == 0; }

// Binding to port 0 makes the kernel choose an unused port, and getsockname reads the choice back.
// The socket is closed before the server binds, so another process can take the port in between;
// PushServer::SetUp therefore tries several times.
inline uint16_t FreePort()
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), len);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// Holds a copy of the register record, so a test can read it after the callback has returned.
struct Registration {
    int32_t user;
    PUSH_REGISTER_INFO info;
};

// Every register call; the answer a login gets, or a refusal.
class Registers {
public:
    // The first call creates the recorder and installs the callback, once per process. The object
    // is never deleted, so a callback that comes late still finds it.
    static Registers& Get()
    {
        static Registers* r = [] {
            Registers* x = new Registers;
            MsgCallBack_SetRegisterCallBack(&Registers::OnRegister, x);
            return x;
        }();
        return *r;
    }
    // The entry is stored before the answer is given, so a refused login is recorded as well. A
    // return of 1 refuses the device and 0 admits it.
    static int32_t OnRegister(int32_t user, void* record, void* answer, void* self)
    {
        Registers& r = *static_cast<Registers*>(self);
        std::lock_guard<std::mutex> g(r.m_lock);
        Registration x{user, {}};
        // Reads a full PUSH_REGISTER_INFO, so the caller's record must be at least that large.
        std::memcpy(&x.info, record, sizeof x.info);
        r.m_list.push_back(x);
        r.m_cv.notify_all();
        if (answer != nullptr) {
            std::memcpy(answer, &r.m_answer, sizeof r.m_answer);
        }
        return r.m_refuse ? 1 : 0;
    }
    // Also empties the list, so Wait counts only the logins that follow. With the defaults the
    // answer is all zero and the device is admitted.
    void Reset(uint16_t heartbeat = 0, uint8_t overtimes = 0, bool refuse = false)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_list.clear();
        std::memset(&m_answer, 0, sizeof m_answer);
        m_answer.wHeartbeatTime = heartbeat;
        m_answer.byOvertimes = overtimes;
        m_refuse = refuse;
    }
    // Returns a copy of the list even when the time ran out: Wait(2) after a single login gives
    // one entry after 20 seconds. Callers check the size before they index.
    std::vector<Registration> Wait(size_t n, int ms = 20000)
    {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_list.size() >= n; });
        return m_list;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Registration> m_list;
    PUSH_REGISTER_ANSWER m_answer{};
    bool m_refuse = false;
};

struct Exception {
    uint32_t type;
    int32_t user;
    int32_t handle;
};

// Works like Registers, but entries are looked up by type and user, so exceptions of other users
// do not disturb a test.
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
        e.m_list.push_back({type, user, handle});
        e.m_cv.notify_all();
        return 0;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_list.clear();
    }
    // Returns true at once if a matching exception is already in the list. Call Clear first when
    // only a new one should count.
    bool Wait(uint32_t type, int32_t user, int ms = 20000)
    {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return CountLocked(type, user) > 0; });
    }
    size_t Count(uint32_t type, int32_t user)
    {
        std::lock_guard<std::mutex> g(m_lock);
        return CountLocked(type, user);
    }

private:
    // The caller must hold m_lock. Wait runs this inside its predicate, where the lock is already
    // taken and a call to Count would lock the same mutex twice.
    size_t CountLocked(uint32_t type, int32_t user) const
    {
        size_t n = 0;
        for (const Exception& x : m_list) {
            n += x.type == type && x.user == user ? 1 : 0;
        }
        return n;
    }
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Exception> m_list;
};

// The push-mode server and the devices that log in to it.
class PushServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        Registers::Get().Reset();
        Exceptions::Get().Clear();
        m_engine = GetListenEngineInstance();
        ASSERT_EQ(m_engine->Init(), 0);
        m_dev = std::make_unique<simdev::Device>(linktest::DeviceOptions());
        // Each try takes a new port; a failed start sets m_server back to -1 so that the loop goes
        // on.
        for (int tries = 0; tries < 5 && m_server < 0; ++tries) {
            m_port = FreePort();
            if (m_engine->StartServer("127.0.0.1", m_port, 0, &m_server, 1) != 0) {
                m_server = -1;
            }
        }
        ASSERT_GE(m_server, 0) << GetLastErrorNumber();
        // The baseline is taken before any device connects, so TearDown can tell when the links of
        // the test are gone.
        m_links = RegisteredLinkCount();
    }
    // GoogleTest also runs this after a failed SetUp, hence the check of m_server. Users are
    // logged out while the server still runs; then the listener stops, the device goes and the
    // engine is shut down. The link count is waited for because it need not have dropped yet when
    // these calls return.
    void TearDown() override
    {
        // Tests do not keep a list of their logins, so every user index is looked at and only
        // push-mode users are removed.
        for (int32_t user = 0; user < kMaxUsers; ++user) {
            USER_LOGIN_DATA d;
            if (GetUserCtrl()->GetUserDataByIndexValid(user, &d) == 0 && d.struSummary.byPushMode == 1) {
                LogoutPushUser(user);
            }
        }
        if (m_server >= 0) {
            m_engine->StopListen_V30(m_server);
        }
        m_dev.reset();
        m_engine->Fini();
        EXPECT_TRUE(usertest::WaitUntil([&] { return RegisteredLinkCount() <= m_links; }));
    }
    // The CMS handle is found through the user index, so it must be read and its work stopped
    // before DelUser. A negative handle means there is nothing to stop.
    static void LogoutPushUser(int32_t user)
    {
        const int32_t cms = GetUserCtrl()->GetCmsHandleByIndex(user);
        if (cms >= 0) {
            GetCmsEngineInstance()->StopCmsWork(cms);
        }
        GetUserCtrl()->DelUser(user);
    }
    // Gives a complete login with fixed values. A test changes single fields of the result to get
    // a variant, or passes another id and serial for a second device.
    static simdev::PushLogin Login(const std::string& id = "PUSHDEV01", const std::string& serial = "SN-0001")
    {
        simdev::PushLogin l;
        l.deviceWord = 0x01020304;
        l.deviceId = id;
        l.password = "pw-secret-17";
        l.serial = serial;
        l.portWord = 0x00011F40;  // port 8000 in the low half
        l.versionWord = 0x0300209C;
        l.periodByte = 1;
        l.secondByte = 0x5A;
        return l;
    }
    // Connects a device, sends the first request and returns its connection.
    uint64_t Open(const simdev::Bytes& first)
    {
        return m_dev->Connect("127.0.0.1", m_port, first, false, true, 10000);
    }
    // The push messages the SDK sent on a connection, whole, in order.
    std::vector<simdev::Request> Answers(uint64_t conn)
    {
        std::vector<simdev::Request> out;
        for (const simdev::Request& r : m_dev->GetRecorder().Requests()) {
            if (r.conn == conn && r.kind == simdev::HeadKind::Push) {
                out.push_back(r);
            }
        }
        return out;
    }
    // Polls the recorder until at least n push messages have arrived on this connection; messages
    // on other connections do not count.
    bool WaitAnswer(uint64_t conn, size_t n = 1, int ms = 20000)
    {
        return usertest::WaitUntil([&] { return Answers(conn).size() >= n; }, ms);
    }
    // The recorder has three event names for the end of a connection, and any of them is accepted,
    // whichever side ended it.
    bool Closed(uint64_t conn, int ms = 20000)
    {
        return usertest::WaitUntil(
            [&] {
                for (const simdev::ConnEvent& e : m_dev->GetRecorder().Events()) {
                    if (e.conn == conn && (e.what == "peer closed" || e.what == "reset" || e.what == "closed")) {
                        return true;
                    }
                }
                return false;
            },
            ms);
    }
    // Logs a device in and returns its user index, or -1.
    int32_t LogIn(const simdev::PushLogin& l, uint64_t* connOut = nullptr, uint8_t version = 3)
    {
        const uint64_t conn = Open(simdev::MakePushLogin(l, version));
        if (connOut != nullptr) {
            *connOut = conn;
        }
        // A connection number of 0 is taken as a failed connect, so no time is spent waiting for
        // an answer.
        if (conn == 0 || !WaitAnswer(conn)) {
            return -1;
        }
        const simdev::Request a = Answers(conn)[0];
        // Only a 28-byte body with byte6 equal to 1 is taken as an accepted login; any other
        // answer gives -1.
        if (a.body.size() != 28 || a.push.byte6 != 1) {
            return -1;
        }
        // The user index is big-endian in body bytes 4 to 7: 00 00 00 02 gives user 2.
        return static_cast<int32_t>(simdev::GetBe32(&a.body[4]));
    }

    CListenEngine* m_engine = nullptr;
    std::unique_ptr<simdev::Device> m_dev;
    uint16_t m_port = 0;
    // Stays negative until a server runs; the retry loop and TearDown both go by the sign.
    int32_t m_server = -1;
    uint32_t m_links = 0;
};

}  // namespace pushtest
