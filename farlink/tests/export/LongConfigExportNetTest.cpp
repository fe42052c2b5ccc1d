// The long-configuration exports against the simulated device: the command
// table's condition rules, the bodies sent, the refusals of conditions whose
// converters are not there, callbacks and states, and closes from other threads.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "ExportTestSupport.h"
#include "../config/VectorFile.h"
#include "FlkLongConfig.h"
#include "LongCfgAnswer.h"

using namespace exporttest;
using simdev::Bytes;

namespace {

// Drives the long-configuration calls through a login on a simulated device. A test scripts the
// body the device will answer, starts a session with a condition in host form and compares the
// recorded request with that body. It then follows the answers through a polled state, a callback
// or the next-entry call. The callback recorders keep their calls under a mutex, as a report can
// come while the test thread waits. A handle is stopped before the recorder it reports to leaves
// scope. The environment variable is set during static initialization, and the fixture checks that
// this worked.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

// Gives the word as it stands in a message: 0x01020304 becomes 1, 2, 3, 4 whatever the byte order
// of the host.
Bytes Be32(uint32_t v)
{
    Bytes b(4);
    simdev::PutBe32(b.data(), v);
    return b;
}

// What the data callback was given.
class Calls {
public:
    // Static so that it fits a plain function pointer; user brings the Calls object back. The
    // bytes are copied, so a test can look at them after the callback has returned. A null buffer
    // is kept as an empty body, whatever its length says.
    static void Data(uint32_t type, void* buffer, uint32_t length, void* user)
    {
        Calls* c = static_cast<Calls*>(user);
        std::lock_guard<std::mutex> g(c->m_mutex);
        const uint8_t* b = static_cast<const uint8_t*>(buffer);
        c->m_all.emplace_back(type, b != nullptr ? Bytes(b, b + length) : Bytes());
        c->m_cv.notify_all();
    }
    // The predicate is tested before sleeping, so calls that came before the wait count too. False
    // means that fewer than n came within 20 seconds, which is why the result is asserted before
    // All() is indexed.
    bool WaitFor(size_t n)
    {
        std::unique_lock<std::mutex> l(m_mutex);
        return m_cv.wait_for(l, std::chrono::seconds(20), [&] { return m_all.size() >= n; });
    }
    // Returns a copy made under the lock, so a later call cannot change what a test is comparing.
    std::vector<std::pair<uint32_t, Bytes>> All()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_all;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::pair<uint32_t, Bytes>> m_all;
};

// The word as an application lays it in a condition: on a little-endian host 0x01020304 becomes 4,
// 3, 2, 1, the reverse of Be32.
Bytes HostWord(uint32_t v)
{
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// Copies instead of casting, so the offset need not be aligned. There is no bounds check: b must
// hold at least o + 4 bytes.
uint32_t GetHostWordAt(const Bytes& b, size_t o)
{
    uint32_t v;
    std::memcpy(&v, b.data() + o, 4);
    return v;
}

class LongConfigExport : public Started {
protected:
    // The device has to exist before the login, which reads the port from it. A failed login
    // leaves m_user negative, and TearDown relies on that.
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        Started::SetUp();
        simdev::DeviceOptions o = ProfileOptions("challenge");
        o.maxConnections = 1024;
        m_device.reset(new simdev::Device(o));
        m_user = FLK_Login_V30("127.0.0.2", m_device->TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(m_user, 0) << FLK_GetLastError();
    }
    // Undoes SetUp backwards: the logout comes while the device is still there to talk to, then
    // the device goes, then the base. A login that never succeeded is not logged out.
    void TearDown() override
    {
        if (m_user >= 0) {
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
        }
        m_device.reset();
        Started::TearDown();
    }
    // Adds a rule beside those already present, so tests that loop over cases clear the script
    // first. The steps are played for a request with this command and this body.
    void Script(uint32_t command, const Bytes& body, const std::vector<simdev::LongCfgStep>& steps)
    {
        m_device->GetScript().Add(simdev::LongCfgRule(command, body, steps));
    }
    // Counts requests seen by this test's own device, so a refused start shows as a count that has
    // not moved.
    size_t Requests(uint32_t command) { return RequestsFor(*m_device, command).size(); }

    std::unique_ptr<simdev::Device> m_device;
    int32_t m_user = -1;
};

}  // namespace

TEST_F(LongConfigExport, TheTableRulesRefuseBeforeAnythingIsSent)
{
    // Holds the longest size in the table, 2000. Its first word is 0x5A5A5A5A, which is none of
    // 80, 280 and 1664, so the rows about size words fail on that word although their length is
    // accepted.
    Bytes cond(2000, 0x5A);
    struct Row {
        const char* what;
        uint32_t api;
        uint32_t device;
        uint32_t size;
        bool nullCond;
        uint32_t error;  // 0: -1 with the error not checked
    } rows[] = {
        {"unknown command", 9999, 0, 4, false, 17},
        {"3236 one byte short", 3236, 0x113025, 75, false, 17},
        {"3236 one byte long", 3236, 0x113025, 77, false, 17},
        {"3387 below 1664", 3387, 0x111085, 1663, false, 17},
        {"3387 with a size word other than 1664", 3387, 0x111085, 2000, false, 17},
        {"2057 without a condition", 2057, 0x11128D, 80, true, 17},
        {"6203 is exactly one word", 6203, 0x116015, 3, false, 17},
        {"6305 below 72", 6305, 0x116315, 71, false, 17},
        {"6305 with a size word other than 280", 6305, 0x116315, 280, false, 17},
        {"2057 with a size word other than 80", 2057, 0x11128D, 80, false, 6},
        {"2034 shorter than its record", 2034, 0x11127D, 67, false, 17},
        // A row without a converter takes no condition.
        {"1717 with a condition", 1717, 0x11152D, 8, false, 0},
        {"2041 with a condition", 2041, 0x111256, 4, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        FLK_GetLastError();
        EXPECT_EQ(-1, FLK_StartRemoteConfig(m_user, r.api, r.nullCond ? nullptr : cond.data(), r.size, nullptr,
                                            nullptr));
        if (r.error != 0) {
            EXPECT_EQ(r.error, FLK_GetLastError());
        }
        // The unknown command has no device command to count requests for and is marked with 0.
        if (r.device != 0) {
            EXPECT_EQ(0u, Requests(r.device));
        }
    }
    // A negative login id is refused even for 6204, which otherwise starts without a condition.
    EXPECT_EQ(-1, FLK_StartRemoteConfig(-1, 6204, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

TEST_F(LongConfigExport, TheRecorderConditionsBecomeTheirBodies)
{
    Bytes cond(16);
    for (size_t i = 0; i < cond.size(); ++i) {
        // Bytes 0 to 3 are the host word 0x03020100 on a little-endian machine, which goes out as
        // 3, 2, 1, 0. As no two bytes are equal, a misplaced or unturned word shows.
        cond[i] = uint8_t(i);
    }
    // 6408: the count of words (the condition's size / 4), then the words, big-endian.
    const Bytes words = {0, 0, 0, 4, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};
    // The device answers only the body the layout gives.
    Script(0x116232, words, {simdev::Send(simdev::LongCfgMessage(1000))});
    const int32_t h = FLK_StartRemoteConfig(m_user, 6408, cond.data(), uint32_t(cond.size()), nullptr, nullptr);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    const auto sent = RequestsFor(*m_device, 0x116232);
    // There is no wait before this check: the request must have reached the device by the time the
    // start returns its handle.
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(words, sent[0].body);
    EXPECT_EQ(TRUE, FLK_StopRemoteConfig(h));
}

TEST_F(LongConfigExport, TheAddressStartConditionOf3391BecomesItsBody)
{
    // A stored pair: "api" is the condition as the caller holds it and "wire" the body expected
    // for it. at(0) throws when the list is empty, so the test fails instead of reading past its
    // end.
    const cfgtest::VectorCase v = cfgtest::CachedVectors("count.vec", "c3387_3391_0").at(0);
    Bytes cond = v.Bytes("api");
    cond.resize(cond.size() + 100, 0x33);   // more than the 1664 bytes taken
    const Bytes body = v.Bytes("wire");
    Script(0x111088, body, {simdev::Send(simdev::LongCfgMessage(1000))});
    const int32_t h = FLK_StartRemoteConfig(m_user, 3391, cond.data(), uint32_t(cond.size()), nullptr, nullptr);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    const auto sent = RequestsFor(*m_device, 0x111088);
    ASSERT_EQ(1u, sent.size());
    // The 100 added bytes of 0x33 must leave no trace, either in the content or in the length of
    // the body.
    EXPECT_EQ(body, sent[0].body);
    EXPECT_EQ(TRUE, FLK_StopRemoteConfig(h));
}

TEST_F(LongConfigExport, BodiesStatesAndCallbacksOfTheRowsThatNeedNoConverter)
{
    // 6204 ignores its condition: no body; the scan's reports become states 3 then 4.
    {
        Script(0x116016, {}, {simdev::Send(simdev::LongCfgMessage(702)), simdev::Send(simdev::LongCfgMessage(703))});
        Bytes junk(40, 0x11);
        // The callback writes into this object through the user pointer, so it is made before the
        // start, and the handle is stopped before the block ends.
        Calls calls;
        const int32_t h = FLK_StartRemoteConfig(m_user, 6204, junk.data(), uint32_t(junk.size()), &Calls::Data, &calls);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        const auto sent = RequestsFor(*m_device, 0x116016);
        ASSERT_EQ(1u, sent.size());
        EXPECT_TRUE(sent[0].body.empty());
        uint32_t state = 0;
        // Polls because the report 702 may still be the latest one, read as state 3; state 4 comes
        // with 703.
        EXPECT_TRUE(WaitUntil([&] { return FLK_GetRemoteConfigState(h, &state) == TRUE && state == 4; }, 20000));
        EXPECT_EQ(4u, state);
        EXPECT_EQ(TRUE, FLK_StopRemoteConfig(h));
    }
    // 6203's word goes out in network order; 600 is "finished".
    {
        Script(0x116015, Be32(0x01020304), {simdev::Send(simdev::LongCfgMessage(600))});
        Bytes word = HostWord(0x01020304);
        const int32_t h = FLK_StartRemoteConfig(m_user, 6203, word.data(), 4, nullptr, nullptr);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        uint32_t state = 0;
        EXPECT_TRUE(WaitUntil([&] { return FLK_GetRemoteConfigState(h, &state) == TRUE && state == 1; }, 20000));
        // This session is ended with the other close call, which must accept the handle just as
        // FLK_StopRemoteConfig does.
        EXPECT_EQ(TRUE, FLK_CloseLongCfgHandle(h));
    }
    // 2041: progress and status through the callback.
    {
        Script(0x111256, {},
               {simdev::Send(simdev::LongCfgMessage(1001, Be32(40))), simdev::Send(simdev::LongCfgMessage(1000), 1)});
        Calls calls;
        const int32_t h = FLK_StartRemoteConfig(m_user, 2041, nullptr, 0, &Calls::Data, &calls);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        ASSERT_TRUE(calls.WaitFor(2));
        const auto all = calls.All();
        // Type 1 carries the progress of message 1001 and type 0 the status of 1000. Both words
        // arrive in host order, although 40 was sent as 0, 0, 0, 40.
        EXPECT_EQ(1u, all[0].first);
        EXPECT_EQ(HostWord(40), all[0].second);
        EXPECT_EQ(0u, all[1].first);
        EXPECT_EQ(HostWord(1000), all[1].second);
        EXPECT_EQ(TRUE, FLK_StopRemoteConfig(h));
    }
}

// The two start conditions converted here: 3370 carries its size and one byte,
// 6202 moves its value word ahead of the size and bounds its text.
TEST_F(LongConfigExport, StartConditionsOf3370And6202GoOutInTheirWireForms)
{
    // The 0xA5 filler must not reach the device: byte 4 is carried behind the size 68, and the
    // rest of the body is zero.
    Bytes c3370(68, 0xA5);
    c3370[4] = 0x3C;
    Bytes w3370(68, 0);
    simdev::PutBe32(w3370.data(), 68);
    w3370[4] = 0x3C;
    Bytes c6202(68, 0);
    std::memcpy(c6202.data() + 4, "camera-7", 8);
    c6202[36] = 0x42;
    const uint32_t value = 0x0A0B0C0D;
    // On the wire this value moves from offset 40 to 0 and the size 72 follows it. The text moves
    // from 4 to 8 and the single byte from 36 to 40, while the 0x99 tail is dropped.
    std::memcpy(c6202.data() + 40, &value, 4);
    std::memset(c6202.data() + 44, 0x99, 24);
    Bytes w6202(72, 0);
    simdev::PutBe32(w6202.data(), value);
    simdev::PutBe32(w6202.data() + 4, 72);
    std::memcpy(w6202.data() + 8, "camera-7", 8);
    w6202[40] = 0x42;
    struct Row {
        uint32_t api, device;
        Bytes* cond;
        const Bytes* wire;
    } rows[] = {{3370, 0x113408, &c3370, &w3370}, {6202, 0x116202, &c6202, &w6202}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.api);
        // Leaves the rule of the current row as the only one, so an answer cannot come from an
        // earlier row.
        m_device->GetScript().Clear();
        // The finishing report depends on the command: 500 for 6202 and 1000 for 3370.
        Script(r.device, *r.wire, {simdev::Send(simdev::LongCfgMessage(r.api == 6202 ? 500 : 1000), 1)});
        const Bytes before = *r.cond;
        const int32_t h = FLK_StartRemoteConfig(m_user, r.api, r.cond->data(), 68, nullptr, nullptr);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        const auto sent = RequestsFor(*m_device, r.device);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(*r.wire, sent[0].body);
        // The caller's buffer must not be converted in place; a second start with the same
        // condition would otherwise send turned words.
        EXPECT_EQ(before, *r.cond);
        EXPECT_EQ(TRUE, FLK_StopRemoteConfig(h));
        // The size rule still holds: one byte short sends nothing.
        EXPECT_EQ(-1, FLK_StartRemoteConfig(m_user, r.api, r.cond->data(), 67, nullptr, nullptr));
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(1u, Requests(r.device));
    }
}

TEST_F(LongConfigExport, TheCameraConditionsGoOutInTheirWireForm)
{
    // 3290: the 72-byte condition with its size word becomes a versioned head and the channel word.
    Bytes cond(72, 0x33);
    std::memcpy(cond.data(), HostWord(72).data(), 4);
    std::memcpy(cond.data() + 4, HostWord(0x01020304).data(), 4);
    Bytes body(72, 0);
    // The four-byte host size word becomes a two-byte length, 0 and 72, with zeros for the
    // version. The body is zero from byte 8 on, so none of the 0x33 filler may be sent.
    body[1] = 72;
    body[4] = 1, body[5] = 2, body[6] = 3, body[7] = 4;
    Script(0x11305C, body, {simdev::Send(simdev::LongCfgMessage(1000), 1)});
    const int32_t h = FLK_StartRemoteConfig(m_user, 3290, cond.data(), uint32_t(cond.size()), nullptr, nullptr);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    const auto sent = RequestsFor(*m_device, 0x11305C);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(body, sent[0].body);
    EXPECT_EQ(TRUE, FLK_StopRemoteConfig(h));

    // 8016: the GPS query of one time goes out with its words in network order; a
    // time that cannot be is refused before anything is sent.
    {
        Bytes gps(132, 0);
        // Mode 1 and the time 2013-02-28 23:59:58, on the last day of that February, so that one
        // day more makes it impossible.
        const uint32_t words[7] = {1, 2013, 2, 28, 23, 59, 58};
        std::memcpy(gps.data(), words, sizeof words);
        Bytes sent(132, 0);
        for (int i = 0; i < 7; ++i) {
            std::memcpy(sent.data() + 4 * i, Be32(words[i]).data(), 4);
        }
        Script(0x1118A5, sent, {simdev::Send(simdev::LongCfgMessage(1000), 1)});
        const int32_t g = FLK_StartRemoteConfig(m_user, 8016, gps.data(), 132, nullptr, nullptr);
        ASSERT_GE(g, 0) << FLK_GetLastError();
        const auto got = RequestsFor(*m_device, 0x1118A5);
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(sent, got[0].body);
        EXPECT_EQ(TRUE, FLK_StopRemoteConfig(g));
        // The day is word 3 of the query, at offset 12. As 2013 is not a leap year, the 29th is
        // refused and the request count stays at 1.
        const uint32_t day = 29;
        std::memcpy(gps.data() + 12, &day, 4);
        EXPECT_EQ(-1, FLK_StartRemoteConfig(m_user, 8016, gps.data(), 132, nullptr, nullptr));
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(1u, Requests(0x1118A5));
    }
    // 5086 sends one 36-byte entry of version 0; 3124 a zeroed 200-byte record with its words turned.
    {
        Bytes its(36, 0x5A);
        Bytes itsBody(36, 0);
        // The head takes four bytes with 36 as the length. After it just two bytes of the 0x5A
        // filler may appear; the other 30 are zero.
        itsBody[1] = 36;
        itsBody[4] = 0x5A, itsBody[5] = 0x5A;
        Script(0x113534, itsBody, {simdev::Send(simdev::LongCfgMessage(1000), 1)});
        const int32_t i = FLK_StartRemoteConfig(m_user, 5086, its.data(), 36, nullptr, nullptr);
        ASSERT_GE(i, 0) << FLK_GetLastError();
        ASSERT_EQ(1u, RequestsFor(*m_device, 0x113534).size());
        EXPECT_EQ(itsBody, RequestsFor(*m_device, 0x113534)[0].body);
        EXPECT_EQ(TRUE, FLK_StopRemoteConfig(i));

        Bytes veh(196, 0);
        std::memcpy(veh.data(), HostWord(0x0A0B0C0D).data(), 4);
        veh[72] = 0x66;
        Bytes vehBody(200, 0);
        // The four-byte head pushes the content along: the word moves from 0 to 4 and the byte
        // from 72 to 76, so 196 bytes become 200.
        vehBody[1] = 200;
        vehBody[4] = 0x0A, vehBody[5] = 0x0B, vehBody[6] = 0x0C, vehBody[7] = 0x0D;
        vehBody[76] = 0x66;
        Script(0x11352D, vehBody, {simdev::Send(simdev::LongCfgMessage(1000), 1)});
        const int32_t v = FLK_StartRemoteConfig(m_user, 3124, veh.data(), 196, nullptr, nullptr);
        ASSERT_GE(v, 0) << FLK_GetLastError();
        ASSERT_EQ(1u, RequestsFor(*m_device, 0x11352D).size());
        EXPECT_EQ(vehBody, RequestsFor(*m_device, 0x11352D)[0].body);
        EXPECT_EQ(TRUE, FLK_StopRemoteConfig(v));
    }
    // 5083 and 5089 refuse a condition whose size word is not 152 before anything is sent.
    for (uint32_t cmd : {5083u, 5089u}) {
        SCOPED_TRACE(cmd);
        Bytes bad(152, 0);
        // The length passed to the call is the right 152, so this row is about the word inside the
        // condition and not about the argument.
        std::memcpy(bad.data(), HostWord(148).data(), 4);
        EXPECT_EQ(-1, FLK_StartRemoteConfig(m_user, cmd, bad.data(), 152, nullptr, nullptr));
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(0u, Requests(cmd == 5083 ? 0x113429 : 0x113431));
    }
}

TEST_F(LongConfigExport, TheHandleCallsRefuseBadArguments)
{
    uint8_t buf[16];
    // 77 is a mark: a refused state read must leave the caller's variable as it was.
    uint32_t state = 77;
    EXPECT_EQ(-1, FLK_GetNextRemoteConfig(0, nullptr, 16));
    EXPECT_EQ(17u, FLK_GetLastError());
    // This test starts no session, so 5 is a handle of valid form that names nothing. For such a
    // handle the tests check the failing result but not the error code.
    EXPECT_EQ(-1, FLK_GetNextRemoteConfig(5, buf, sizeof buf));
    EXPECT_EQ(FALSE, FLK_SendRemoteConfig(-1, 0, reinterpret_cast<char*>(buf), 4));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_SendRemoteConfig(0, 0, nullptr, 4));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_GetRemoteConfigState(-1, &state));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_GetRemoteConfigState(0, nullptr));
    EXPECT_EQ(FALSE, FLK_GetRemoteConfigState(5, &state));
    EXPECT_EQ(77u, state);
    EXPECT_EQ(FALSE, FLK_StopRemoteConfig(5));
    EXPECT_EQ(FALSE, FLK_CloseLongCfgHandle(-1));
}

TEST_F(LongConfigExport, LogoutClosesTheSessionsAndClosesFromOtherThreadsAreClean)
{
    // This one rule serves 19 starts, 18 in the rounds and one after them. Report 702 means still
    // in progress, so the sessions have not finished by themselves when they are closed.
    Script(0x116016, {}, {simdev::Send(simdev::LongCfgMessage(702))});
    const int32_t second = FLK_Login_V30("127.0.0.2", m_device->TcpPort(), kUser, kPassword, nullptr);
    ASSERT_GE(second, 0);
    for (int round = 0; round < 3; ++round) {
        std::vector<int32_t> handles;
        for (int i = 0; i < 6; ++i) {
            // Odd i takes the second login, so each round has three sessions on each of the two
            // logins.
            const int32_t h = FLK_StartRemoteConfig(i % 2 ? second : m_user, 6204, nullptr, 0, nullptr, nullptr);
            ASSERT_GE(h, 0) << FLK_GetLastError();
            handles.push_back(h);
        }
        std::vector<std::thread> threads;
        for (int32_t h : handles) {
            threads.emplace_back([h] {
                uint32_t state = 0;
                for (int i = 0; i < 50; ++i) {
                    // The result is ignored because both are right: the stop in the other thread
                    // may come before, between or after these reads.
                    FLK_GetRemoteConfigState(h, &state);
                }
            });
            // One thread alone stops a given handle, so TRUE is required here even while another
            // is reading its state.
            threads.emplace_back([h] { EXPECT_EQ(TRUE, FLK_StopRemoteConfig(h)); });
        }
        for (auto& t : threads) {
            t.join();
        }
    }
    // No stop follows for this session. The logout has to close it, and the state read after that
    // must fail.
    const int32_t h = FLK_StartRemoteConfig(second, 6204, nullptr, 0, nullptr, nullptr);
    ASSERT_GE(h, 0);
    EXPECT_EQ(TRUE, FLK_Logout_V30(second));
    uint32_t state = 0;
    EXPECT_EQ(FALSE, FLK_GetRemoteConfigState(h, &state));
}

namespace {

// The states a task's callback was given, with the handles.
class States {
public:
    // Stores the handle with each state, so that a test can compare it with the one the start
    // returned.
    static void Report(int32_t handle, uint32_t state, void* user)
    {
        States* s = static_cast<States*>(user);
        std::lock_guard<std::mutex> g(s->m_mutex);
        s->m_all.emplace_back(handle, state);
        s->m_cv.notify_all();
    }
    // Reports that came before the call count as well; false after 20 seconds means fewer than n.
    bool WaitFor(size_t n)
    {
        std::unique_lock<std::mutex> l(m_mutex);
        return m_cv.wait_for(l, std::chrono::seconds(20), [&] { return m_all.size() >= n; });
    }
    std::vector<std::pair<int32_t, uint32_t>> All()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_all;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::pair<int32_t, uint32_t>> m_all;
};

}  // namespace

TEST_F(LongConfigExport, DeviceTaskReportsBecomeStatesThroughTheCallbackAndTheStateRead)
{
    Bytes camera(68);
    for (size_t i = 0; i < camera.size(); ++i) {
        // Gives 1, 4, 7, 10 and so on up to 202, which still fits a byte. All 68 values differ, so
        // a moved byte shows.
        camera[i] = uint8_t(3 * i + 1);
    }
    const Bytes cameraCopy = camera;
    Bytes cameraBody = Be32(9);
    cameraBody.insert(cameraBody.end(), camera.begin(), camera.end());
    // The record follows the word 9, and its own first word is turned too: 1, 4, 7, 10 goes out as
    // 10, 7, 4, 1. The other 64 bytes stay in order.
    std::reverse(cameraBody.begin() + 4, cameraBody.begin() + 8);
    // These values index commands and bodies below, so their order must match both arrays.
    enum Task { Pull, Scan, Camera };
    // The state does not simply follow the last digit: 601 gives 2 and 604 gives 5, but 699 gives
    // 2 again.
    struct Case {
        Task task;
        uint32_t report;
        uint32_t state;
    } cases[] = {
        {Pull, 600, 1}, {Pull, 601, 2}, {Pull, 603, 4}, {Pull, 604, 5}, {Pull, 699, 2},
        {Scan, 700, 1}, {Scan, 701, 2}, {Scan, 703, 4},
        {Camera, 500, 1}, {Camera, 501, 2},
    };
    const uint32_t commands[] = {0x116015, 0x116016, 0x116202};
    const Bytes bodies[] = {Be32(7), {}, cameraBody};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        // Each case gets a fresh rule. Its first report is the hundred of the final one plus 2, so
        // 604 gives 604 - 4 + 2 = 602 and 703 gives 702; the camera command uses 502.
        m_device->GetScript().Clear();
        // An in-progress report first, then the final one.
        Script(commands[c.task], bodies[c.task],
               {simdev::Send(simdev::LongCfgMessage(commands[c.task] == 0x116202 ? 502 : c.report - c.report % 100 + 2)),
                simdev::Send(simdev::LongCfgMessage(c.report))});
        States states;
        // Requests of earlier cases with the same command are still recorded, so the count is
        // compared with this one and not with 1.
        const size_t before = Requests(commands[c.task]);
        const int32_t h = c.task == Pull   ? FLK_RaidPullDiskStart(m_user, 7, &States::Report, &states)
                          : c.task == Scan ? FLK_ScanRaidStart(m_user, &States::Report, &states)
                                           : FLK_SetAccessCameraInfo(m_user, 9, camera.data(), &States::Report, &states);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        EXPECT_EQ(0u, FLK_GetLastError());
        ASSERT_TRUE(states.WaitFor(2));
        const auto all = states.All();
        EXPECT_EQ(h, all[0].first);
        // 502, 602 and 702 are the in-progress reports of the three tasks, and each becomes state
        // 3.
        EXPECT_EQ(3u, all[0].second);
        EXPECT_EQ(c.state, all[1].second);
        uint32_t state = 0;
        // The finished session stays readable until it is stopped, and its state must agree with
        // the last one the callback was given.
        EXPECT_EQ(TRUE, FLK_GetRemoteConfigState(h, &state));
        EXPECT_EQ(c.state, state);
        EXPECT_EQ(before + 1, Requests(commands[c.task]));
        EXPECT_EQ(TRUE, FLK_StopRemoteConfig(h));
    }
    // Both camera starts sent the same 72 bytes (the rule checks each) and the record is unchanged.
    EXPECT_EQ(cameraCopy, camera);
    for (const simdev::Request& r : RequestsFor(*m_device, 0x116202)) {
        EXPECT_EQ(cameraBody, r.body);
    }
    EXPECT_EQ(-1, FLK_SetAccessCameraInfo(m_user, 9, nullptr, &States::Report, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

TEST_F(LongConfigExport, TheGpsSearchChecksItsModeAndTimes)
{
    // Each row has one thing wrong. Mode 1 uses a single time, so the second is left zero. Mode 0
    // is a range, where both ends must be real dates and the first must not be later than the
    // second.
    struct Row {
        const char* what;
        uint32_t mode;
        FLK_DATETIME from;
        FLK_DATETIME to;
        uint32_t error;
    } rows[] = {
        {"mode 2", 2, {2013, 2, 1, 0, 0, 0}, {2013, 2, 2, 0, 0, 0}, 17},
        {"mode 1 on 2013-02-29", 1, {2013, 2, 29, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 17},
        {"mode 0 backwards", 0, {2013, 2, 2, 0, 0, 0}, {2013, 2, 1, 0, 0, 0}, 17},
        {"mode 0 on 2013-02-29", 0, {2013, 2, 28, 0, 0, 0}, {2013, 2, 29, 0, 0, 0}, 17},
    };
    // It captures nothing and so converts to the function pointer. A callback has to be given
    // here, because a null one is refused with the same 17 and would hide the check of the
    // condition.
    auto callback = [](int32_t, uint32_t, void*, uint32_t, void*) {};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        uint8_t cond[132] = {};
        std::memcpy(cond, &r.mode, 4);
        // A time is six words, 24 bytes: the first fills offsets 4 to 27 and the second 28 to 51.
        // The rest of the 132 bytes stays zero.
        std::memcpy(cond + 4, &r.from, 24);
        std::memcpy(cond + 28, &r.to, 24);
        EXPECT_EQ(-1, FLK_GetVehicleGpsInfo(m_user, cond, callback, nullptr));
        EXPECT_EQ(r.error, FLK_GetLastError());
    }
    EXPECT_EQ(0u, Requests(0x1118A5));
}

namespace {

// What the GPS search's typed callback was given.
class GpsCalls {
public:
    // Takes the handle ahead of the type, unlike Calls::Data, so this search needs a recorder of
    // its own. The buffer is copied before the callback returns.
    static void Report(int32_t handle, uint32_t type, void* buffer, uint32_t length, void* user)
    {
        GpsCalls* c = static_cast<GpsCalls*>(user);
        std::lock_guard<std::mutex> g(c->m_mutex);
        const uint8_t* b = static_cast<const uint8_t*>(buffer);
        c->m_all.push_back({handle, type, b != nullptr ? Bytes(b, b + length) : Bytes()});
        c->m_cv.notify_all();
    }
    struct Call {
        int32_t handle;
        uint32_t type;
        Bytes data;
    };
    bool WaitFor(size_t n)
    {
        std::unique_lock<std::mutex> l(m_mutex);
        return m_cv.wait_for(l, std::chrono::seconds(20), [&] { return m_all.size() >= n; });
    }
    std::vector<Call> All()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_all;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Call> m_all;
};

}  // namespace

TEST_F(LongConfigExport, TheGpsSearchSendsItsConvertedQueryAndReportsThroughItsCallback)
{
    // Mode 1: the mode and the six time words in network order, the rest of the 132 bytes as given.
    Bytes cond(132, 0);
    const uint32_t words[7] = {1, 2013, 2, 28, 23, 59, 58};
    std::memcpy(cond.data(), words, sizeof words);
    for (size_t i = 28; i < 132; ++i) {
        // The values 28 to 131 are all nonzero and different, so bytes that were cleared or turned
        // instead of passed on would show.
        cond[i] = uint8_t(i);
    }
    Bytes body(132, 0);
    // Seven words are 28 bytes, so the plain copy that follows starts exactly where this loop
    // ends.
    for (int i = 0; i < 7; ++i) {
        simdev::PutBe32(body.data() + 4 * i, words[i]);
    }
    std::copy(cond.begin() + 28, cond.end(), body.begin() + 28);
    const Bytes condCopy = cond;
    // One 68-byte position, then the end.
    Bytes item(68, 0);
    item[0] = 0x41, item[1] = 0x42, item[2] = 0x43, item[3] = 0x44;
    // The word at offset 8 is sent in network order and must reach the callback in host order,
    // while the four bytes at 0 must arrive unchanged.
    simdev::PutBe32(item.data() + 8, 0x01020304);
    Script(0x1118A5, body, {simdev::Send(simdev::LongCfgRecords(20, {item})), simdev::Send(simdev::LongCfgMessage(25))});
    GpsCalls calls;
    const int32_t h = FLK_GetVehicleGpsInfo(m_user, cond.data(), &GpsCalls::Report, &calls);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    EXPECT_EQ(0u, FLK_GetLastError());
    EXPECT_EQ(condCopy, cond);
    const auto sent = RequestsFor(*m_device, 0x1118A5);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(body, sent[0].body);
    ASSERT_TRUE(calls.WaitFor(2));
    const auto all = calls.All();
    EXPECT_EQ(h, all[0].handle);
    EXPECT_EQ(1u, all[0].type);
    // Asserted and not just expected, because the next checks read the record up to byte 11.
    ASSERT_EQ(68u, all[0].data.size());
    EXPECT_EQ(Bytes(item.begin(), item.begin() + 4), Bytes(all[0].data.begin(), all[0].data.begin() + 4));
    EXPECT_EQ(0x01020304u, GetHostWordAt(all[0].data, 8));
    // Message 25 ends the search and arrives as type 0, after the position that came as type 1.
    EXPECT_EQ(0u, all[1].type);
    EXPECT_EQ(TRUE, FLK_StopRemoteConfig(h));
    // A null callback or condition: 17, nothing more sent.
    EXPECT_EQ(-1, FLK_GetVehicleGpsInfo(m_user, cond.data(), nullptr, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(-1, FLK_GetVehicleGpsInfo(m_user, nullptr, &GpsCalls::Report, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    // The one request is that of the search that worked.
    EXPECT_EQ(1u, Requests(0x1118A5));
}

// 3236 the address-list condition, 2034/2035 a size word and one byte, 2057 an
// input entry, 6305 a GOP record of which a 72-byte condition holds all that is read.
TEST_F(LongConfigExport, TheAddressInputAndGopConditionsGoOutInTheirWireForms)
{
    Bytes c2034(68, 0x77);
    std::memcpy(c2034.data(), HostWord(68).data(), 4);
    // Byte 4 is carried along with the size, and the 0x77 filler must come out as zero.
    c2034[4] = 0x12;
    Bytes w2034(68, 0);
    simdev::PutBe32(w2034.data(), 68);
    w2034[4] = 0x12;

    Bytes c2057(96, 0x55);   // longer than the 80 bytes taken
    std::memcpy(c2057.data(), HostWord(80).data(), 4);
    c2057[4] = 0x09;
    std::memcpy(c2057.data() + 8, HostWord(0x11223344).data(), 4);
    std::memcpy(c2057.data() + 12, HostWord(0x55667788).data(), 4);
    std::memcpy(c2057.data() + 16, HostWord(0x99AABBCC).data(), 4);
    Bytes w2057(80, 0);
    // The host size word 80 becomes a two-byte length with a 1 in byte 2. Bytes 5 to 7 and all
    // from 20 on are zero in the body, although the condition holds 0x55 there.
    w2057[1] = 80;
    w2057[2] = 1;
    w2057[4] = 0x09;
    simdev::PutBe32(w2057.data() + 8, 0x11223344);
    simdev::PutBe32(w2057.data() + 12, 0x55667788);
    simdev::PutBe32(w2057.data() + 16, 0x99AABBCC);

    Bytes c6305(72, 0);
    for (size_t i = 0; i < c6305.size(); ++i) {
        // Neighbouring bytes differ, so a turned half-word can be told from a copied one: bytes 8
        // and 9 are 0x88 and 0x89 and go out as 0x89, 0x88.
        c6305[i] = uint8_t(0x80 + i);
    }
    // The word gives the full record size of 280 although just 72 bytes are passed. The start must
    // accept this and still send a body of 280 bytes.
    std::memcpy(c6305.data(), HostWord(280).data(), 4);
    Bytes w6305(280, 0);
    w6305[0] = 0x01, w6305[1] = 0x18;   // 280, version 0
    simdev::PutBe32(w6305.data() + 4, GetHostWordAt(c6305, 4));
    w6305[8] = c6305[9], w6305[9] = c6305[8];
    // Bytes 10 to 15 and 18 to 23 are copied as they are, around the half-words turned at 8 and
    // 16. From 24 on the body stays zero, even where the condition has values.
    std::copy(c6305.begin() + 10, c6305.begin() + 16, w6305.begin() + 10);
    w6305[16] = c6305[17], w6305[17] = c6305[16];
    std::copy(c6305.begin() + 18, c6305.begin() + 24, w6305.begin() + 18);

    // 3236: the first word turned, the next word and half-word as they are, the rest zero.
    Bytes c3236(76, 0x3C);
    std::memcpy(c3236.data(), HostWord(0x0A0B0C0D).data(), 4);
    Bytes w3236(76, 0);
    simdev::PutBe32(w3236.data(), 0x0A0B0C0D);
    std::copy(c3236.begin() + 4, c3236.begin() + 10, w3236.begin() + 4);

    struct Row {
        uint32_t api, device;
        Bytes* cond;
        const Bytes* wire;
    } rows[] = {{3236, 0x113025, &c3236, &w3236},
                {2034, 0x11127D, &c2034, &w2034},
                {2035, 0x11127E, &c2034, &w2034},
                {2057, 0x11128D, &c2057, &w2057},
                {6305, 0x116315, &c6305, &w6305}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.api);
        m_device->GetScript().Clear();
        // 2034 and 2035 share one condition and one body and differ in the device command, so each
        // row still finds exactly one request of its own.
        Script(r.device, *r.wire, {simdev::Send(simdev::LongCfgMessage(1000), 1)});
        const Bytes before = *r.cond;
        const int32_t h =
            FLK_StartRemoteConfig(m_user, r.api, r.cond->data(), uint32_t(r.cond->size()), nullptr, nullptr);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        const auto sent = RequestsFor(*m_device, r.device);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(*r.wire, sent[0].body);
        EXPECT_EQ(before, *r.cond);
        EXPECT_EQ(TRUE, FLK_StopRemoteConfig(h));
    }
}

TEST_F(LongConfigExport, HeatMapResultsArriveAsTheirHeadAndData)
{
    // 5083: the device streams 156-byte heat-map records, each followed by its data.
    Bytes cond(152, 0);
    std::memcpy(cond.data(), HostWord(152).data(), 4);
    std::memcpy(cond.data() + 4, HostWord(2).data(), 4);
    Bytes rec(156, 0);
    rec[1] = 156;
    rec[4] = 0x07, rec[5] = 0xDF, rec[6] = 3;             // start time: 2015-03-..
    simdev::PutBe32(&rec[20], 6);                           // six bytes of data
    simdev::PutBe32(&rec[24], 0x01020304);
    const Bytes data = {9, 8, 7, 6, 5, 4};
    // The data follows its head directly, and the word at offset 20 must agree with its length:
    // 156 + 6 = 162 bytes in one record.
    Bytes withData = rec;
    withData.insert(withData.end(), data.begin(), data.end());
    Bytes body(152, 0);
    body[1] = 152;
    // The host word 2 at offset 4 goes out in network order, so its low byte lands at 7.
    body[7] = 2;
    Script(0x113429, body, {simdev::Send(simdev::LongCfgRecords(1001, {withData}, 1), 1),
                            simdev::Send(simdev::LongCfgMessage(1000), 1)});
    const int32_t h = FLK_StartRemoteConfig(m_user, 5083, cond.data(), uint32_t(cond.size()), nullptr, nullptr);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    // Room for head and data together, 162 bytes. The 0xEE filler makes sure that zeros found
    // later were really written.
    Bytes entry(156 + data.size(), 0xEE);
    int32_t code = 0;
    // 1001 means go on, so the call is repeated after 5 ms, at most 400 times or about two seconds
    // of sleep. Any other code ends the loop, and the assertion after it accepts just 1000.
    for (int i = 0; i < 400 && (code = FLK_GetNextRemoteConfig(h, entry.data(), uint32_t(entry.size()))) == 1001; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(1000, code) << FLK_GetLastError();
    EXPECT_EQ(156u, GetHostWordAt(entry, 0));
    // The year was sent as 0x07, 0xDF and is read here low byte first, which gives 2015 on a
    // little-endian host.
    EXPECT_EQ(0x07DFu, uint32_t(entry[4]) | uint32_t(entry[5]) << 8);
    EXPECT_EQ(6u, GetHostWordAt(entry, 20));
    EXPECT_EQ(Bytes(8, 0), Bytes(entry.begin() + 24, entry.begin() + 32)) << "no pointer into a message";
    // The caller's form has eight more bytes at 24, so the word sent at offset 24 arrives at 32.
    EXPECT_EQ(0x01020304u, GetHostWordAt(entry, 32));
    // The head is 156 bytes in both forms, so the data starts at the same offset as in the
    // message.
    EXPECT_EQ(data, Bytes(entry.begin() + 156, entry.end()));
    EXPECT_EQ(TRUE, FLK_StopRemoteConfig(h));
}
