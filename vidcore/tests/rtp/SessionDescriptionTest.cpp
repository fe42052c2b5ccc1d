// Session descriptions into media headers of system format 4.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graph/ErrorCodes.h"
#include "player/SessionDescription.h"
#include "splitter/ByteOrder.h"
#include "splitter/RtpHeaderParams.h"

namespace {
struct Header {
    uint8_t b[40];
    uint32_t Video() const { return ReadLE16(b + 10); }
    uint32_t Audio() const { return ReadLE16(b + 12); }
};
Header Build(const std::string& sdp, SDP_SESSION* out = nullptr)
{
    SDP_SESSION s;
    EXPECT_EQ(ParseSdp(sdp.data(), (uint32_t)sdp.size(), &s), QD_OK);
    if (out)
        *out = s;
    Header h;
    BuildHeaderFromSession(s, h.b);
    return h;
}
} // namespace

TEST(SessionDescription, CodecsOfTheMediaLines)
{
    struct Case {
        const char* sdp;
        uint32_t video, audio;
    } cases[] = {
        {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n", 0x100, 0},
        {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\n", 3, 0},
        {"m=audio 0 RTP/AVP 8\r\n", 0, 0x7111},
        {"m=audio 0 RTP/AVP 0\r\n", 0, 0x7110},
        {"m=audio 0 RTP/AVP 14\r\n", 0, 0x2000},
        {"m=video 0 RTP/AVP 26\r\n", 4, 0},
        // Names count only for dynamic payload types.
        {"m=video 0 RTP/AVP 26\r\na=rtpmap:26 H264/90000\r\n", 4, 0},
        {"m=audio 0 RTP/AVP 97\r\na=rtpmap:97 MPEG4-GENERIC/44100/2\r\n", 0, 0x2001},
        {"m=audio 0 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/16000\r\n", 0, 0x2001},
        {"m=audio 0 RTP/AVP 97\r\na=rtpmap:97 opus/48000/2\r\n", 0, 0},
        // A third medium is not taken; a later medium of a kind wins.
        {"m=audio 0 RTP/AVP 0\r\nm=audio 0 RTP/AVP 8\r\nm=video 0 RTP/AVP 26\r\n", 0, 0x7111},
        {"m=application 0 RTP/AVP 107\r\n", 0, 0},
        // Lone line feeds and leading blanks.
        {"  m=video 0 RTP/AVP 96\n   a=rtpmap:96 H264/90000\nm=audio 0 RTP/AVP 0\n", 0x100, 0x7110},
    };
    for (const Case& c : cases) {
        Header h = Build(c.sdp);
        EXPECT_EQ(std::memcmp(h.b, "ZQWB", 4), 0);
        EXPECT_EQ(ReadLE16(h.b + 8), 4) << c.sdp;
        EXPECT_EQ(h.Video(), c.video) << c.sdp;
        EXPECT_EQ(h.Audio(), c.audio) << c.sdp;
    }
    SDP_SESSION s;
    EXPECT_EQ(ParseSdp(nullptr, 5, &s), QD_ERR_PARAM);
}

TEST(SessionDescription, PayloadTypesAndAudioParameters)
{
    SDP_SESSION s;
    Header h = Build("v=0\r\nm=video 5000 RTP/AVP 98\r\nb=AS:500\r\na=rtpmap:98 H264/90000\r\n"
                     "m=audio 5002 RTP/AVP 97\r\nb=AS:64\r\na=rtpmap:97 MPEG4-GENERIC/32000/2\r\n"
                     "a=fmtp:97 profile-level-id=1;mode=AAC-hbr;sizelength=13\r\n",
                     &s);
    ASSERT_EQ(s.nCount, 2u);
    EXPECT_EQ(s.stMedia[0].nKind, (uint32_t)SDP_MEDIA_VIDEO);
    EXPECT_EQ(s.stMedia[1].nPayloadType, 97u);
    EXPECT_EQ(s.stMedia[1].nClockRate, 32000u);
    EXPECT_EQ(s.stMedia[1].nChannels, 2u);
    EXPECT_EQ(s.stMedia[1].nBitRate, 64000u);
    EXPECT_EQ(h.b[14], 2);
    EXPECT_EQ(h.b[15], 16);
    EXPECT_EQ(ReadLE32(h.b + 16), 32000u);
    EXPECT_EQ(ReadLE32(h.b + 20), 64000u);
    RTP_HEADER_PARAMS p{};
    ASSERT_TRUE(ReadRtpHeaderParams(h.b, &p));
    EXPECT_EQ(p.nVideoPayloadType, 98u);
    EXPECT_EQ(p.nAudioPayloadType, 97u);
    EXPECT_EQ(p.nVideoClock, 90000u);
    EXPECT_EQ(p.nAudioClock, 32000u);

    // MPEG audio's RTP clock is no sample rate; G.711 has a known bit rate.
    Header m = Build("m=audio 0 RTP/AVP 14\r\n");
    EXPECT_EQ(ReadLE32(m.b + 16), 0u);
    ASSERT_TRUE(ReadRtpHeaderParams(m.b, &p));
    EXPECT_EQ(p.nAudioPayloadType, 14u);
    EXPECT_EQ(p.nAudioClock, 90000u);
    EXPECT_EQ(p.nVideoPayloadType, (uint32_t)RTP_HEADER_NO_PT);
    Header u = Build("m=audio 0 RTP/AVP 0\r\n");
    EXPECT_EQ(u.b[14], 1);
    EXPECT_EQ(ReadLE32(u.b + 16), 8000u);
    EXPECT_EQ(ReadLE32(u.b + 20), 64000u);
    Header aac = Build("m=audio 0 RTP/AVP 96\r\na=rtpmap:96 MPEG4-GENERIC/48000/2\r\n");
    EXPECT_EQ(ReadLE32(aac.b + 20), 128000u);
    // An unknown medium carries no payload type.
    Header n = Build("m=video 0 RTP/AVP 120\r\na=rtpmap:120 VP8/90000\r\n");
    ASSERT_TRUE(ReadRtpHeaderParams(n.b, &p));
    EXPECT_EQ(p.nVideoPayloadType, (uint32_t)RTP_HEADER_NO_PT);
    EXPECT_EQ(n.Video(), 0u);
}

TEST(SessionDescription, HostileTextStaysBounded)
{
    std::string longLine = "m=audio 0 RTP/AVP 99999999999999999999\r\nb=AS:99999999999\r\na=" + std::string(40000, 'x') +
                           "\r\na=rtpmap:0 PCMU/" + std::string(30, '9') + "/" + std::string(30, '9') + "\r\n";
    SDP_SESSION s;
    ASSERT_EQ(ParseSdp(longLine.data(), (uint32_t)longLine.size(), &s), QD_OK);
    ASSERT_EQ(s.nCount, 1u);
    Header h;
    BuildHeaderFromSession(s, h.b);
    EXPECT_EQ(h.Audio(), 0u);
    // The length bounds the text even without a terminating zero.
    std::string cut = "m=audio 0 RTP/AVP 8";
    ASSERT_EQ(ParseSdp(cut.data(), 9, &s), QD_OK);
    ASSERT_EQ(s.nCount, 1u);
    EXPECT_EQ(s.stMedia[0].nCodec, 0u);
}

TEST(SessionDescription, OpeningChecksKindAndRecord)
{
    const char* sdp = "m=audio 0 RTP/AVP 8\r\n";
    uint8_t h[40];
    EXPECT_EQ(BuildHeaderFromSessionText(1, 1, nullptr, 5, h), QD_ERR_PARAM);
    EXPECT_EQ(BuildHeaderFromSessionText(2, 1, sdp, 0, h), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(BuildHeaderFromSessionText(1, 0, sdp, 0, h), QD_ERR_NOT_SUPPORTED);
    ASSERT_EQ(BuildHeaderFromSessionText(1, 1, sdp, 0, h), QD_OK);
    EXPECT_EQ(ReadLE16(h + 12), 0x7111);
    ASSERT_EQ(BuildHeaderFromSessionText(1, 1, sdp, 9, h), QD_OK); // "m=audio 0" only
    EXPECT_EQ(ReadLE16(h + 12), 0);
}
