#include <gtest/gtest.h>
#include <spandsp.h>

#include "AdapterTestSupport.h"
#include "audiodec/g7231/G7231Dec.h"
#include "audiodec/mpa/MpaDec.h"
#include "decoder/ZQADecoder.h"

namespace {

AUDIO_PARA Para(int32_t channels, int32_t rate, int32_t bitRate, uint32_t ts = 0, int32_t bits = 16)
{
    return AUDIO_PARA{channels, bits, rate, bitRate, ts, 100};
}

std::vector<int16_t> Concat(const SinkModule& sink)
{
    std::vector<int16_t> pcm;
    for (const SentBlock& b : sink.blocks) {
        std::vector<int16_t> s = AsPcm(b.data.data(), b.data.size());
        pcm.insert(pcm.end(), s.begin(), s.end());
    }
    return pcm;
}

// Byte lengths of the MPEG-1 Layer II frames of a file.
std::vector<size_t> Mp2Frames(const std::vector<uint8_t>& f)
{
    static const int kRate[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    static const int kFreq[] = {44100, 48000, 32000};
    std::vector<size_t> lens;
    size_t at = 0;
    while (at + 4 <= f.size() && f[at] == 0xFF && (f[at + 1] & 0xFE) == 0xFC) {
        int br = kRate[f[at + 2] >> 4];
        int sr = kFreq[(f[at + 2] >> 2) & 3];
        size_t len = 144 * br * 1000 / sr + ((f[at + 2] >> 1) & 1);
        if (at + len > f.size())
            break;
        lens.push_back(len);
        at += len;
    }
    return lens;
}

}  // namespace

TEST(AudioAdapter, G711FramesGiveFfmpegPcmAndTheirDescription)
{
    for (uint16_t code : {uint16_t(0x7110), uint16_t(0x7111)}) {
        const bool alaw = code == 0x7111;
        const std::vector<uint8_t> coded = ReadFixture(alaw ? "speech.alaw" : "speech.ulaw");
        const std::vector<uint8_t> ref = ReadFixture(alaw ? "speech.alaw.pcm" : "speech.ulaw.pcm");
        ASSERT_EQ(coded.size(), 4000u);
        Chain c;
        CallbackLog cb;
        c.dec.RegisterDecodeCB(&CallbackLog::Record, &cb, 1);
        // G.711 frames are taken whatever their parameters say.
        AUDIO_PARA para = Para(3, 0, 0, 0, 8);
        for (uint32_t at = 0; at < coded.size(); at += 800) {
            para.nTimeStamp = at / 8;
            ASSERT_EQ(c.Feed(1, code, coded.data() + at, 800, &para), QD_OK);
        }
        ASSERT_EQ(c.sink.blocks.size(), 5u);
        EXPECT_EQ(Concat(c.sink), AsPcm(ref.data(), ref.size()));
        for (size_t i = 0; i < 5; ++i) {
            const DECODED_AUDIO_INFO& a = c.sink.blocks[i].audio;
            EXPECT_EQ(c.sink.types[i], 1);
            EXPECT_EQ(a.wFormatTag, 1);
            EXPECT_EQ(a.nChannels, 1);
            EXPECT_EQ(a.nSamplesPerSec, 8000u);
            EXPECT_EQ(a.nAvgBytesPerSec, 16000u);
            EXPECT_EQ(a.nBlockAlign, 2);
            EXPECT_EQ(a.wBitsPerSample, 16);
            EXPECT_EQ(a.nPcmLength, 1600);
            EXPECT_EQ(a.nTimeStamp, i * 100);
        }
        ASSERT_EQ(cb.infos.size(), 5u);
        const QD_FRAME_INFO& f = cb.infos[2];
        EXPECT_EQ(f.nType, 101);
        EXPECT_EQ(f.nKeyFlag, 0);
        EXPECT_EQ(f.nLength, 1600);
        EXPECT_EQ(f.nFrameNum, -1);
        EXPECT_EQ(f.nTimeStamp, 200);
        EXPECT_EQ(f.nFramePeriod, 100);
        EXPECT_EQ(f.nWidth, 1);
        EXPECT_EQ(f.nHeight, 8000);
        EXPECT_EQ(f.nBits, 16);
        EXPECT_EQ(cb.data[2], c.sink.blocks[2].data);
        EXPECT_EQ(cb.handles[2], &c.owner);
    }
}

TEST(AudioAdapter, G726TakesTheFrameRateOr16kForTheThirdCode)
{
    const std::vector<uint8_t> coded = ReadFixture("speech32.g726");
    ASSERT_EQ(coded.size(), 2000u);
    auto spandsp = [&](int rate) {
        g726_state_t* s = g726_init(nullptr, rate, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
        std::vector<int16_t> out(coded.size() * 8);
        out.resize(size_t(g726_decode(s, out.data(), coded.data(), 1920)));
        g726_free(s);
        return out;
    };
    // spandsp's linear output is twice this codec's (wrapping at 16 bits).
    auto same = [](const std::vector<int16_t>& ours, const std::vector<int16_t>& ref) {
        if (ours.size() != ref.size())
            return false;
        for (size_t i = 0; i < ours.size(); ++i)
            if (int16_t(uint16_t(ours[i]) << 1) != ref[i])
                return false;
        return true;
    };
    struct Case { uint16_t code; int rate; uint16_t pcmPerFrame; } cases[] = {
        {0x7260, 32000, 1280}, {0x7261, 32000, 1280}, {0x7262, 16000, 2560},
    };
    for (const Case& k : cases) {
        Chain c;
        AUDIO_PARA para = Para(1, 8000, 32000);
        // 320 bytes: two calls at 32 kbit/s, four at 16 kbit/s.
        for (uint32_t at = 0; at + 320 <= coded.size(); at += 320)
            ASSERT_EQ(c.Feed(1, k.code, coded.data() + at, 320, &para), QD_OK);
        EXPECT_EQ(c.sink.blocks[0].audio.nPcmLength, k.pcmPerFrame) << k.code;
        EXPECT_EQ(c.sink.blocks[0].audio.nSamplesPerSec, 8000u);
        EXPECT_TRUE(same(Concat(c.sink), spandsp(k.rate))) << k.code;
    }
}

TEST(AudioAdapter, MpegAudioKeepsItsTwoChannelsAndNeverOverrunsItsBlock)
{
    const std::vector<uint8_t> coded = ReadFixture("stereo.mp2");
    const std::vector<size_t> frames = Mp2Frames(coded);
    ASSERT_GT(frames.size(), 8u);

    // The same frames straight through the codec.
    std::vector<uint8_t> block(30112 + 128);
    AUDIODEC_PARAM p{};
    AUDIODEC_MEMTAB mt{};
    ASSERT_EQ(MPADEC_GetMemSize(&p, &mt), AUDIODEC_OK);
    mt.pBase = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(block.data()) + 127) & ~uintptr_t(127));
    void* h = nullptr;
    ASSERT_EQ(MPADEC_Create(&p, &mt, &h), AUDIODEC_OK);

