// Broadcast members' receive time-outs on the scaled time base: a member
// whose device stays silent is cut at the limit, reported once as exception
// 0x8001, while a member whose device keeps sending (its count is cleared by
// data) goes on getting frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "../protocol/LinkTestSupport.h"
#include "../usercontrol/UserTableTestSupport.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/include/FarlinkApi.h"
#include "module/voice/VoiceCastSession.h"
#include "VoiceExceptions.h"

using simdev::Bytes;

namespace {

// 5 s of device time are 100 ms.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.02", 1) == 0 && setenv("SUITE_SOUND_DEVICE", "null", 1) == 0;
::testing::Environment* const g_sdk = ::testing::AddGlobalTestEnvironment(new logintest::LoginEnvironment);

// Finds a member's connection through the talk request it opened: the first four body bytes of a
// 0x30500 request are the channel, big-endian. The first match in recorded order wins, and 0 means
// no such request came.
uint64_t ConnOf(simdev::Device& d, uint32_t channel)
{
    for (const simdev::Request& q : d.GetRecorder().Requests()) {
        if (q.head.command == 0x30500 && q.body.size() >= 4 && simdev::GetBe32(q.body.data()) == channel) return q.conn;
    }
    return 0;
}

// Either event text counts as closed, so the result does not tell which side ended the connection.
bool Closed(simdev::Device& d, uint64_t conn)
{
    for (const simdev::ConnEvent& e : d.GetRecorder().Events()) {
        if (e.conn == conn && (e.what == "peer closed" || e.what == "closed")) return true;
    }
    return false;
}

size_t FramesOn(simdev::Device& d, uint64_t conn)
{
    size_t n = 0;
    for (const simdev::Request& q : d.GetRecorder().Requests()) n += q.conn == conn && q.note == "voice frame";
    return n;
}

}  // namespace

TEST(VoiceCastTimeouts, ASilentMemberIsCutWhileTheOthersGoOn)
{
    // The broadcast reads the talk mode when first used in the process, so it is set before any
    // member is added.
    const uint8_t ownPath = 1;
    ASSERT_EQ(0, GetGlobalCtrl()->SetSDKLocalCfg(LOCAL_CFG_TYPE_TALK_MODE, &ownPath));
    simdev::Device device(logintest::Options("base old\n" + std::string(usertest::kAccount)));
    const int32_t user = usertest::LoginUser("127.0.0.2", device.TcpPort());
    ASSERT_GE(user, 0);
    // At the scale of 0.02 each 5000 ms time-out lasts 100 ms, so six in a row cut a silent member
    // after about 600 ms.
    GetGlobalCtrl()->SetRecvTimeOut(5000);  // the default limit of six
    const char* dir = std::getenv("SUITE_FIXTURE_DIR");
    setenv("SUITE_SOUND_SOURCE", (std::string(dir ? dir : "") + "/speechcodec/speech16k.pcm").c_str(), 1);
    for (uint32_t ch = 0; ch < 2; ++ch) {
        // The channel number heads the body of both requests, so matching on it keeps each rule to
        // its own member; only channel 0's rule gets a stream.
        Bytes body(4, 0);
        simdev::PutBe32(body.data(), ch);
        simdev::Rule q = linktest::Answer(0x110044, simdev::ReplySpec::Status(1, Bytes{0, 0, 0, 0}));
        q.bodyMatch.push_back({0, body});
        device.GetScript().Add(q);
        simdev::Rule r = linktest::Answer(0x30500, simdev::ReplySpec::Status(1));
        r.bodyMatch.push_back({0, body});
        r.content = simdev::ContentKind::Voice;
        r.contentLength = 80;
        if (ch == 0) {
            // Channel 0 keeps sending something every 2 s of device time.
            r.stream.kind = simdev::StreamKind::LengthPrefixed;
            r.stream.chunkSize = 8;
            // 2000 ms is below the 5000 ms time-out, so data reaches this member before a single
            // time-out can run out.
            r.stream.chunkDelayMs = 2000;
        }
        device.GetScript().Add(r);
    }
    // Registered before any member exists, so that a cut cannot go unreported.
    voicetest::ExceptionReports reports;
    VoiceCastEngineInit();
    int32_t healthy = -1, silent = -1;
    ASSERT_EQ(0, AddDVR(user, 0x30500, 0, &healthy));
    VoiceCastEngineInit();
    ASSERT_EQ(0, AddDVR(user, 0x30500, 1, &silent));
    ASSERT_EQ(0, ClientAudioStart(nullptr, nullptr));
    const uint64_t healthyConn = ConnOf(device, 0), silentConn = ConnOf(device, 1);
    ASSERT_NE(0u, healthyConn);
    ASSERT_NE(0u, silentConn);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The loop also ends after 20 s, so the close is checked again below.
    while (!Closed(device, silentConn) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(Closed(device, silentConn)) << "cut at the limit";
    // Counted after the cut, so the later growth is made up only of frames sent once the other
    // member was gone.
    const size_t before = FramesOn(device, healthyConn);
    // Well past the limit for the healthy member too, had data not cleared its count.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // The second slept is 50 s of device time, against the 30 s that six time-outs take.
    EXPECT_FALSE(Closed(device, healthyConn));
    // A 1280-byte block of 16 kHz 16-bit sound is 40 ms and gives one 80-byte frame, so about 25
    // are due in a second; 10 leaves slack.
    EXPECT_GT(FramesOn(device, healthyConn), before + 10) << "the other member goes on";
    const std::vector<voicetest::ExceptionReport> cut = reports.WaitFor(1);
    ASSERT_EQ(1u, cut.size()) << "the cut member only";
    EXPECT_EQ(voicetest::ExceptionReport(0x8001, user, silent), cut[0]);
    EXPECT_EQ(2, CVoiceCastModule::LiveCount()) << "a cut member stays until removed";
    EXPECT_EQ(0, ClientAudioStop());
    EXPECT_EQ(0, CVoiceCastModule::LiveCount());
    // Waiting for 0 reports returns at once with all received so far, so the earlier one must
    // still be alone.
    EXPECT_EQ(1u, reports.WaitFor(0).size()) << "a stop reports nothing";
    GetUserCtrl()->DelUser(user);
    EXPECT_EQ(RegisteredLinkCount(), 0u);
}
