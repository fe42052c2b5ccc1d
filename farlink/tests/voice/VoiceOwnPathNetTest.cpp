// Talks on the SDK's own audio path (talk mode 1) against the simulated
// device, for the device types 0, 1, 2 and 6: local audio comes from a file
// source of espeak-ng speech and reaches the device as 84- or 164-byte frames
// with head 1 that decode (spandsp, FFmpeg's siren) to audio that follows the
// source; the device's frames, made by spandsp or the wideband encoder, come
// out of the sound output as the peer decodes them. A second own-path talk
// meets the held audio input.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}
#include <spandsp.h>

#include "../protocol/LinkTestSupport.h"
#include "../usercontrol/UserTableTestSupport.h"
#include "base/codec/CodecWrapper.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/include/FarlinkApi.h"
#include "module/voice/AudioMonopolize.h"
#include "module/voice/VoiceTalkSession.h"
#include "VoicePeers.h"

using namespace voicetest;

namespace {

const std::string g_dir = [] {
    char tmpl[] = "/tmp/flkvoiceXXXXXX";
    return std::string(mkdtemp(tmpl));
}();
const std::string g_tee = g_dir + "/tee.pcm";
const bool g_env = [] {
    setenv("SUITE_SOUND_DEVICE", "null", 1);
    setenv("SUITE_SOUND_TEE", g_tee.c_str(), 1);
    std::atexit([] { std::system(("rm -rf '" + g_dir + "'").c_str()); });
    return true;
}();
::testing::Environment* const g_sdk = ::testing::AddGlobalTestEnvironment(new logintest::LoginEnvironment);

// One second of the fixture's speech at the rate, as the capture source.
Pcm UseSource(uint32_t rate)
{
    const char* dir = std::getenv("SUITE_FIXTURE_DIR");
    Bytes all = ReadFile(std::string(dir ? dir : "") + (rate == 8000 ? "/speechcodec/speech8k.pcm" : "/speechcodec/speech16k.pcm"));
    EXPECT_GE(all.size(), rate * 2u);
    all.resize(std::min<size_t>(all.size(), rate * 2));
    const std::string path = g_dir + "/source" + std::to_string(rate) + ".pcm";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(all.data()), static_cast<long>(all.size()));
    setenv("SUITE_SOUND_SOURCE", path.c_str(), 1);
    return AsPcm(all);
}

size_t TeeSize()
{
    std::ifstream in(g_tee, std::ios::binary | std::ios::ate);
    return in ? static_cast<size_t>(in.tellg()) : 0;
}

class OwnPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        const uint8_t ownPath = 1;
        ASSERT_EQ(0, GetGlobalCtrl()->SetSDKLocalCfg(LOCAL_CFG_TYPE_TALK_MODE, &ownPath));
        m_device.reset(new simdev::Device(logintest::Options("base old\n" + std::string(usertest::kAccount))));
        m_user = usertest::LoginUser("127.0.0.2", m_device->TcpPort());
        ASSERT_GE(m_user, 0);
        VoiceTalkEngineInit();
    }
    void TearDown() override
    {
        GetUserCtrl()->DelUser(m_user);
        EXPECT_EQ(0, CVoiceTalkModule::LiveCount());
        const uint8_t intervox = 0;
        GetGlobalCtrl()->SetSDKLocalCfg(LOCAL_CFG_TYPE_TALK_MODE, &intervox);
    }
    void Script(uint32_t type, uint32_t frameBytes, const Bytes& deviceCode, uint32_t startDelayMs = 300)
    {
        m_device->GetScript().Add(linktest::Answer(0x110044, simdev::ReplySpec::Status(1, Bytes{uint8_t(type), 0, 0, 0})));
        simdev::Rule r = linktest::Answer(0x30500, simdev::ReplySpec::Status(1));
        r.content = simdev::ContentKind::Voice;
        r.contentLength = frameBytes;
        // Device frames: a length word and the payload, one wire frame each.
        Bytes all;
        for (size_t at = 0; at + frameBytes <= deviceCode.size(); at += frameBytes) {
            Bytes f(4 + frameBytes);
            simdev::PutBe32(&f[0], static_cast<uint32_t>(f.size()));
            std::copy(deviceCode.begin() + long(at), deviceCode.begin() + long(at + frameBytes), f.begin() + 4);
            all.insert(all.end(), f.begin(), f.end());
        }
        r.stream.kind = simdev::StreamKind::Content;
        r.stream.content = std::make_shared<const Bytes>(all);
        r.stream.chunkSize = 4 + frameBytes;
        r.stream.chunks = all.size() / (4 + frameBytes);
        // At the pace of speech: the wave output holds about 240 ms.
        r.stream.chunkDelayMs = type == 1 || type == 2 ? 20 : 40;
        // Frames that come before the talk opened its audio are not played.
        r.stream.startDelayMs = startDelayMs;
        m_device->GetScript().Add(r);
    }
    int32_t Start()
    {
        VOICE_TALK_PARAM p{};
        p.lUserID = m_user;
        p.bLocalAudio = 1;
        p.dwCommand = 0x30500;
        p.iSocket = -1;
        int32_t index = -1;
        // As the start exports do before each start.
        VoiceTalkEngineInit();
        StartVoiceCom(&p, &index);
        return index;
    }
    // The payloads of the voice frames the device read from request number 'from' on.
    Bytes SentPayloads(size_t frameBytes, size_t* frames, size_t from)
    {
        Bytes all;
        *frames = 0;
        for (const simdev::Request& q : m_device->GetRecorder().RequestsFrom(from)) {
            if (q.note != "voice frame") continue;
            EXPECT_EQ(4 + frameBytes, q.raw.size());
            EXPECT_EQ(1u, simdev::GetBe32(q.raw.data()));
            all.insert(all.end(), q.raw.begin() + 4, q.raw.end());
            ++*frames;
        }
        return all;
    }

    std::unique_ptr<simdev::Device> m_device;
    int32_t m_user = -1;
};

}  // namespace

