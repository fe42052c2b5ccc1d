// Talks on the Intervox path (talk mode 0, the default) against the simulated
// device, with the platform's Intervox beside the program: for the six device
// types the device receives whole wire frames (head 1; for AAC the payload
// length) that decode to audio following the file source; the device's
// frames (made by spandsp, the wideband encoder, or FFmpeg's MP2 and AAC
// encoders) come out of the sound output as the peers decode them, scaled by
// the talk's volume. Intervox talks do not hold the audio input.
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

// The frames of an FFmpeg-made MP2 (576 bytes each) or ADTS file, at most `count`.
std::vector<Bytes> FileFrames(const std::string& name, size_t count)
{
    const char* dir = std::getenv("SUITE_FIXTURE_DIR");
    const Bytes all = ReadFile(std::string(dir ? dir : "") + "/speechcodec/" + name);
    std::vector<Bytes> out;
    const bool adts = name.size() > 4 && name.compare(name.size() - 4, 4, ".aac") == 0;
    for (size_t at = 0; at + 7 <= all.size() && out.size() < count;) {
        EXPECT_EQ(0xFF, all[at]);
        const size_t n = adts ? ((all[at + 3] & 3u) << 11) | (all[at + 4] << 3) | (all[at + 5] >> 5) : 576;
        if (n < 7 || at + n > all.size()) break;
        out.emplace_back(all.begin() + long(at), all.begin() + long(at + n));
        at += n;
    }
    EXPECT_EQ(count, out.size()) << name;
    return out;
}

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
    // The device answers with type and sub-type and sends the given frames
    // (a length word and the payload each) at about the pace of speech.
    void Script(uint32_t type, uint8_t sub, uint32_t frameBytes, const std::vector<Bytes>& deviceFrames,
                uint32_t startDelayMs = 300)
    {
        m_device->GetScript().Clear();
        m_device->GetScript().Add(linktest::Answer(0x110044, simdev::ReplySpec::Status(1, Bytes{uint8_t(type), sub, 0, 0})));
        simdev::Rule r = linktest::Answer(0x30500, simdev::ReplySpec::Status(1));
        r.content = simdev::ContentKind::Voice;
        r.contentLength = frameBytes;
        if (!deviceFrames.empty()) {
            Bytes all;
            for (const Bytes& payload : deviceFrames) {
                Bytes f(4);
                simdev::PutBe32(&f[0], static_cast<uint32_t>(4 + payload.size()));
                f.insert(f.end(), payload.begin(), payload.end());
                all.insert(all.end(), f.begin(), f.end());
            }
            r.stream.kind = simdev::StreamKind::Content;
            r.stream.content = std::make_shared<const Bytes>(all);
            // Whole frames for the fixed sizes; AAC in slices that cut across them.
            r.stream.chunkSize = frameBytes != 0 ? 4 + frameBytes : 128;
            r.stream.chunks = (all.size() + r.stream.chunkSize - 1) / r.stream.chunkSize;
            r.stream.chunkDelayMs = type == 1 || type == 2 ? 20 : frameBytes != 0 ? 40 : 10;
            r.stream.startDelayMs = startDelayMs;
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
        // Half a second of device audio, made by the peers: spandsp and the
        // wideband encoder, or FFmpeg's MP2 and AAC files.
        std::vector<Bytes> deviceFrames;
        Pcm expected;
        if (c.type == 5 || c.type == 7) {
            deviceFrames = c.type == 5 ? FileFrames("speech16k.mp2", 7)
                                       : FileFrames(c.sub == 0 ? "speech32k.aac" : "speech16k.aac", c.sub == 0 ? 16 : 8);
            expected = FfmpegDecode(c.type == 5 ? AV_CODEC_ID_MP2 : AV_CODEC_ID_AAC, deviceFrames);
        } else {
            const Pcm part = c.rate == 8000 ? Halved(Pcm(source.begin(), source.begin() + 8000))
                                            : Pcm(source.begin(), source.begin() + 8000);
            Bytes deviceCode = DeviceCode(c.type, part);
            deviceCode.resize(deviceCode.size() / c.frameBytes * c.frameBytes);
            for (size_t at = 0; at < deviceCode.size(); at += c.frameBytes) {
                deviceFrames.emplace_back(deviceCode.begin() + long(at), deviceCode.begin() + long(at + c.frameBytes));
            }
            expected = PeerDecode(c.type, deviceCode);
        }
        ASSERT_GT(expected.size(), 1000u);
        Script(c.type, c.sub, c.frameBytes, deviceFrames);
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
        {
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
            } else if (c.type == 5 || c.type == 7) {
                // The same decoder; only the float-to-sample rounding may differ.
                EXPECT_GT(10 * std::log10(sig / std::max(err, 1.0)), 40.0) << differ << " samples differ";
            } else {
                EXPECT_EQ(0u, differ);
            }
        }
    }
}

// The play port's volume comes from the low 16 bits of the talk's value.
TEST_F(IntervoxPath, VolumeFromTheLowSixteenBits)
{
    const struct {
        uint32_t volume;
        double gain;
    } cases[] = {{0x1FFFF, 1.0}, {0x28000, 0x8000 / 65535.0}, {0x30000, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        const Pcm source = UseSource();
        const Bytes deviceCode = DeviceCode(1, Halved(Pcm(source.begin(), source.begin() + 3200)));
        std::vector<Bytes> frames;
        for (size_t at = 0; at + 160 <= deviceCode.size(); at += 160) {
            frames.emplace_back(deviceCode.begin() + long(at), deviceCode.begin() + long(at + 160));
        }
        // The volume is set well before the device's first frame comes.
        Script(1, 0, 160, frames, 1500);
        const Pcm expected = PeerDecode(1, deviceCode);
        const size_t teeBefore = TeeSize();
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
            off += std::abs(played[i] - expected[i] * c.gain) > 1.0;
        }
        EXPECT_EQ(0u, off);
    }
}

// Intervox talks leave the audio input free, so two run at once; an unknown
// AAC sub-type maps to Intervox type 0, which Intervox refuses (609).
TEST_F(IntervoxPath, TalksLeaveTheInputFreeAndTypeZeroIsRefused)
{
    UseSource();
    Script(1, 0, 160, {});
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

    Script(7, 3, 0, {});
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, Start());
    EXPECT_EQ(609u, GetLastErrorNumber());
}
