// The voice broadcast on the own audio path (talk mode 1) against the
// simulated device: members on channels get frames of their type from the
// one capture (G.711 324 bytes with head 2, wideband and G.726 84 bytes with
// head 1), each capture block encoded once per format whatever the number of
// members; an own-path talk holding the audio input keeps the capture out;
// the 100-slot table with its round-robin search; removal by user and by
// index; a stop of the capture destroys every member.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>
#include <vector>
#include <unistd.h>

#include "../protocol/LinkTestSupport.h"
#include "../usercontrol/UserTableTestSupport.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/include/FarlinkApi.h"
#include "module/voice/AudioMonopolize.h"
#include "module/voice/VoiceCastSession.h"
#include "module/voice/VoiceTalkSession.h"
#ifndef FARLINK_CAST_INTERVOX
#include "CodecCallCount.h"
#endif

using simdev::Bytes;

namespace {

#ifdef FARLINK_CAST_INTERVOX
const uint8_t kTalkMode = 0;  // Intervox, with the platform's library beside the program
#else
const uint8_t kTalkMode = 1;
#endif

const bool g_env = [] {
    setenv("SUITE_SOUND_DEVICE", "null", 1);
    return true;
}();
::testing::Environment* const g_sdk = ::testing::AddGlobalTestEnvironment(new logintest::LoginEnvironment);

class VoiceCast : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The broadcast reads the talk mode when it is first used in the process.
        const uint8_t mode = kTalkMode;
        ASSERT_EQ(0, GetGlobalCtrl()->SetSDKLocalCfg(LOCAL_CFG_TYPE_TALK_MODE, &mode));
        simdev::DeviceOptions o = logintest::Options("base old\n" + std::string(usertest::kAccount));
        o.maxConnections = 4096;
        m_device.reset(new simdev::Device(o));
        m_user = usertest::LoginUser("127.0.0.2", m_device->TcpPort());
        ASSERT_GE(m_user, 0);
        VoiceCastEngineInit();
    }
    void TearDown() override
    {
        VoiceCastEngineInit();
        ClientAudioStop();
        GetUserCtrl()->DelUser(m_user);
        EXPECT_EQ(0, CVoiceCastModule::LiveCount());
        EXPECT_EQ(0, CVoiceTalkModule::LiveCount());
        EXPECT_EQ(RegisteredLinkCount(), 0u);
    }
    // Channel c of the device reports type t and takes a member's frames.
    void Channel(uint32_t c, uint8_t t)
    {
        Bytes ch(4, 0);
        simdev::PutBe32(ch.data(), c);
        simdev::Rule q = linktest::Answer(0x110044, simdev::ReplySpec::Status(1, Bytes{t, 0, 0, 0}));
        q.bodyMatch.push_back({0, ch});
        m_device->GetScript().Add(q);
        simdev::Rule r = linktest::Answer(0x30500, simdev::ReplySpec::Status(1));
        r.bodyMatch.push_back({0, ch});
        r.content = simdev::ContentKind::Voice;
        r.contentLength = kTalkMode != 0 ? (t == 1 || t == 2 ? 320 : 80) : (t == 1 || t == 2 ? 160 : t == 5 ? 576 : 80);
        m_device->GetScript().Add(r);
    }
    int32_t Add(uint32_t channel)
    {
        VoiceCastEngineInit();
        int32_t index = -1;
        AddDVR(m_user, 0x30500, channel, &index);
        return index;
    }

    // The voice frames each member's connection has read, once every one of
    // `members` connections has at least `least` or ten seconds have passed.
    std::map<uint64_t, std::vector<Bytes>> FramesPerMember(size_t members, size_t least)
    {
        std::map<uint64_t, std::vector<Bytes>> frames;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            frames.clear();
            for (const simdev::Request& q : m_device->GetRecorder().Requests()) {
                if (q.note == "voice frame") frames[q.conn].push_back(q.raw);
            }
            bool enough = frames.size() == members;
            for (const auto& [conn, list] : frames) enough = enough && list.size() >= least;
            if (enough) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return frames;
    }

    std::unique_ptr<simdev::Device> m_device;
    int32_t m_user = -1;
};

}  // namespace