    Chain c;
    CallbackLog cb;
    c.dec.RegisterDecodeCB(&CallbackLog::Record, &cb, 1);
    AUDIO_PARA para = Para(2, 44100, 192000);
    size_t at = 0;
    for (size_t len : frames) {
        ASSERT_EQ(c.Feed(1, 0x2000, coded.data() + at, uint32_t(len), &para), QD_OK);
        std::vector<int16_t> direct(2304);
        AUDIODEC_IO io{};
        io.pInput = coded.data() + at;
        io.nInputLen = uint32_t(len);
        io.pOutput = direct.data();
        ASSERT_EQ(MPADEC_Decode(h, &io), AUDIODEC_OK);
        direct.resize(io.nProduced / 2);
        EXPECT_EQ(AsPcm(c.sink.blocks.back().data.data(), c.sink.blocks.back().data.size()), direct);
        at += len;
    }
    const DECODED_AUDIO_INFO& a = c.sink.blocks.back().audio;
    EXPECT_EQ(a.nChannels, 2);
    EXPECT_EQ(a.nBlockAlign, 4);
    EXPECT_EQ(a.nAvgBytesPerSec, 4u * 44100);
    EXPECT_EQ(a.nPcmLength, 4608);
    EXPECT_EQ(cb.infos.back().nWidth, 2);

