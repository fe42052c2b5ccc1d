// Voice talk against the simulated device on 127.0.0.2: the audio-type query,
// the start request with its channel body, the frames the device receives
// (head 1, or the length for AAC), and the device's frames delivered to the
// application with their heads stripped (MR forms, no local audio).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "../protocol/LinkTestSupport.h"
#include "../usercontrol/UserTableTestSupport.h"
#include "base/globalcontrol/LastError.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/voice/VoiceTalkSession.h"

using simdev::Bytes;
using usertest::LoginUser;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new logintest::LoginEnvironment);

// What the application's callback received.
struct Received {
    std::mutex lock;
    std::condition_variable more;
    std::vector<std::pair<Bytes, uint8_t>> calls;
    static void Callback(int32_t, const char* data, uint32_t length, uint8_t flag, void* user)
    {
        auto* r = static_cast<Received*>(user);
        std::lock_guard<std::mutex> g(r->lock);
        r->calls.emplace_back(Bytes(data, data + length), flag);
        r->more.notify_all();
    }
    bool WaitCount(size_t n, int ms = 10000)
    {
        std::unique_lock<std::mutex> g(lock);
        return more.wait_for(g, std::chrono::milliseconds(ms), [&] { return calls.size() >= n; });
    }
};

Bytes Payload(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + i * 13);
    }
    return b;
}

// The device's audio frames as the link reads them: a length word (the
// frame's whole size), for 0x111030 a type word, then the payload.
Bytes DeviceFrames(uint32_t command, const std::vector<std::pair<Bytes, uint32_t>>& frames)
{
    Bytes all;
    for (const auto& [payload, word] : frames) {
        const size_t head = command == 0x30500 ? 4 : 8;
        Bytes f(head + payload.size());
        simdev::PutBe32(&f[0], static_cast<uint32_t>(f.size()));
        if (head == 8) {
            f[4] = static_cast<uint8_t>(word);
            f[5] = static_cast<uint8_t>(word >> 8);
        }
        std::copy(payload.begin(), payload.end(), f.begin() + static_cast<long>(head));
        all.insert(all.end(), f.begin(), f.end());
    }
    return all;
}

class VoiceTalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_device.reset(new simdev::Device(logintest::Options("base old\n" + std::string(usertest::kAccount))));
        m_user = LoginUser("127.0.0.2", m_device->TcpPort());
        ASSERT_GE(m_user, 0);
    }
    void TearDown() override
    {
        GetUserCtrl()->DelUser(m_user);
        EXPECT_EQ(0, CVoiceTalkModule::LiveCount());
        EXPECT_EQ(RegisteredLinkCount(), 0u);
    }

    // The type query's answer (type, sub-type), or a refusal when type < 0.
    void AnswerType(int type, uint8_t sub = 0)
    {
        simdev::Rule r = linktest::Answer(0x110044, type >= 0 ? simdev::ReplySpec::Status(1, Bytes{uint8_t(type), sub, 0, 0})
                                                               : simdev::ReplySpec::Status(23));
        m_device->GetScript().Add(r);
    }
    // The talk request on channel 0: accepted, the device's frames after the
    // reply, and every frame the client sends recorded.
    void AnswerTalk(uint32_t command, uint32_t payloadBytes, const Bytes& deviceAudio = {})
    {
        simdev::Rule r = linktest::Answer(command, simdev::ReplySpec::Status(1));
        r.bodyMatch.push_back({0, Bytes{0, 0, 0, 0}});
        r.content = simdev::ContentKind::Voice;
        r.contentLength = payloadBytes;
        if (!deviceAudio.empty()) {
            r.stream.kind = simdev::StreamKind::Content;
            r.stream.content = std::make_shared<const Bytes>(deviceAudio);
            r.stream.chunkSize = 100;
            r.stream.chunks = (deviceAudio.size() + 99) / 100;
        }
        m_device->GetScript().Add(r);
    }
    int32_t Start(uint32_t command, Received* r)
    {
        VOICE_TALK_PARAM p{};
        p.lUserID = m_user;
        p.bLocalAudio = 0;
        p.dwCommand = command;
        p.fnCallback = &Received::Callback;
        p.pUser = r;
        p.iSocket = -1;
        VoiceTalkEngineInit();
        int32_t index = -1;
        EXPECT_EQ(0, StartVoiceCom(&p, &index)) << GetLastErrorNumber();
        return index;
    }
    // The voice frames the device recorded.
    std::vector<Bytes> Frames(size_t atLeast)
    {
        std::vector<Bytes> out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            out.clear();
            for (const simdev::Request& q : m_device->GetRecorder().Requests()) {
                if (q.note == "voice frame") {
                    out.push_back(q.raw);
                }
            }
            if (out.size() >= atLeast) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return out;
    }
    std::vector<uint32_t> Commands()
    {
        std::vector<uint32_t> out;
        for (const simdev::Request& q : m_device->GetRecorder().Requests()) {
            if (q.head.command != 0 && q.note != "voice frame") {
                out.push_back(q.head.command);
            }
        }
        return out;
    }

    std::unique_ptr<simdev::Device> m_device;
    int32_t m_user = -1;
};

}  // namespace

