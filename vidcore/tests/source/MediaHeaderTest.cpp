#include "source/MediaHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GroupStreamWriter.h"
#include "graph/ErrorCodes.h"

namespace {
std::string Hex(const uint8_t* p, size_t n)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}
} // namespace

TEST(MediaHeader, CurrentFormBytesAndReadBack)
{
    MEDIA_HEADER h{};
    h.dwTag = MEDIA_TAG_ZQWB;
    h.wSystemFormat = 1;
    h.wVideoCodec = 0x100;
    h.wAudioCodec = 0x7111;
    h.byChannels = 1;
    h.byBitsPerSample = 16;
    h.dwSampleRate = 8000;
    h.dwBitRate = 64000;
    uint8_t b[40];
    std::memset(b, 0xEE, sizeof(b));
    WriteMediaHeader(h, b);
    EXPECT_EQ(Hex(b, 40), "5a515742" "0000" "0000" "0100" "0001" "1171" "01" "10" "401f0000" "00fa0000"
                          "00000000000000000000000000000000");
    EXPECT_EQ(ReadMediaTag(b), MEDIA_TAG_ZQWB);
    MEDIA_HEADER r;
    ReadMediaHeader(b, &r);
    EXPECT_EQ(std::memcmp(&r, &h, sizeof(h)), 0);
}

TEST(MediaHeader, OlderFormBytesAndReadBack)
{
    MEDIA_HEADER_OLD h{};
    h.dwTag = MEDIA_TAG_4WVB;
    h.dwVersion = 0x20040309;
    h.wVideoStandard = 0x1002;
    h.wChannelCode = 0x1001;
    h.wBitsPerSample = 16;
    h.dwSampleRate = 8000;
    h.dwSizeWord = 0x1003;
    h.dwAudioCode = 0x7110;
    h.dwFlags = 1;
    uint8_t b[40];
    WriteMediaHeaderOld(h, b);
    EXPECT_EQ(Hex(b, 40), "34575642" "00000000" "09030420" "000000000000" "0210" "0110" "1000" "401f0000"
                          "03100000" "10710000" "01000000");
    MEDIA_HEADER_OLD r;
    ReadMediaHeaderOld(b, &r);
    EXPECT_EQ(std::memcmp(&r, &h, sizeof(h)), 0);
    // The test writer lays it out the same way.
    gs::Bytes w = gs::MakeOlderHeader("4WVB", 0x20040309, 0x1002, 0x1001, 16, 8000, 0x1003, 0x7110, 1);
    EXPECT_EQ(Hex(w.data(), 40), Hex(b, 40));
}