TEST_F(OwnPath, EveryCodedTypeBothWays)
{
    const struct {
        uint32_t type, rate, frameBytes, samplesPerFrame;
        double floor;
    } cases[] = {{1, 8000, 160, 160, 0.9}, {2, 8000, 160, 160, 0.9}, {6, 8000, 80, 320, 0.9}, {0, 16000, 80, 640, 0.9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const Pcm source = UseSource(c.rate);
        // Half a second of device audio.
        Bytes deviceCode = DeviceCode(c.type, Pcm(source.begin(), source.begin() + c.rate / 2));
        deviceCode.resize(deviceCode.size() / c.frameBytes * c.frameBytes);
        Script(c.type, c.frameBytes, deviceCode);
        const size_t teeBefore = TeeSize();
        const Pcm expected = PeerDecode(c.type, deviceCode);
        const size_t mark = m_device->GetRecorder().RequestCount();
        const int32_t talk = Start();
        ASSERT_GE(talk, 0) << GetLastErrorNumber();
        // The source's second of capture, then the played device audio.
        const size_t wantFrames = c.rate / c.samplesPerFrame;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        size_t frames = 0;
        while (std::chrono::steady_clock::now() < end &&
               (SentPayloads(c.frameBytes, &frames, mark), frames < wantFrames || TeeSize() - teeBefore < expected.size() * 2)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(0, StopVoiceCom(talk));
        const Bytes sent = SentPayloads(c.frameBytes, &frames, mark);
        ASSERT_GE(frames, wantFrames);
        const double corr = BestCorrelation(source, PeerDecode(c.type, sent), c.rate / 4);
        std::printf("type %u: sent %zu frames, correlation %.3f\n", c.type, frames, corr);
        EXPECT_GE(corr, c.floor);

        const Bytes tee = ReadFile(g_tee);
        ASSERT_GE(tee.size(), teeBefore + expected.size() * 2);
        const Pcm played = AsPcm(Bytes(tee.begin() + long(teeBefore), tee.end()));
        size_t differ = 0;
        double err = 0, sig = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            differ += played[i] != expected[i];
            err += std::pow(double(played[i]) - expected[i], 2);
            sig += double(expected[i]) * expected[i];
        }
        if (c.type == 0) {
            EXPECT_GT(10 * std::log10(sig / std::max(err, 1.0)), 20.0) << "near siren";
        } else {
            EXPECT_EQ(0u, differ) << "sample-exact with the peer";
        }
        m_device->GetScript().Clear();
    }
}

// The talk's volume scales what is played, from its low 16 bits only: 0xFFFF
// above bit 16 plays the device's audio untouched, 0x8000 at half.
TEST_F(OwnPath, VolumeFromTheLowSixteenBits)
{
    const struct {
        uint32_t volume;
        int64_t gain;  // of 0xFFFF
    } cases[] = {{0x1FFFF, 0xFFFF}, {0xFFFF, 0xFFFF}, {0x28000, 0x8000}, {0x30000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        const Pcm source = UseSource(8000);
        Bytes deviceCode = DeviceCode(1, Pcm(source.begin(), source.begin() + 1600));
        // The volume is set before the device's first frame comes.
        Script(1, 160, deviceCode, 1500);
        const size_t teeBefore = TeeSize();
        const Pcm expected = PeerDecode(1, deviceCode);
        const int32_t talk = Start();
        ASSERT_GE(talk, 0) << GetLastErrorNumber();
        ASSERT_EQ(0, SetVoiceComClientVolume(talk, c.volume));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end && TeeSize() - teeBefore < expected.size() * 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(0, StopVoiceCom(talk));
        const Bytes tee = ReadFile(g_tee);
        ASSERT_GE(tee.size(), teeBefore + expected.size() * 2);
        const Pcm played = AsPcm(Bytes(tee.begin() + long(teeBefore), tee.end()));
        size_t off = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            off += std::abs(played[i] - expected[i] * c.gain / 0xFFFF) > 1;
        }
        EXPECT_EQ(0u, off);
        m_device->GetScript().Clear();
    }
}

// The input is one owner's: a second own-path talk fails with 69 and leaves
// nothing behind; once the first stops, a talk starts again.
TEST_F(OwnPath, ASecondTalkMeetsTheHeldInput)
{
    UseSource(8000);
    Script(1, 160, Bytes());
    const int32_t first = Start();
    ASSERT_GE(first, 0);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, Start());
    EXPECT_EQ(69u, GetLastErrorNumber());
    EXPECT_EQ(1, CVoiceTalkModule::LiveCount());
    EXPECT_EQ(0, SetVoiceComClientVolume(first, 0x1FFFF)) << "bits above 16 are ignored";
    EXPECT_EQ(0, StopVoiceCom(first));
    const int32_t again = Start();
    ASSERT_GE(again, 0) << GetLastErrorNumber();
    EXPECT_EQ(0, StopVoiceCom(again));
}