// MR form, G.711: the device's 400-byte payloads give two 160-byte callbacks
// each, the 4-byte head stripped; frames sent go out with head 1.
TEST_F(VoiceTalk, MrG711PiecesAndFrames)
{
    AnswerType(1);
    const Bytes a = Payload(400, 1), b = Payload(400, 7);
    AnswerTalk(0x30500, 160, DeviceFrames(0x30500, {{a, 0}, {b, 0}}));
    Received got;
    const int32_t talk = Start(0x30500, &got);
    ASSERT_GE(talk, 0);
    ASSERT_TRUE(got.WaitCount(4));
    {
        std::lock_guard<std::mutex> g(got.lock);
        ASSERT_EQ(4u, got.calls.size());
        EXPECT_EQ(Bytes(a.begin(), a.begin() + 160), got.calls[0].first);
        EXPECT_EQ(Bytes(a.begin() + 160, a.begin() + 320), got.calls[1].first);
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 160), got.calls[2].first);
        EXPECT_EQ(Bytes(b.begin() + 160, b.begin() + 320), got.calls[3].first);
        for (const auto& c : got.calls) {
            EXPECT_EQ(1, c.second) << "device audio";
        }
    }
    const Bytes mine = Payload(160, 3);
    ASSERT_EQ(0, VoiceComSendData(talk, mine.data(), 160));
    SetLastErrorNumber(0);
    Bytes big(1021);
    EXPECT_EQ(-1, VoiceComSendData(talk, big.data(), 1021));
    EXPECT_EQ(17u, GetLastErrorNumber());
    const std::vector<Bytes> frames = Frames(1);
    ASSERT_EQ(1u, frames.size());
    ASSERT_EQ(164u, frames[0].size());
    EXPECT_EQ(1u, simdev::GetBe32(frames[0].data()));
    EXPECT_EQ(mine, Bytes(frames[0].begin() + 4, frames[0].end()));
    EXPECT_EQ(0, StopVoiceCom(talk));
    const std::vector<uint32_t> commands = Commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(0x110044u, commands[commands.size() - 2]);
    EXPECT_EQ(0x30500u, commands.back());
}

// V30 form on a device of version 0x0300209C: command 0x111030, 8-byte heads,
// and frames whose second word is 2 give no callback.
TEST_F(VoiceTalk, V30CommandByVersionAndEightByteHeads)
{
    ASSERT_EQ(0, GetUserCtrl()->SetDevVersionByIndex(m_user, 0x0300209C));
    AnswerType(6);
    const Bytes a = Payload(80, 1), b = Payload(80, 2), c = Payload(80, 3);
    AnswerTalk(0x111030, 80, DeviceFrames(0x111030, {{a, 1}, {b, 2}, {c, 0}}));
    Received got;
    const int32_t talk = Start(0, &got);
    ASSERT_GE(talk, 0);
    ASSERT_TRUE(got.WaitCount(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard<std::mutex> g(got.lock);
        ASSERT_EQ(2u, got.calls.size());
        EXPECT_EQ(a, got.calls[0].first);
        EXPECT_EQ(c, got.calls[1].first) << "the frame with word 2 was dropped";
    }
    const Bytes mine = Payload(80, 9);
    ASSERT_EQ(0, VoiceComSendData(talk, mine.data(), 80));
    const std::vector<Bytes> frames = Frames(1);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(84u, frames[0].size());
    EXPECT_EQ(0, StopVoiceCom(talk));
    EXPECT_EQ(0x111030u, Commands().back());
}

// Below that version the V30 form sends 0x30500; a refused type query makes
// the talk the wideband type (80-byte frames).
TEST_F(VoiceTalk, OlderDeviceAndFailedTypeQuery)
{
    ASSERT_EQ(0, GetUserCtrl()->SetDevVersionByIndex(m_user, 0x0300209B));
    AnswerType(-1);
    AnswerTalk(0x30500, 80);
    Received got;
    const int32_t talk = Start(0, &got);
    ASSERT_GE(talk, 0);
    const Bytes mine = Payload(80, 4);
    ASSERT_EQ(0, VoiceComSendData(talk, mine.data(), 80));
    const std::vector<Bytes> frames = Frames(1);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(84u, frames[0].size());
    EXPECT_EQ(0, StopVoiceCom(talk));
    EXPECT_EQ(0x30500u, Commands().back());
}

// An AAC talk: 1020 bytes go as one 1024-byte frame whose head is 1020; the
// device's payloads come whole.
TEST_F(VoiceTalk, AacFramesCarryTheirLength)
{
    AnswerType(7, 1);
    const Bytes a = Payload(333, 5);
    AnswerTalk(0x30500, 0, DeviceFrames(0x30500, {{a, 0}}));
    Received got;
    const int32_t talk = Start(0x30500, &got);
    ASSERT_GE(talk, 0);
    ASSERT_TRUE(got.WaitCount(1));
    {
        std::lock_guard<std::mutex> g(got.lock);
        EXPECT_EQ(a, got.calls[0].first);
    }
    const Bytes mine = Payload(1020, 6);
    ASSERT_EQ(0, VoiceComSendData(talk, mine.data(), 1020));
    const std::vector<Bytes> frames = Frames(1);
    ASSERT_EQ(1u, frames.size());
    ASSERT_EQ(1024u, frames[0].size());
    EXPECT_EQ(1020u, simdev::GetBe32(frames[0].data()));
    EXPECT_EQ(0, StopVoiceCom(talk));
}

TEST_F(VoiceTalk, CallsOnNoTalk)
{
    VoiceTalkEngineInit();
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, VoiceComSendData(512, "x", 1));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(-1, SetVoiceComClientVolume(3, 0xFFFF));
    EXPECT_EQ(12u, GetLastErrorNumber());
    int32_t index = 5;
    EXPECT_EQ(-1, StartVoiceCom(nullptr, &index));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(-1, index);
}