// The stream source's reading of the five forms.
TEST(MediaHeader, DescriptionOfEveryForm)
{
    struct Case {
        gs::Bytes header;
        uint32_t result, sys, video, audio, channels, bits, rate, bitRate;
        int hasVideo, hasAudio, older;
    } cases[] = {
        {gs::MakeZqwbHeader(2, 0x100, 0x7110, 1, 16, 8000, 64000), 0, 2, 0x100, 0x7110, 1, 16, 8000, 64000, 1, 1, 0},
        {gs::MakeZqwbHeader(1, 0, 0), 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {gs::MakeZqwbHeader(4, 3, 0), 0, 4, 3, 0, 0, 0, 0, 0, 1, 0, 0},
        {gs::MakeOlderHeader("4ZQB", 0, 0x1001, 0x1002, 16, 8000, 0x1001, 0x1002, 0), 0, 1, 1, 0x1002, 0x1002, 16, 8000, 1, 1, 1, 1},
        {gs::MakeOlderHeader("4WQB", 0, 0x1001, 0x1001, 8, 16000, 0x1001, 0x7221, 0), 0, 1, 3, 0x7221, 0x1001, 8, 16000, 1, 1, 1, 1},
        {gs::MakeOlderHeader("4WVB", 0, 0x1001, 0x1001, 16, 8000, 0x1001, 0x7111, 0), 0, 1, 3, 0x7111, 0x1001, 16, 8000, 1, 1, 1, 1},
        {gs::MakeOlderHeader("2WVB", 0, 0x1001, 0x1001, 16, 8000, 0x1001, 0x7111, 0), 0, 1, 2, 0x7111, 0x1001, 16, 8000, 1, 1, 1, 1},
        {gs::MakeOlderHeader("XXXX", 0, 0, 0, 0, 0, 0, 0, 0), QD_ERR_NOT_SUPPORTED, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        MEDIA_HEADER_DESC d{};
        ASSERT_EQ(ReadMediaHeaderDesc(c.header.data(), 40, &d), c.result);
        if (c.result)
            continue;
        EXPECT_EQ(d.nSystemFormat, c.sys);
        EXPECT_EQ(d.nHasVideo, c.hasVideo);
        EXPECT_EQ(d.nVideoCodec, c.video);
        EXPECT_EQ(d.nHasAudio, c.hasAudio);
        EXPECT_EQ(d.nAudioCodec, c.audio);
        EXPECT_EQ(d.nChannels, c.channels);
        EXPECT_EQ(d.nBitsPerSample, c.bits);
        EXPECT_EQ(d.nSampleRate, c.rate);
        EXPECT_EQ(d.nBitRate, c.bitRate);
        EXPECT_EQ(d.nOlderForm, c.older);
    }
    gs::Bytes h = gs::MakeZqwbHeader(1, 1);
    MEDIA_HEADER_DESC d;
    EXPECT_EQ(ReadMediaHeaderDesc(h.data(), 39, &d), QD_ERR_PARAM);
    EXPECT_EQ(ReadMediaHeaderDesc(nullptr, 40, &d), QD_ERR_PARAM);
}

TEST(MediaHeader, FindHeaderScansAllButTheLastPosition)
{
    uint32_t off = 77, sys = 77;
    gs::Bytes exact = gs::MakeZqwbHeader(3, 0x100);
    EXPECT_EQ(FindHeader(exact.data(), 40, &off, &sys), 0);
    exact.push_back(0);
    EXPECT_EQ(FindHeader(exact.data(), 41, &off, &sys), 1);
    EXPECT_EQ(off, 0u);
    EXPECT_EQ(sys, 3u);

    std::vector<uint8_t> data(1024, 0x11);
    gs::Bytes old = gs::MakeOlderHeader("4WVB", 0, 0x1001, 0x1001, 16, 8000, 0x1001, 0, 0);
    std::memcpy(&data[100], old.data(), 40);
    EXPECT_EQ(FindHeader(data.data(), 1024, &off, &sys), 1);
    EXPECT_EQ(off, 100u);
    EXPECT_EQ(sys, 1u);

    // "2WVB" is not a header to this scan.
    gs::Bytes two = gs::MakeOlderHeader("2WVB", 0, 0x1001, 0x1001, 16, 8000, 0x1001, 0, 0);
    std::vector<uint8_t> d2(200, 0);
    std::memcpy(&d2[10], two.data(), 40);
    EXPECT_EQ(FindHeader(d2.data(), 200, &off, &sys), 0);
    EXPECT_EQ(FindHeader(nullptr, 200, &off, &sys), 0);
    EXPECT_EQ(FindHeader(d2.data(), 200, nullptr, &sys), 0);
    EXPECT_EQ(FindHeader(d2.data(), 39, &off, &sys), 0);
}

TEST(MediaHeader, BuildHeaderKeepsOnlyKnownCodecs)
{
    struct Case { uint16_t sys, video, audio, wantSys, wantVideo, wantAudio; } cases[] = {
        {2, 0x100, 0x7110, 2, 0x100, 0x7110}, {3, 2, 0x7261, 3, 2, 0},  {1, 4, 0x7290, 1, 0, 0},
        {5, 3, 0x2000, 9, 3, 0x2000},         {1, 1, 0x7221, 1, 1, 0x7221}, {2, 0x100, 0x7260, 2, 0x100, 0x7260},
        {3, 0, 0x7111, 3, 0, 0x7111},         {3, 0x100, 0x2001, 3, 0x100, 0x2001},
    };
    for (const Case& c : cases) {
        uint8_t b[40];
        std::memset(b, 0xEE, sizeof(b));
        b[8] = 9; // system format left over in the block
        b[9] = 0;
        STREAM_PROBE_INFO p{};
        p.wSystemFormat = c.sys;
        p.wVideoCodec = c.video;
        p.wAudioCodec = c.audio;
        p.byChannels = 2;
        p.byBitsPerSample = 16;
        p.dwSampleRate = 16000;
        p.dwBitRate = 32000;
        uint32_t sys = 0;
        BuildHeader(p, b, &sys);
        MEDIA_HEADER h;
        ReadMediaHeader(b, &h);
        EXPECT_EQ(h.dwTag, (uint32_t)MEDIA_TAG_ZQWB);
        EXPECT_EQ(h.wSystemFormat, c.wantSys);
        EXPECT_EQ(sys, c.wantSys);
        EXPECT_EQ(h.wVideoCodec, c.wantVideo) << c.video;
        EXPECT_EQ(h.wAudioCodec, c.wantAudio) << c.audio;
        EXPECT_EQ(h.byChannels, 2);
        EXPECT_EQ(h.byBitsPerSample, 16);
        EXPECT_EQ(h.dwSampleRate, 16000u);
        EXPECT_EQ(h.dwBitRate, 32000u);
        // Bytes 4..7 and 24..39 are not written.
        EXPECT_EQ(Hex(b + 4, 4), "eeeeeeee");
        EXPECT_EQ(Hex(b + 24, 16), std::string(32, 'e'));
    }
}

TEST(MediaHeader, RebuildFromStreamInformation)
{
    STREAM_VIDEO_INFO v{};
    v.nCodec = 0x100;
    STREAM_AUDIO_INFO a{};
    a.nCodec = 0x7111;
    a.nChannels = 0x101; // only the low byte is stored
    a.nBitsPerSample = 16;
    a.nSampleRate = 8000;
    a.nBitRate = 64000;
    STREAM_INFO info{};
    info.nSystemFormat = 2;
    uint8_t b[40];
    std::memset(b, 0xEE, sizeof(b));
    RebuildHeader(info, b); // neither stream: codec fields stay
    EXPECT_EQ(Hex(b, 12), "5a51574200000000" "0200" "eeee");
    info.nVideoCount = 1;
    info.pVideo[0] = &v;
    info.nAudioCount = 1;
    info.pAudio[0] = &a;
    RebuildHeader(info, b);
    EXPECT_EQ(Hex(b, 24), "5a51574200000000" "0200" "0001" "1171" "01" "10" "401f0000" "00fa0000");
    EXPECT_EQ(Hex(b + 24, 16), std::string(32, 'e'));
}