// 200 start and stop attempts from four threads while the device sends audio:
// the input lets one talk at a time hold it (the others fail with 69), and
// every link, thread and descriptor goes again.
TEST_F(OwnPath, TalkCyclesLeaveNothing)
{
    const Pcm source = UseSource(8000);
    Script(1, 160, DeviceCode(1, Pcm(source.begin(), source.begin() + 8000)), 0);
    // What the process keeps once a talk has played (the sound output's tee file).
    const size_t teeBefore = TeeSize();
    const int32_t first = Start();
    ASSERT_GE(first, 0) << GetLastErrorNumber();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (TeeSize() == teeBefore && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(0, StopVoiceCom(first));
    const int threads = linktest::ThreadCount();
    const int fds = linktest::FdCount();
    std::atomic<int> started{0}, refused{0}, failures{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                const int32_t talk = Start();
                if (talk < 0) {
                    ++(GetLastErrorNumber() == 69 ? refused : failures);
                    continue;
                }
                ++started;
                if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(60));
                if (StopVoiceCom(talk) != 0) ++failures;
            }
        });
    }
    for (auto& t : workers) t.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_GT(started.load(), 0);
    EXPECT_EQ(200, started.load() + refused.load());
    EXPECT_EQ(0, CVoiceTalkModule::LiveCount());
    EXPECT_TRUE(linktest::ThreadsBackTo(threads));
    EXPECT_TRUE(linktest::FdsBackTo(fds));
    ASSERT_EQ(0, EnterAudioIn(kAudioInBroadcastOwner)) << "the input is free again";
    ASSERT_EQ(0, LeaveAudioIn(kAudioInBroadcastOwner));
}

// The V30 form with the unencoded flag: the callback gets the captured PCM
// (audio flag 0) and the decoded device audio (audio flag 1) instead of
// encoded frames; what is sent stays encoded.
TEST_F(OwnPath, UnencodedFlagRoutesPcmToTheV30Callback)
{
    const Pcm source = UseSource(8000);
    Bytes deviceCode = DeviceCode(1, Pcm(source.begin(), source.begin() + 1600));
    Script(1, 160, deviceCode);
    struct Got {
        std::mutex lock;
        std::vector<std::pair<Bytes, uint8_t>> calls;
        static void On(int32_t, const char* d, uint32_t n, uint8_t flag, void* u)
        {
            auto* g = static_cast<Got*>(u);
            std::lock_guard<std::mutex> l(g->lock);
            g->calls.emplace_back(Bytes(d, d + n), flag);
        }
    } got;
    VOICE_TALK_PARAM p{};
    p.lUserID = m_user;
    p.bLocalAudio = 1;
    p.dwCommand = 0;  // the V30 form
    p.bUnencoded = 1;
    p.fnCallback = &Got::On;
    p.pUser = &got;
    p.iSocket = -1;
    VoiceTalkEngineInit();
    int32_t talk = -1;
    ASSERT_EQ(0, StartVoiceCom(&p, &talk));
    const size_t mark = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    size_t local = 0, device = 0;
    while (std::chrono::steady_clock::now() < end && (local < 10 || device < 10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard<std::mutex> l(got.lock);
        local = device = 0;
        for (const auto& c : got.calls) (c.second == 0 ? local : device)++;
    }
    ASSERT_EQ(0, StopVoiceCom(talk));
    Pcm devicePcm;
    for (const auto& c : got.calls) {
        EXPECT_EQ(320u, c.first.size()) << "PCM blocks: 160 samples at 8 kHz";
        if (c.second == 1) {
            const Pcm p16 = AsPcm(c.first);
            devicePcm.insert(devicePcm.end(), p16.begin(), p16.end());
        }
    }
    EXPECT_GE(local, 10u);
    ASSERT_GE(device, 10u);
    const Pcm expected = PeerDecode(1, deviceCode);
    EXPECT_EQ(Pcm(expected.begin(), expected.begin() + long(std::min(expected.size(), devicePcm.size()))),
              Pcm(devicePcm.begin(), devicePcm.begin() + long(std::min(expected.size(), devicePcm.size()))));
    size_t frames = 0;
    SentPayloads(160, &frames, mark);
    EXPECT_GT(frames, 0u) << "sent encoded, 164-byte frames";
}