// A burst of 500 frames, far more than the 3200-byte ring holds while the send
// thread drains it: what reaches the device is in order and whole, and the
// newest frame is never the one lost (a full ring replaces its newest frame,
// so the last written always goes out).
TEST_F(VoiceTalk, ABurstKeepsOrderAndTheLastFrame)
{
    AnswerType(0);
    AnswerTalk(0x30500, 80);
    Received got;
    const int32_t talk = Start(0x30500, &got);
    ASSERT_GE(talk, 0);
    const uint16_t kFrames = 500;
    auto frameOf = [](uint16_t n) {
        Bytes b = Payload(80, static_cast<uint8_t>(n));
        b[0] = static_cast<uint8_t>(n >> 8);
        b[1] = static_cast<uint8_t>(n);
        return b;
    };
    for (uint16_t n = 0; n < kFrames; ++n) {
        const Bytes f = frameOf(n);
        ASSERT_EQ(0, VoiceComSendData(talk, f.data(), 80));
    }
    std::vector<Bytes> frames;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        frames = Frames(0);
        if (!frames.empty() && frames.back().size() == 84 && frames.back()[4] == (kFrames - 1) >> 8 &&
            frames.back()[5] == ((kFrames - 1) & 0xFF)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(0, StopVoiceCom(talk));
    ASSERT_FALSE(frames.empty());
    int last = -1;
    for (const Bytes& f : frames) {
        ASSERT_EQ(84u, f.size());
        ASSERT_EQ(1u, simdev::GetBe32(f.data()));
        const int n = f[4] << 8 | f[5];
        ASSERT_GT(n, last) << "in order, none twice";
        ASSERT_LT(n, kFrames);
        EXPECT_EQ(frameOf(static_cast<uint16_t>(n)), Bytes(f.begin() + 4, f.end())) << "whole";
        last = n;
    }
    EXPECT_EQ(kFrames - 1, last) << "the newest frame went out";
    std::printf("%zu of %u frames went out\n", frames.size(), kFrames);
}

// 200 starts and stops from four threads while the device sends audio and
// the talks send theirs: every link, thread and descriptor goes again.
TEST_F(VoiceTalk, StartStopCyclesLeaveNothing)
{
    AnswerType(1);
    Bytes audio;
    for (int i = 0; i < 50; ++i) {
        const Bytes f = DeviceFrames(0x30500, {{Payload(160, uint8_t(i)), 0}});
        audio.insert(audio.end(), f.begin(), f.end());
    }
    AnswerTalk(0x30500, 160, audio);
    const int threads = linktest::ThreadCount();
    const int fds = linktest::FdCount();
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                Received got;
                const int32_t talk = Start(0x30500, &got);
                if (talk < 0) {
                    ++failures;
                    continue;
                }
                const Bytes mine = Payload(160, uint8_t(i));
                VoiceComSendData(talk, mine.data(), 160);
                got.WaitCount(1, 200);
                if (StopVoiceCom(talk) != 0) {
                    ++failures;
                }
            }
        });
    }
    for (auto& t : workers) {
        t.join();
    }
    EXPECT_EQ(0, failures.load());
    EXPECT_TRUE(linktest::ThreadsBackTo(threads));
    EXPECT_TRUE(linktest::FdsBackTo(fds));
}
