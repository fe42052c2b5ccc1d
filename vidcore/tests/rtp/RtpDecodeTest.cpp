// ffmpeg's RTP through stream source, RTP splitter and the decoder module:
// G.711 decodes to FFmpeg's PCM; AAC and MPEG audio reach their decoders with
// the parameters the session description and the frames gave.
#include <gtest/gtest.h>

#include <string>

#include "RtpTestPackets.h"
#include "decoder/DecodedAudioInfo.h"
#include "graph/BaseModule.h"
#include "graph/Decoder.h"
#include "graph/ErrorCodes.h"
#include "graph/Source.h"
#include "graph/Splitter.h"
#include "player/SessionDescription.h"

using rtpt::Bytes;

namespace {

std::string Fixture(const std::string& name) { return std::string(SUITE_FIXTURE_DIR) + "/rtp/" + name; }

class PcmSink;
class PcmInput : public CBaseInput {
public:
    PcmInput(PcmSink* owner, uint32_t index) : CBaseInput(index), m_pOwner(owner) {}
    uint32_t InputData(const uint8_t* data, uint32_t length, void* info) override;

private:
    PcmSink* m_pOwner;
};

class PcmSink : public CBaseModule {
public:
    CBaseInput* GetInput(uint32_t index) override { return m_Inputs.Get(this, index); }
    CBaseOutput* GetOutput(uint32_t) override { return nullptr; }
    Bytes pcm;
    std::vector<DECODED_AUDIO_INFO> infos;

private:
    CPinSlots<PcmInput, PcmSink> m_Inputs;
};

uint32_t PcmInput::InputData(const uint8_t* data, uint32_t length, void* info)
{
    if (m_wMediaType == 1 && info) {
        m_pOwner->pcm.insert(m_pOwner->pcm.end(), data, data + length);
        m_pOwner->infos.push_back(*static_cast<DECODED_AUDIO_INFO*>(info));
    }
    return QD_OK;
}

class Owner : public IModuleOwner {
public:
    Owner() { OS_InitLock(&m_cs); }
    ~Owner() override { OS_DeleteLock(&m_cs); }
    void* GetEngineHandle() override { return this; }
    uint32_t SetFrameInterval(uint32_t, uint32_t) override { return QD_OK; }
    OS_CRITICAL_SECTION* GetGraphLock() override { return &m_cs; }

private:
    OS_CRITICAL_SECTION m_cs;
};

struct DecodeChain {
    Owner owner;
    CSource src{&owner, 0};
    CSplitter spl{&owner, 0};
    CDecoder dec{&owner, 0};
    PcmSink sink;
    DecodeChain()
    {
        src.SetNextModule(&spl);
        spl.SetNextModule(&dec);
        dec.SetNextModule(&sink);
    }
    void Run(const char* sdpFile, const char* rtpFile, bool audioOnly = false)
    {
        // Audio only: the engine's H.264 decoder is not asked for these pictures.
        if (audioOnly)
            spl.SetFlag(SPLIT_FLAG_SKIP_VIDEO, 1);
        Bytes sdp = rtpt::ReadFile(Fixture(sdpFile));
        SDP_SESSION s;
        ASSERT_EQ(ParseSdp(reinterpret_cast<const char*>(sdp.data()), (uint32_t)sdp.size(), &s), QD_OK);
        uint8_t header[40];
        BuildHeaderFromSession(s, header);
        uint32_t n = 0;
        QD_STREAM_DATA h{0, 40, header};
        ASSERT_EQ(src.OpenStream(&h, &n), QD_OK);
        for (Bytes& p : rtpt::ReadRecords(Fixture(rtpFile))) {
            QD_STREAM_DATA d{1, (int32_t)p.size(), p.data()};
            ASSERT_EQ(src.InputData(&d, 0), QD_OK);
            for (int guard = 0; guard < 100; ++guard) {
                uint32_t r = src.ReadData(0);
                EXPECT_EQ(spl.ProcessStream(), QD_OK);
                if (r == QD_ERR_NEED_DATA)
                    break;
            }
        }
    }
};

} // namespace

TEST(RtpDecode, G711GivesFfmpegsPcm)
{
    for (const char* name : {"u", "al"}) {
        DecodeChain c;
        c.Run((std::string(name) + ".sdp").c_str(), (std::string(name) + ".rtp").c_str());
        Bytes ref = rtpt::ReadFile(Fixture(std::string(name) + ".pcm"));
        ASSERT_FALSE(c.sink.infos.empty()) << name;
        EXPECT_EQ(c.sink.infos[0].nSamplesPerSec, 8000u);
        EXPECT_EQ(c.sink.infos[0].nChannels, 1);
        // All but the last packet, which waits for a next time stamp.
        ASSERT_GT(c.sink.pcm.size(), ref.size() / 2) << name;
        ASSERT_LE(c.sink.pcm.size(), ref.size());
        EXPECT_TRUE(std::equal(c.sink.pcm.begin(), c.sink.pcm.end(), ref.begin())) << name;
    }
}

TEST(RtpDecode, AacAndMpegAudioReachTheirDecoders)
{
    struct Case {
        const char* sdp;
        const char* rtp;
        uint32_t rate;
        uint16_t channels;
    } cases[] = {{"va.sdp", "va.rtp", 44100, 2}, {"m1.sdp", "m1.rtp", 48000, 2}};
    for (const Case& k : cases) {
        DecodeChain c;
        c.Run(k.sdp, k.rtp, true);
        ASSERT_GT(c.sink.infos.size(), 10u) << k.sdp;
        EXPECT_EQ(c.sink.infos.back().nSamplesPerSec, k.rate) << k.sdp;
        EXPECT_EQ(c.sink.infos.back().nChannels, k.channels) << k.sdp;
        EXPECT_GT(c.sink.infos.back().nTimeStamp, 800u) << k.sdp;
    }
}