    // Two stereo frames in one input would need 9216 bytes: refused, nothing sent.
    const size_t sent = c.sink.blocks.size();
    std::vector<uint8_t> two(coded.begin() + long(frames[0]), coded.begin() + long(frames[0] + frames[1] + frames[2]));
    EXPECT_EQ(c.Feed(1, 0x2000, two.data(), uint32_t(two.size()), &para), QD_ERR_DECODE);
    EXPECT_EQ(c.sink.blocks.size(), sent);
}

TEST(AudioAdapter, G7231PlaysOneShortFrameANode)
{
    // 5.3 kbit/s frames of 20 bytes with valid codes (lags 18 + code, gains
    // in range) and varied envelopes and pulses; then a SID and an
    // untransmitted frame.
    std::vector<std::vector<uint8_t>> frames;
    uint32_t seed = 11;
    auto rnd = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int f = 0; f < 12; ++f) {
        std::vector<uint8_t> b(20, 0);
        size_t at = 0;
        auto put = [&](uint32_t v, int bits) {
            for (int i = 0; i < bits; ++i, ++at)
                b[at >> 3] = uint8_t(b[at >> 3] | (((v >> i) & 1u) << (at & 7)));
        };
        put(1, 2);
        put(rnd(1u << 24), 24);
        for (int h = 0; h < 2; ++h) {
            put(rnd(124), 7);
            put(rnd(4), 2);
        }
        for (int s = 0; s < 4; ++s)
            put(rnd(170) * 24 + rnd(24), 12);
        put(rnd(16), 4);
        for (int s = 0; s < 4; ++s)
            put(rnd(4096), 12);
        put(rnd(1u << 16), 16);
        frames.push_back(b);
    }
    frames.push_back({0x02, 0x34, 0x56, 0x28});
    frames.push_back({0x03});

    Chain c;
    AUDIO_PARA para = Para(1, 8000, 5300);
    for (const std::vector<uint8_t>& f : frames)
        ASSERT_EQ(c.Feed(1, 0x7231, f.data(), uint32_t(f.size()), &para), QD_OK);
    ASSERT_EQ(c.sink.blocks.size(), frames.size());
    EXPECT_EQ(c.sink.blocks[0].audio.nPcmLength, 480);

    // The same frames straight through the codec.
    AUDIODEC_PARAM p{};
    p.nBitRate = 5300;
    AUDIODEC_MEMTAB mem{};
    ASSERT_EQ(G7231DEC_GetMemSize(&p, &mem), AUDIODEC_OK);
    alignas(32) uint8_t block[672];
    mem.pBase = block;
    void* h = nullptr;
    ASSERT_EQ(G7231DEC_Create(&p, &mem, &h), AUDIODEC_OK);
    std::vector<int16_t> direct;
    for (const std::vector<uint8_t>& f : frames) {
        int16_t out[240];
        AUDIODEC_IO io{};
        io.pInput = f.data();
        io.nInputLen = uint32_t(f.size());
        io.pOutput = out;
        ASSERT_EQ(G7231DEC_Decode(h, &io), AUDIODEC_OK);
        direct.insert(direct.end(), out, out + io.nProduced / 2);
    }
    EXPECT_EQ(Concat(c.sink), direct);
}