#ifndef FARLINK_CAST_INTERVOX
TEST_F(VoiceCast, MembersGetFramesOfTheirType)
{
    const char* dir = std::getenv("SUITE_FIXTURE_DIR");
    const std::string source = std::string(dir ? dir : "") + "/speechcodec/speech16k.pcm";
    setenv("SUITE_SOUND_SOURCE", source.c_str(), 1);
    Channel(0, 1);
    Channel(1, 0);
    Channel(2, 6);
    const int32_t a = Add(0), b = Add(1), c = Add(2);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(c, 0);
    ASSERT_EQ(0, ClientAudioStart(nullptr, nullptr));
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ClientAudioStart(nullptr, nullptr)) << "the input is the capture's already";
    EXPECT_EQ(69u, GetLastErrorNumber());
    // The device records frames per connection; wait for a few of each.
    std::map<uint64_t, std::vector<Bytes>> frames;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        frames.clear();
        for (const simdev::Request& q : m_device->GetRecorder().Requests()) {
            if (q.note == "voice frame") frames[q.conn].push_back(q.raw);
        }
        bool enough = frames.size() == 3;
        for (const auto& [conn, list] : frames) enough = enough && list.size() >= 5;
        if (enough) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(3u, frames.size());
    std::map<size_t, int> bySize;
    for (const auto& [conn, list] : frames) {
        for (const Bytes& f : list) {
            const uint32_t head = simdev::GetBe32(f.data());
            if (f.size() == 324) {
                EXPECT_EQ(2u, head);
            } else {
                EXPECT_EQ(84u, f.size());
                EXPECT_EQ(1u, head);
            }
        }
        ++bySize[list.front().size()];
    }
    EXPECT_EQ(1, bySize[324]) << "the G.711 member";
    EXPECT_EQ(2, bySize[84]) << "the wideband and G.726 members";
    EXPECT_EQ(0, DelDVR_V30(b));
    EXPECT_EQ(2, CVoiceCastModule::LiveCount());
    EXPECT_EQ(0, ClientAudioStop());
    EXPECT_EQ(0, CVoiceCastModule::LiveCount()) << "the stop destroys every member";
    ASSERT_EQ(0, EnterAudioIn(3)) << "and frees the input";
    ASSERT_EQ(0, LeaveAudioIn(3));
}

// Six members, two of them G.726 and two mu-law: each 1280-byte block the
// capture hands on is encoded once per format (the 8 kHz laws in two 160-sample
// frames each), and only the first G.726 frame restarts the coder.
TEST_F(VoiceCast, EachBlockIsEncodedOncePerFormat)
{
    const char* dir = std::getenv("SUITE_FIXTURE_DIR");
    setenv("SUITE_SOUND_SOURCE", (std::string(dir ? dir : "") + "/speechcodec/speech16k.pcm").c_str(), 1);
    const uint8_t types[] = {1, 1, 2, 0, 6, 6};
    for (uint32_t ch = 0; ch < 6; ++ch) {
        Channel(ch, types[ch]);
        ASSERT_GE(Add(ch), 0) << ch;
    }
    struct Blocks {
        std::atomic<int> whole{0}, other{0};
        static void Count(const char*, uint32_t length, void* user)
        {
            ++(length == 1280 ? static_cast<Blocks*>(user)->whole : static_cast<Blocks*>(user)->other);
        }
    } blocks;
    voicetest::EncoderCalls().Clear();
    ASSERT_EQ(0, ClientAudioStart(&Blocks::Count, &blocks));
    EXPECT_EQ(6u, FramesPerMember(6, 5).size());
    EXPECT_EQ(0, ClientAudioStop());
    // The capture thread has ended: the counts are final.
    const int n = blocks.whole.load();
    EXPECT_GE(n, 5);
    EXPECT_EQ(0, blocks.other.load());
    const voicetest::CodecCalls& calls = voicetest::EncoderCalls();
    EXPECT_EQ(2 * n, calls.ulaw.load());
    EXPECT_EQ(2 * n, calls.alaw.load());
    EXPECT_EQ(n, calls.wideband.load());
    EXPECT_EQ(n, calls.g726.load());
    EXPECT_EQ(1, calls.g726Resets.load());
}

// An own-path talk holds the audio input: the broadcast capture fails with 69
// until the talk stops, and then starts.
TEST_F(VoiceCast, ATalkHoldingTheInputKeepsTheCaptureOut)
{
    const char* dir = std::getenv("SUITE_FIXTURE_DIR");
    setenv("SUITE_SOUND_SOURCE", (std::string(dir ? dir : "") + "/speechcodec/speech8k.pcm").c_str(), 1);
    Channel(0, 1);
    VOICE_TALK_PARAM p{};
    p.lUserID = m_user;
    p.bLocalAudio = 1;
    p.dwCommand = 0x30500;
    p.iSocket = -1;
    VoiceTalkEngineInit();
    int32_t talk = -1;
    ASSERT_EQ(0, StartVoiceCom(&p, &talk));
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ClientAudioStart(nullptr, nullptr));
    EXPECT_EQ(69u, GetLastErrorNumber());
    EXPECT_EQ(0, StopVoiceCom(talk));
    EXPECT_EQ(0, ClientAudioStart(nullptr, nullptr)) << GetLastErrorNumber();
    EXPECT_EQ(0, ClientAudioStop());
}

