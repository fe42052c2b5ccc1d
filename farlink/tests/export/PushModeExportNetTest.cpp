// Push-mode devices through the exports: a simulated device registers with the
// server of FLK_StartServer, the register callback takes or refuses it, a
// one-shot command, a configuration read and the configuration file go over its
// heart link, and the logout ends the heart session.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "ExportTestSupport.h"
#include "FlkListen.h"
#include "FlkTools.h"
#include "Push.h"

using namespace exporttest;
using simdev::Bytes;

namespace {

// The initializer runs before the tests start, so the time scale is in the environment by the time
// a fixture sets anything up. The constant exists just to make that call happen.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.1", 1) == 0;

// Binds to port 0, lets the system pick a free port, reads it back and closes the socket. The port
// is free again on return, so another process may take it before the server binds; SetUp tries
// again for that reason.
uint16_t FreePort()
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

// What one call of the register callback received. The record is kept just as present or not, so
// nothing holds on to its pointer after the callback returns.
struct Registered {
    int32_t user;
    std::string id;
    bool withRecord;
    void* value;
};

// Collects the callback's calls for the test. The callback may run on a thread other than the
// test's, hence the lock and the condition variable.
struct Registers {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<Registered> got;
    // Returned to the SDK for each device: 0 takes it, any other value refuses it. It has to be
    // set before the device logs in.
    int32_t answer = 0;
    static int32_t OnRegister(int32_t user, char* id, void* record, void* self)
    {
        auto* r = static_cast<Registers*>(self);
        std::lock_guard<std::mutex> g(r->lock);
        // The identifier is read up to its zero byte, or 32 bytes at most if there is none.
        r->got.push_back({user, std::string(id, strnlen(id, 32)), record != nullptr, self});
        r->cv.notify_all();
        return r->answer;
    }
    // Waits up to 20 seconds for n calls and returns a copy made under the lock. After a timeout
    // the copy holds fewer, so callers check its size before they index it.
    std::vector<Registered> Wait(size_t n)
    {
        std::unique_lock<std::mutex> g(lock);
        cv.wait_for(g, std::chrono::seconds(20), [&] { return got.size() >= n; });
        return got;
    }
};

// The tests vary just the identifier; the other fields are fixed values that the logins share.
simdev::PushLogin Login(const std::string& id)
{
    simdev::PushLogin l;
    l.deviceWord = 0x01020304;
    l.deviceId = id;
    l.password = "pw-secret-17";
    l.serial = "SN-0001";
    l.portWord = 0x00011F40;
    l.versionWord = 0x0300209C;
    l.periodByte = 1;
    l.secondByte = 0x5A;
    return l;
}

class PushModeExport : public Started {
protected:
    void SetUp() override
    {
        Started::SetUp();
        // Set before the server starts, so that no device can register while there is no callback.
        // The callback's value is a member of the fixture and thus outlives the server, which
        // TearDown stops.
        ASSERT_EQ(TRUE, FLK_SetRegisterCallBack(&Registers::OnRegister, &m_registers));
        m_dev.reset(new simdev::Device(Options(std::string("base cipher\n") + kAccount)));
        // Takes a new port on each of at most five attempts, since the one from FreePort may have
        // been taken in between.
        for (int tries = 0; tries < 5 && m_server < 0; ++tries) {
            m_port = FreePort();
            m_server = FLK_StartServer("127.0.0.1", m_port, 0);
        }
        ASSERT_GE(m_server, 0) << FLK_GetLastError();
    }
    void TearDown() override
    {
        EXPECT_EQ(TRUE, FLK_StopServer(m_server));
        Started::TearDown();
    }
    // The push-framed requests the device recorded on one connection, in recorded order. The first
    // is the answer to the login; commands sent over the heart link follow it.
    std::vector<simdev::Request> Pushes(uint64_t conn)
    {
        std::vector<simdev::Request> out;
        for (const simdev::Request& r : m_dev->GetRecorder().Requests()) {
            if (r.conn == conn && r.kind == simdev::HeadKind::Push) {
                out.push_back(r);
            }
        }
        return out;
    }
    bool Closed(uint64_t conn)
    {
        return WaitUntil(
            [&] {
                for (const simdev::ConnEvent& e : m_dev->GetRecorder().Events()) {
                    // The link may end in any of these three ways, and the tests ask only that it
                    // has ended.
                    if (e.conn == conn && (e.what == "peer closed" || e.what == "reset" || e.what == "closed")) {
                        return true;
                    }
                }
                return false;
            },
            20000);
    }
    // The device logs in; its heart connection and the answer's user index (or -1).
    int32_t LogIn(const std::string& id, uint64_t* conn)
    {
        *conn = m_dev->Connect("127.0.0.1", m_port, simdev::MakePushLogin(Login(id)), false, true, 10000);
        // The connection number is already stored for the caller, so a test can still watch the
        // link close after a refusal.
        if (*conn == 0 || !WaitUntil([&] { return !Pushes(*conn).empty(); }, 20000)) {
            return -1;
        }
        const simdev::Request a = Pushes(*conn)[0];
        // An accepted login is answered with 28 bytes and a 1 in byte6. Anything else counts as
        // refused.
        if (a.body.size() != 28 || a.push.byte6 != 1) {
            return -1;
        }
        return static_cast<int32_t>(simdev::GetBe32(&a.body[4]));
    }
    Registers m_registers;
    std::unique_ptr<simdev::Device> m_dev;
    uint16_t m_port = 0;
    int32_t m_server = -1;
};

TEST_F(PushModeExport, ARegisteredDeviceTakesCommandsOverItsHeartLinkUntilTheLogout)
{
    uint64_t heart = 0;
    const int32_t user = LogIn("PUSHDEV01", &heart);
    ASSERT_GE(user, 0);
    std::vector<Registered> got = m_registers.Wait(1);
    ASSERT_EQ(1u, got.size());
    // The index given to the callback is the same one the device gets in its answer, and it is
    // used like that of a normal login in the calls below.
    EXPECT_EQ(user, got[0].user);
    EXPECT_EQ("PUSHDEV01", got[0].id);
    EXPECT_TRUE(got[0].withRecord);
    EXPECT_EQ(&m_registers, got[0].value);
    SDK_STATE s;
    ASSERT_EQ(TRUE, FLK_GetSDKState(&s));
    EXPECT_EQ(1u, s.dwTotalLoginNum);

    simdev::Rule reboot;
    reboot.command = 0x30900;
    reboot.anySession = true;
    // Lets the device answer over the heart link, where the command arrives.
    reboot.heartAnswer = true;
    reboot.reply = simdev::ReplySpec::Status(1, {});
    m_dev->GetScript().Add(reboot);
    EXPECT_EQ(TRUE, FLK_RebootDVR(user)) << FLK_GetLastError();
    bool onHeart = false;
    for (const simdev::Request& r : Pushes(heart)) {
        onHeart = onHeart || r.push.command == 0x30900;
    }
    EXPECT_TRUE(onHeart) << "the command goes over the heart link";

    // A configuration read goes over the heart link too, and its reply is converted.
    simdev::Rule compression;
    compression.command = 0x110040;
    compression.anySession = true;
    compression.heartAnswer = true;
    Bytes record(116, 0);
    simdev::PutBe32(record.data(), 116);
    record[4 + 28 + 4] = 9;  // a byte of the second stream record
    compression.reply = simdev::ReplySpec::Status(1, record);
    m_dev->GetScript().Add(compression);
    // Four bytes longer than the 116 the call is told about, so the 0xEE at 116 reveals a write
    // past the end.
    std::vector<uint8_t> out(120, 0xEE);
    uint32_t returned = 0;
    EXPECT_EQ(TRUE, FLK_GetDVRConfig(user, 1040, 3, out.data(), 116, &returned)) << FLK_GetLastError();
    EXPECT_EQ(116u, returned);
    uint32_t size = 0;
    std::memcpy(&size, out.data(), 4);
    EXPECT_EQ(116u, size);
    EXPECT_EQ(0xEE, out[116]) << "written past the record";
    // Stays empty if the command did not come over the heart link, and the comparison with channel
    // 3 then fails.
    Bytes channelBody;
    for (const simdev::Request& r : Pushes(heart)) {
        if (r.push.command == 0x110040) {
            channelBody = r.body;
        }
    }
    EXPECT_EQ("00000003", Hex(channelBody.data(), channelBody.size()));

    // The configuration file goes over the heart link with its size in front.
    simdev::Rule file;
    file.command = 0x20A01;
    file.anySession = true;
    file.heartAnswer = true;
    file.reply = simdev::ReplySpec::Status(1, {});
    m_dev->GetScript().Add(file);
    // A writable array, because mkstemp replaces the six X in place.
    char path[] = "/tmp/flkpushcfg-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The zero byte in the middle and the 0xFF would expose a file handled as text. The expected
    // body is 00 00 00 08 and then these 8 bytes, 12 in all.
    const Bytes content = {'c', 'f', 'g', 0, 1, 2, 3, 0xFF};
    ASSERT_EQ(ssize_t(content.size()), write(fd, content.data(), content.size()));
    close(fd);
    EXPECT_EQ(TRUE, FLK_SetConfigFile(user, path)) << FLK_GetLastError();
    std::remove(path);
    Bytes sent;
    for (const simdev::Request& r : Pushes(heart)) {
        if (r.push.command == 0x20A01) {
            sent = r.body;
        }
    }
    Bytes want(4);
    simdev::PutBe32(want.data(), uint32_t(content.size()));
    simdev::Append(want, content);
    EXPECT_EQ(Hex(want.data(), want.size()), Hex(sent.data(), sent.size()));

    // The logout ends the heart session: the SDK closes the link.
    EXPECT_EQ(TRUE, FLK_Logout(user));
    EXPECT_TRUE(Closed(heart));
    ASSERT_EQ(TRUE, FLK_GetSDKState(&s));
    EXPECT_EQ(0u, s.dwTotalLoginNum);
}

// LogIn also returns -1 when no connection or answer comes, so the test checks in addition that
// the callback was called and that the link was closed.
TEST_F(PushModeExport, ANonZeroRegisterAnswerRefusesTheDevice)
{
    m_registers.answer = 1;
    uint64_t heart = 0;
    EXPECT_EQ(-1, LogIn("PUSHDEV02", &heart));
    ASSERT_FALSE(m_registers.Wait(1).empty());
    EXPECT_TRUE(Closed(heart));
    SDK_STATE s;
    ASSERT_EQ(TRUE, FLK_GetSDKState(&s));
    EXPECT_EQ(0u, s.dwTotalLoginNum);
}

TEST_F(PushModeExport, TheLogoutV30OfAPushUserClosesItsSessionsToo)
{
    uint64_t heart = 0;
    const int32_t user = LogIn("PUSHDEV03", &heart);
    ASSERT_GE(user, 0);
    EXPECT_EQ(TRUE, FLK_Logout_V30(user));
    EXPECT_TRUE(Closed(heart));
    // The first logout removed the user, so the second finds none and gives 47.
    EXPECT_EQ(FALSE, FLK_Logout_V30(user));
    EXPECT_EQ(47u, FLK_GetLastError());
}

}  // namespace