TEST(AudioAdapter, FlagsParametersAndMissingCodecs)
{
    const std::vector<uint8_t> coded = ReadFixture("speech.alaw");
    AUDIO_PARA para = Para(1, 8000, 64000);
    {
        // Audio decoding off: nothing anywhere.
        Chain c;
        CallbackLog cb;
        c.dec.RegisterDecodeCB(&CallbackLog::Record, &cb, 1);
        ASSERT_EQ(c.dec.SetDecodeType(5, 1), QD_OK);
        EXPECT_EQ(c.Feed(1, 0x7111, coded.data(), 160, &para), QD_OK);
        EXPECT_TRUE(c.sink.blocks.empty());
        EXPECT_TRUE(cb.infos.empty());
        // For the callback only.
        ASSERT_EQ(c.dec.SetDecodeType(4, 1), QD_OK);
        ASSERT_EQ(c.dec.SetDecodeType(11, 1), QD_OK);
        EXPECT_EQ(c.Feed(1, 0x7111, coded.data(), 160, &para), QD_OK);
        EXPECT_TRUE(c.sink.blocks.empty());
        EXPECT_EQ(cb.infos.size(), 1u);
    }
    {
        Chain c;
        AUDIO_PARA three = Para(3, 8000, 64000);
        EXPECT_EQ(c.Feed(1, 0x2000, coded.data(), 160, &three), QD_ERR_PARAM);
        AUDIO_PARA noRate = Para(1, 0, 64000);
        EXPECT_EQ(c.Feed(1, 0x7260, coded.data(), 160, &noRate), QD_ERR_PARAM);
        // A G.726 rate it does not know.
        EXPECT_EQ(c.Feed(1, 0x7260, coded.data(), 160, &para), QD_ERR_DECODE);
        EXPECT_TRUE(c.sink.blocks.empty());
        // A code outside the table.
        CZQADecoder odd(&c.dec, 1, 0x7112, 3);
        odd.SetDecodeType(0x23);
        EXPECT_EQ(odd.InputData(coded.data(), 160, &para), QD_ERR_STATE);
    }
}

// G.722.1 is created at the frame's 24000 or 32000 bit/s, at 16000 for any
// other rate; 160 bytes are then one call at 32 kbit/s, two at 16 kbit/s.
TEST(AudioAdapter, G7221TakesTheFrameBitRateOf24Or32Kbits)
{
    std::vector<uint8_t> coded(160);
    for (size_t i = 0; i < coded.size(); ++i)
        coded[i] = static_cast<uint8_t>(i * 37 + 11);
    const struct {
        int32_t bitRate;
        size_t pcm;
    } cases[] = {{32000, 1280}, {24000, 1280}, {16000, 2560}, {64000, 2560}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.bitRate);
        Chain c;
        AUDIO_PARA para = Para(1, 16000, k.bitRate);
        ASSERT_EQ(c.Feed(1, 0x7221, coded.data(), 160, &para), QD_OK);
        ASSERT_EQ(c.sink.blocks.size(), 1u);
        EXPECT_EQ(c.sink.blocks[0].data.size(), k.pcm);
        EXPECT_EQ(c.sink.blocks[0].audio.nSamplesPerSec, 16000u);
    }
}

TEST(AudioAdapter, FullQueueKeepsTheBlockForTheResumeAndCloseStartsAgain)
{
    const std::vector<uint8_t> coded = ReadFixture("speech.ulaw");
    AUDIO_PARA para = Para(1, 8000, 64000);
    Chain c;
    c.sink.m_nRefuse = 2;
    EXPECT_EQ(c.Feed(1, 0x7110, coded.data(), 400, &para), QD_ERR_AUDIO_FULL);
    EXPECT_EQ(c.dec.Resume(1), QD_ERR_AUDIO_FULL);
    EXPECT_EQ(c.dec.Resume(1), QD_OK);
    ASSERT_EQ(c.sink.blocks.size(), 1u);
    EXPECT_EQ(c.sink.blocks[0].audio.nPcmLength, 800);
    // Nothing waits any more: a resume sends nothing twice.
    EXPECT_EQ(c.dec.Resume(1), QD_OK);
    EXPECT_EQ(c.sink.blocks.size(), 1u);

    // After a close the adapter decodes again once the module gives it its flags.
    EXPECT_EQ(c.dec.Close(1), QD_OK);
    EXPECT_EQ(c.Feed(1, 0x7110, coded.data() + 400, 400, &para), QD_OK);
    EXPECT_EQ(c.sink.blocks.size(), 1u);
    ASSERT_EQ(c.dec.SetDecodeType(4, 1), QD_OK);
    EXPECT_EQ(c.Feed(1, 0x7110, coded.data() + 400, 400, &para), QD_OK);
    ASSERT_EQ(c.sink.blocks.size(), 2u);
    const std::vector<uint8_t> ref = ReadFixture("speech.ulaw.pcm");
    EXPECT_EQ(c.sink.blocks[1].data, std::vector<uint8_t>(ref.begin() + 800, ref.begin() + 1600));
}
