// The media header Relaytap reports with a description: system format 4 and
// the codecs of the first two audio or video media, nothing more.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RelaytapHeader.h"

using relaytap::MediaHeaderHex;
using rtspcore::ParseSdpTracks;

namespace {
// Reads two digits per byte; an odd digit at the end would be dropped.
std::vector<uint8_t> Bytes(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}
} // namespace

TEST(RelaytapHeader, CodecsFromDescription)
{
    // The rows cover both line endings, leading blanks, a static type whose rtpmap name disagrees
    // (26 stays 4) and a third medium. In that last one audio, video, audio keeps 0x7110, since
    // the second audio track is past the limit of two.
    struct Case {
        const char* sdp;
        int video, audio;
    } cases[] = {
        {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\nm=audio 0 RTP/AVP 0\r\n", 0x100, 0x7110},
        {"m=video 0 RTP/AVP 96\na=rtpmap:96 MP4V-ES/90000\n", 3, 0},
        {"m=audio 0 RTP/AVP 8\r\n", 0, 0x7111},
        {"m=video 0 RTP/AVP 26\r\na=rtpmap:26 H264/90000\r\n", 4, 0},
        {"m=audio 0 RTP/AVP 0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\nm=audio 0 RTP/AVP 8\r\n",
         0x100, 0x7110},
        {"m=application 0 RTP/AVP 107\r\n", 0, 0},
        {"  m=audio 0 RTP/AVP 14\n", 0, 0x2000},
    };
    for (const Case& c : cases) {
        const std::string hex = MediaHeaderHex(ParseSdpTracks(c.sdp));
        std::vector<uint8_t> h = Bytes(hex);
        EXPECT_EQ(memcmp(h.data(), "ZQWB", 4), 0);
        // The 16-bit fields are put together low byte first.
        EXPECT_EQ(h[8] | h[9] << 8, 4) << c.sdp;
        EXPECT_EQ(h[10] | h[11] << 8, c.video) << c.sdp;
        EXPECT_EQ(h[12] | h[13] << 8, c.audio) << c.sdp;
        for (int i = 14; i < 40; ++i)
            EXPECT_EQ(h[i], 0) << c.sdp;
    }
    // Pins the exact text, upper case included: 32 digits for the first 16 bytes, then 48 zeros
    // for the other 24.
    EXPECT_EQ(MediaHeaderHex(ParseSdpTracks(cases[0].sdp)),
              "5A515742000000000400000110710000" + std::string(48, '0'));
}

