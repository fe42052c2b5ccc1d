// A talk's receive time-outs on the scaled time base: the sixth ends the
// link, also when the device sent audio between the time-outs (the talk's
// count is not cleared by data), the application hears of it once as
// exception 0x8001, and the session stays until it is stopped. A link the
// device closes ends the same way.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "../protocol/LinkTestSupport.h"
#include "../usercontrol/UserTableTestSupport.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/voice/VoiceTalkSession.h"
#include "VoiceExceptions.h"

using simdev::Bytes;

namespace {

// 5 s of device time are 100 ms.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.02", 1) == 0;
::testing::Environment* const g_sdk = ::testing::AddGlobalTestEnvironment(new logintest::LoginEnvironment);

struct Count {
    std::mutex lock;
    int frames = 0;
    static void Callback(int32_t, const char*, uint32_t, uint8_t, void* user)
    {
        auto* c = static_cast<Count*>(user);
        std::lock_guard<std::mutex> g(c->lock);
        ++c->frames;
    }
    int Frames()
    {
        std::lock_guard<std::mutex> g(lock);
        return frames;
    }
};

}  // namespace

TEST(VoiceTalkTimeouts, TheSixthTimeoutEndsTheLinkDespiteDataBetween)
{
    simdev::Device device(logintest::Options("base old\n" + std::string(usertest::kAccount)));
    const int32_t user = usertest::LoginUser("127.0.0.2", device.TcpPort());
    ASSERT_GE(user, 0);
    // The defaults: 5 s a receive, 30 s in all, a limit of six time-outs.
    GetGlobalCtrl()->SetRecvTimeOut(5000);
    device.GetScript().Add(linktest::Answer(0x110044, simdev::ReplySpec::Status(1, Bytes{1, 0, 0, 0})));
    simdev::Rule r = linktest::Answer(0x30500, simdev::ReplySpec::Status(1));
    r.content = simdev::ContentKind::Voice;
    r.contentLength = 160;
    // One 160-byte frame every 7 s of device time: a time-out falls between any two.
    Bytes frames;
    for (int i = 0; i < 20; ++i) {
        Bytes f(164, static_cast<uint8_t>(i));
        simdev::PutBe32(&f[0], 164);
        frames.insert(frames.end(), f.begin(), f.end());
    }
    r.stream.kind = simdev::StreamKind::Content;
    r.stream.content = std::make_shared<const Bytes>(frames);
    r.stream.chunkSize = 164;
    r.stream.chunks = 20;
    r.stream.chunkDelayMs = 7000;
    device.GetScript().Add(r);

    Count got;
    voicetest::ExceptionReports reports;
    VOICE_TALK_PARAM p{};
    p.lUserID = user;
    p.dwCommand = 0x30500;
    p.fnCallback = &Count::Callback;
    p.pUser = &got;
    p.iSocket = -1;
    VoiceTalkEngineInit();
    int32_t talk = -1;
    ASSERT_EQ(0, StartVoiceCom(&p, &talk));
    // The talk link closes after the sixth time-out, some 6 x 7 s of device
    // time in (the type query's connection closed before).
    uint64_t talkConn = 0;
    for (const simdev::Request& q : device.GetRecorder().Requests()) {
        if (q.head.command == 0x30500) talkConn = q.conn;
    }
    ASSERT_NE(0u, talkConn);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() < end) {
        for (const simdev::ConnEvent& e : device.GetRecorder().Events()) {
            closed = closed || (e.conn == talkConn && e.what == "peer closed");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(closed);
    const int delivered = got.Frames();
    EXPECT_GE(delivered, 2) << "audio came between the time-outs";
    EXPECT_LE(delivered, 8) << "and did not hold the link open: cleared counts would let all 20 through";
    const std::vector<voicetest::ExceptionReport> ended = reports.WaitFor(1);
    ASSERT_EQ(1u, ended.size());
    EXPECT_EQ(voicetest::ExceptionReport(0x8001, user, talk), ended[0]);
    EXPECT_EQ(1, CVoiceTalkModule::LiveCount()) << "the session stays";
    EXPECT_EQ(0, StopVoiceCom(talk));
    EXPECT_EQ(0, CVoiceTalkModule::LiveCount());
    EXPECT_EQ(1u, reports.WaitFor(0).size()) << "a stop reports nothing";
    GetUserCtrl()->DelUser(user);
    EXPECT_EQ(RegisteredLinkCount(), 0u);
}

// The device sends three frames and closes the talk's connection: the link
// fails, the application hears of it once as 0x8001, and the session stays.
TEST(VoiceTalkTimeouts, ALinkTheDeviceClosesEndsWith0x8001)
{
    simdev::Device device(logintest::Options("base old\n" + std::string(usertest::kAccount)));
    const int32_t user = usertest::LoginUser("127.0.0.2", device.TcpPort());
    ASSERT_GE(user, 0);
    device.GetScript().Add(linktest::Answer(0x110044, simdev::ReplySpec::Status(1, Bytes{1, 0, 0, 0})));
    simdev::Rule r = linktest::Answer(0x30500, simdev::ReplySpec::Status(1));
    r.content = simdev::ContentKind::Voice;
    r.contentLength = 160;
    Bytes frames;
    for (int i = 0; i < 3; ++i) {
        Bytes f(164, static_cast<uint8_t>(i));
        simdev::PutBe32(&f[0], 164);
        frames.insert(frames.end(), f.begin(), f.end());
    }
    r.stream.kind = simdev::StreamKind::Content;
    r.stream.content = std::make_shared<const Bytes>(frames);
    r.stream.chunkSize = 164;
    r.stream.chunks = 3;
    r.faults.close = true;
    device.GetScript().Add(r);

    Count got;
    voicetest::ExceptionReports reports;
    VOICE_TALK_PARAM p{};
    p.lUserID = user;
    p.dwCommand = 0x30500;
    p.fnCallback = &Count::Callback;
    p.pUser = &got;
    p.iSocket = -1;
    VoiceTalkEngineInit();
    int32_t talk = -1;
    ASSERT_EQ(0, StartVoiceCom(&p, &talk));
    const std::vector<voicetest::ExceptionReport> ended = reports.WaitFor(1);
    ASSERT_EQ(1u, ended.size());
    EXPECT_EQ(voicetest::ExceptionReport(0x8001, user, talk), ended[0]);
    EXPECT_EQ(3, got.Frames()) << "what came before the close was delivered";
    EXPECT_EQ(1, CVoiceTalkModule::LiveCount()) << "the session stays";
    EXPECT_EQ(0, StopVoiceCom(talk));
    EXPECT_EQ(0, CVoiceTalkModule::LiveCount());
    EXPECT_EQ(1u, reports.WaitFor(0).size());
    GetUserCtrl()->DelUser(user);
    EXPECT_EQ(RegisteredLinkCount(), 0u);
}
