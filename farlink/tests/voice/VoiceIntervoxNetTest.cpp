// Talks on the Intervox path (talk mode 0, the default) against the simulated
// device, with the platform's Intervox beside the program: for the six device
// types the device receives whole wire frames (head 1; for AAC the payload
// length) that decode to audio following the file source; for G.711, G.726
// and the wideband type the device's frames come out of the sound output as
// the peers decode them. Intervox talks do not hold the audio input.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "../protocol/LinkTestSupport.h"
#include "../usercontrol/UserTableTestSupport.h"
#include "VoicePeers.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/intervox/IntervoxPublic.h"
#include "module/voice/AudioMonopolize.h"
#include "module/voice/VoiceTalkSession.h"

using namespace voicetest;

namespace {

const std::string g_dir = [] {
    char tmpl[] = "/tmp/flkivoxXXXXXX";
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

// One second of 16 kHz speech: the Intervox capture runs at 16 kHz for every type.
Pcm UseSource()
{
    const char* dir = std::getenv("SUITE_FIXTURE_DIR");
    Bytes all = ReadFile(std::string(dir ? dir : "") + "/speechcodec/speech16k.pcm");
    EXPECT_GE(all.size(), 32000u);
    all.resize(std::min<size_t>(all.size(), 32000));
    const std::string path = g_dir + "/source.pcm";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(all.data()), static_cast<long>(all.size()));
    setenv("SUITE_SOUND_SOURCE", path.c_str(), 1);
    return AsPcm(all);
}

size_t TeeSize()
{
    std::ifstream in(g_tee, std::ios::binary | std::ios::ate);
    return in ? static_cast<size_t>(in.tellg()) : 0;
}

class IntervoxPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_device.reset(new simdev::Device(logintest::Options("base old\n" + std::string(usertest::kAccount))));
        m_user = usertest::LoginUser("127.0.0.2", m_device->TcpPort());
        ASSERT_GE(m_user, 0);
    }
    void TearDown() override
    {
        GetUserCtrl()->DelUser(m_user);
        EXPECT_EQ(0, CVoiceTalkModule::LiveCount());
        EXPECT_EQ(0, IntervoxRefCount());
    }
    void Script(uint32_t type, uint8_t sub, uint32_t frameBytes, const Bytes& deviceCode)
    {
        m_device->GetScript().Clear();
        m_device->GetScript().Add(linktest::Answer(0x110044, simdev::ReplySpec::Status(1, Bytes{uint8_t(type), sub, 0, 0})));
        simdev::Rule r = linktest::Answer(0x30500, simdev::ReplySpec::Status(1));
        r.content = simdev::ContentKind::Voice;
        r.contentLength = frameBytes;
        if (!deviceCode.empty()) {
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
            r.stream.chunkDelayMs = type == 1 || type == 2 ? 20 : 40;
            r.stream.startDelayMs = 300;
        }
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
        VoiceTalkEngineInit();
        StartVoiceCom(&p, &index);
        return index;
    }
    std::vector<Bytes> Sent(size_t from)
    {
        std::vector<Bytes> out;
        for (const simdev::Request& q : m_device->GetRecorder().RequestsFrom(from)) {
            if (q.note == "voice frame") out.push_back(q.raw);
        }
        return out;
    }

    std::unique_ptr<simdev::Device> m_device;
    int32_t m_user = -1;
};

}  // namespace