#else
// On the Intervox path a mu-law member gets 164-byte frames with head 1 and
// an AAC member ADTS frames headed by their length, from six capture ports.
TEST_F(VoiceCast, IntervoxMembersGetFramesOfTheirType)
{
    const char* dir = std::getenv("SUITE_FIXTURE_DIR");
    const std::string source = std::string(dir ? dir : "") + "/speechcodec/speech16k.pcm";
    setenv("SUITE_SOUND_SOURCE", source.c_str(), 1);
    Channel(0, 1);
    Channel(1, 7);
    const int32_t a = Add(0), b = Add(1);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_EQ(0, ClientAudioStart(nullptr, nullptr));
    std::map<uint64_t, std::vector<Bytes>> frames;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        frames.clear();
        for (const simdev::Request& q : m_device->GetRecorder().Requests()) {
            if (q.note == "voice frame") frames[q.conn].push_back(q.raw);
        }
        bool enough = frames.size() == 2;
        for (const auto& [conn, list] : frames) enough = enough && list.size() >= 5;
        if (enough) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(2u, frames.size());
    int g711 = 0, aac = 0;
    for (const auto& [conn, list] : frames) {
        for (const Bytes& f : list) {
            const uint32_t head = simdev::GetBe32(f.data());
            if (head == 1) {
                EXPECT_EQ(164u, f.size());
                ++g711;
            } else {
                EXPECT_EQ(f.size() - 4, head);
                EXPECT_EQ(0xFF, f[4]) << "ADTS";
                ++aac;
            }
        }
    }
    EXPECT_GE(g711, 5);
    EXPECT_GE(aac, 5);
    EXPECT_EQ(0, ClientAudioStop());
    EXPECT_EQ(0, CVoiceCastModule::LiveCount());
}
#endif

// 200 adds and removals of members from four threads while the capture runs
// and frames flow: every link, thread and descriptor goes again.
TEST_F(VoiceCast, MemberCyclesLeaveNothing)
{
    const char* dir = std::getenv("SUITE_FIXTURE_DIR");
    setenv("SUITE_SOUND_SOURCE", (std::string(dir ? dir : "") + "/speechcodec/speech16k.pcm").c_str(), 1);
    const uint8_t types[] = {1, 2, 6, 0};
    for (uint32_t ch = 0; ch < 4; ++ch) Channel(ch, types[ch]);
    const int threads = linktest::ThreadCount();
    const int fds = linktest::FdCount();
    ASSERT_EQ(0, ClientAudioStart(nullptr, nullptr));
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (uint32_t w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 50; ++i) {
                VoiceCastEngineInit();
                int32_t index = -1;
                if (AddDVR(m_user, 0x30500, w, &index) != 0) {
                    ++failures;
                    continue;
                }
                // Now and then long enough for a frame or two.
                if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(60));
                if (DelDVR_V30(index) != 0) ++failures;
            }
        });
    }
    for (auto& t : workers) t.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0, CVoiceCastModule::LiveCount());
    size_t frames = 0;
    for (const simdev::Request& q : m_device->GetRecorder().Requests()) frames += q.note == "voice frame";
    EXPECT_GT(frames, 0u) << "audio flowed meanwhile";
    EXPECT_EQ(0, ClientAudioStop());
    EXPECT_TRUE(linktest::ThreadsBackTo(threads));
    EXPECT_TRUE(linktest::FdsBackTo(fds));
}

TEST_F(VoiceCast, TheTableOfAHundred)
{
    for (uint32_t ch = 0; ch < 100; ++ch) Channel(ch, 1);
    Channel(100, 1);
    std::vector<int32_t> members;
    for (uint32_t ch = 0; ch < 100; ++ch) {
        const int32_t m = Add(ch);
        ASSERT_GE(m, 0) << ch << " " << GetLastErrorNumber();
        members.push_back(m);
    }
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, Add(100));
    EXPECT_EQ(46u, GetLastErrorNumber());
    ASSERT_EQ(0, DelDVR_V30(members[7]));
    EXPECT_EQ(members[7], Add(100)) << "the search after the last slot wraps to the free one";
    EXPECT_EQ(0, DelDVR(m_user));
    EXPECT_EQ(0, CVoiceCastModule::LiveCount());
    EXPECT_EQ(0, DelDVR(m_user)) << "a user without members";
}