TEST_F(IntervoxPath, EveryDeviceType)
{
    const struct {
        uint32_t type;
        uint8_t sub;
        uint32_t frameBytes;  // 0: AAC, headed by its length
        uint32_t rate;        // of the frames' PCM
        size_t wantFrames;    // in the source's second
        double floor;         // correlation with the source
    } cases[] = {{1, 0, 160, 8000, 50, 0.9},  {2, 0, 160, 8000, 50, 0.9}, {6, 0, 80, 8000, 25, 0.9},
                 {0, 0, 80, 16000, 25, 0.9},  {5, 0, 576, 16000, 13, 0.9}, {7, 0, 0, 32000, 30, 0.9},
                 {7, 1, 0, 16000, 15, 0.9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.sub));
        const Pcm source = UseSource();
        // Device audio for the codecs the peers can make: half a second.
        Bytes deviceCode;
        if (c.type == 1 || c.type == 2 || c.type == 6 || c.type == 0) {
            const Pcm part = c.rate == 8000 ? Halved(Pcm(source.begin(), source.begin() + 8000))
                                            : Pcm(source.begin(), source.begin() + 8000);
            deviceCode = DeviceCode(c.type, part);
            deviceCode.resize(deviceCode.size() / c.frameBytes * c.frameBytes);
        }
        Script(c.type, c.sub, c.frameBytes, deviceCode);
        const Pcm expected = deviceCode.empty() ? Pcm() : PeerDecode(c.type, deviceCode);
        const size_t mark = m_device->GetRecorder().RequestCount();
        const size_t teeBefore = TeeSize();
        const int32_t talk = Start();
        ASSERT_GE(talk, 0) << GetLastErrorNumber();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end &&
               (Sent(mark).size() < c.wantFrames || TeeSize() - teeBefore < expected.size() * 2)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(0, StopVoiceCom(talk));
        const std::vector<Bytes> frames = Sent(mark);
        ASSERT_GE(frames.size(), c.wantFrames);
        std::vector<Bytes> payloads;
        Bytes joined;
        for (const Bytes& f : frames) {
            const uint32_t head = simdev::GetBe32(f.data());
            if (c.frameBytes != 0) {
                ASSERT_EQ(4 + c.frameBytes, f.size());
                ASSERT_EQ(1u, head);
            } else {
                ASSERT_EQ(f.size() - 4, head) << "AAC frames are headed by their length";
                ASSERT_LE(f.size(), 1024u);
            }
            payloads.emplace_back(f.begin() + 4, f.end());
            joined.insert(joined.end(), f.begin() + 4, f.end());
        }
        Pcm decoded;
        if (c.type == 5) {
            decoded = FfmpegDecode(AV_CODEC_ID_MP2, payloads);
        } else if (c.type == 7) {
            decoded = FfmpegDecode(AV_CODEC_ID_AAC, payloads);
        } else {
            decoded = PeerDecode(c.type, joined);
        }
        const Pcm reference = c.rate == 8000 ? Halved(source) : c.rate == 16000 ? source : Pcm();
        if (!reference.empty()) {
            const double corr = BestCorrelation(reference, decoded, c.rate / 4);
            std::printf("type %u/%u: %zu frames, correlation %.3f\n", c.type, c.sub, frames.size(), corr);
            EXPECT_GE(corr, c.floor);
        } else {
            std::printf("type %u/%u: %zu frames, %zu samples decoded\n", c.type, c.sub, frames.size(), decoded.size());
            EXPECT_GE(decoded.size(), 28000u) << "32 kHz audio for the second";
        }
        if (!expected.empty()) {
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
                EXPECT_GT(10 * std::log10(sig / std::max(err, 1.0)), 20.0);
            } else {
                EXPECT_EQ(0u, differ);
            }
        }
    }
}

// Intervox talks leave the audio input free, so two run at once; an unknown
// AAC sub-type maps to Intervox type 0, which Intervox refuses (609).
TEST_F(IntervoxPath, TalksLeaveTheInputFreeAndTypeZeroIsRefused)
{
    UseSource();
    Script(1, 0, 160, Bytes());
    const int32_t a = Start();
    const int32_t b = Start();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(1, IntervoxRefCount() > 0 ? 1 : 0);
    ASSERT_EQ(0, EnterAudioIn(kAudioInBroadcastOwner)) << "the input is free";
    ASSERT_EQ(0, LeaveAudioIn(kAudioInBroadcastOwner));
    EXPECT_EQ(0, SetVoiceComClientVolume(a, 0xFFFF));
    EXPECT_EQ(0, StopVoiceCom(a));
    EXPECT_EQ(0, StopVoiceCom(b));

    Script(7, 3, 0, Bytes());
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, Start());
    EXPECT_EQ(609u, GetLastErrorNumber());
}
