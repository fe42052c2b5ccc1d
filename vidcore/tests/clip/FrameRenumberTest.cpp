// Renumbering of merged frames on hand-made bytes: the maker's group headers
// (video and audio pairs apart, later blocks untouched) and program-stream
// pack numbers and time stamps (a DTS moving with its PTS, cut-short units).
#include <gtest/gtest.h>

#include "GroupStreamWriter.h"
#include "source/FrameRenumber.h"
#include "source/StreamInfo.h"
#include "splitter/ByteOrder.h"

namespace {

DEMUX_FRAME_INFO FrameOf(uint32_t kind, float rate = 25.0f)
{
    DEMUX_FRAME_INFO f{};
    f.nKind = kind;
    f.fFrameRate = rate;
    return f;
}

gs::Bytes GroupHeader(uint32_t kind, uint32_t frameNum, uint32_t clock, uint32_t blocks)
{
    gs::Group g;
    g.standardWord = kind;
    g.frameNum = frameNum;
    g.clock = clock;
    g.announcedBlocks = (int)blocks;
    return gs::WriteGroup(g); // the 48-byte header alone
}

TEST(FrameRenumber, MakerGroupsContinueFromFileToFile)
{
    CFrameRenumber r;
    struct Step {
        bool newFile;
        uint32_t kind, frameNum, clock, blocks;
        float rate;
        uint32_t wantNum, wantClock; // after the rewrite, without the 0x1000
    } steps[] = {
        // First file: shifted onto 0.
        {false, 0x1000, 5000, 90000, 1, 25, 0, 0},
        {false, 0x1001, 7, 90001, 2, 25, 0, 0},     // audio has its own pair
        {false, 0x1000, 5001, 90003, 3, 25, 1, 3},
        {false, 0x1001, 9, 90004, 2, 25, 2, 3},
        // Second file: on from 1 + 3 frames and 3 + 3 × 64 / 25 ticks;
        // audio from 2 + 2 and 3 + 2 × 2.
        {true, 0x1000, 100, 77, 1, 25, 4, 10},
        {false, 0x1001, 3, 70, 1, 25, 4, 7},
        {false, 0x1000, 101, 79, 1, 0, 5, 12}, // a rate of 0 counts as 25: 2 ticks on
        // Third file.
        {true, 0x1000, 0xFFFF0000, 5, 1, 25, 6, 14},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.frameNum);
        if (s.newFile)
            r.ClearShifts();
        gs::Bytes b = GroupHeader(s.kind, s.frameNum, s.clock, s.blocks);
        gs::Bytes want = b;
        WriteLE32(want.data() + 4, 0x1000 + s.wantNum);
        WriteLE32(want.data() + 8, s.wantClock);
        r.Rewrite(SYSTEM_FORMAT_MAKER, FrameOf(s.kind == 0x1000 ? DEMUX_KIND_KEY : DEMUX_KIND_AUDIO, s.rate),
                  b.data(), (uint32_t)b.size());
        EXPECT_EQ(b, want);
    }
    // A later block of a group starts with its block header: left alone, as
    // is any other format.
    gs::Bytes block = {0x04, 0x10, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4};
    gs::Bytes before = block;
    r.Rewrite(SYSTEM_FORMAT_MAKER, FrameOf(DEMUX_KIND_VIDEO_P), block.data(), (uint32_t)block.size());
    EXPECT_EQ(block, before);
    gs::Bytes g = GroupHeader(0x1000, 50, 50, 1), same = g;
    r.Rewrite(SYSTEM_FORMAT_TS, FrameOf(DEMUX_KIND_KEY), g.data(), (uint32_t)g.size());
    EXPECT_EQ(g, same);
}

// ---- program streams ----

void PutTs(gs::Bytes& b, uint8_t prefix, uint64_t v)
{
    b.push_back((uint8_t)(prefix << 4 | ((v >> 29) & 0x0E) | 1));
    b.push_back((uint8_t)(v >> 22));
    b.push_back((uint8_t)(((v >> 14) & 0xFE) | 1));
    b.push_back((uint8_t)(v >> 7));
    b.push_back((uint8_t)(((v << 1) & 0xFE) | 1));
}

uint64_t GetTs(const uint8_t* p)
{
    return ((uint64_t)(p[0] >> 1 & 7) << 30) | ((uint64_t)p[1] << 22) | ((uint64_t)(p[2] >> 1) << 15) |
           ((uint64_t)p[3] << 7) | (uint64_t)(p[4] >> 1);
}

gs::Bytes Pack(uint32_t number)
{
    gs::Bytes b = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xFE, 0xFF, 0xFF};
    for (int i = 3; i >= 0; --i)
        b.push_back((uint8_t)(number >> (8 * i)));
    return b;
}

gs::Bytes Pes(uint8_t id, uint64_t pts, int64_t dtsBefore = -1, size_t payload = 8)
{
    gs::Bytes h;
    if (dtsBefore >= 0) {
        h = {0x80, 0xC0, 10};
        PutTs(h, 3, pts);
        PutTs(h, 1, pts - (uint64_t)dtsBefore);
    } else {
        h = {0x80, 0x80, 5};
        PutTs(h, 2, pts);
    }
    gs::Bytes b = {0, 0, 1, id, 0, 0};
    size_t len = h.size() + payload;
    b[4] = (uint8_t)(len >> 8);
    b[5] = (uint8_t)len;
    b.insert(b.end(), h.begin(), h.end());
    b.insert(b.end(), payload, 0xAB);
    return b;
}

gs::Bytes Cat(std::initializer_list<gs::Bytes> parts)
{
    gs::Bytes out;
    for (const gs::Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(FrameRenumber, ProgramStreamNumbersAndTimesContinue)
{
    CFrameRenumber r;
    // First file: a key frame (pack 1000, PTS 9000 ms), then a frame with a
    // DTS 2 frames before its PTS, and audio.
    gs::Bytes key = Cat({Pack(1000), {0, 0, 1, 0xBC, 0, 2, 0xAA, 0xBB}, Pes(0xE0, 9000 * 90)});
    r.Rewrite(SYSTEM_FORMAT_PS, FrameOf(DEMUX_KIND_KEY), key.data(), (uint32_t)key.size());
    EXPECT_EQ(ReadLE32(key.data() + 16), 0u);
    EXPECT_EQ(GetTs(key.data() + 20 + 8 + 9), 0u);
    EXPECT_EQ(key[20 + 8 + 9] >> 4, 2);
    EXPECT_EQ(key[20 + 6], 0xAA); // the map stays as it was

    gs::Bytes p = Cat({Pack(1001), Pes(0xE0, 9080 * 90, 3600)});
    r.Rewrite(SYSTEM_FORMAT_PS, FrameOf(DEMUX_KIND_VIDEO_P), p.data(), (uint32_t)p.size());
    EXPECT_EQ(p[19], 1);
    EXPECT_EQ(GetTs(p.data() + 20 + 9), 80u * 90);
    EXPECT_EQ(p[20 + 9] >> 4, 3);
    EXPECT_EQ(GetTs(p.data() + 20 + 14), 40u * 90);
    EXPECT_EQ(p[20 + 14] >> 4, 1);

    gs::Bytes audio = Pes(0xC0, 8990 * 90);
    r.Rewrite(SYSTEM_FORMAT_PS, FrameOf(DEMUX_KIND_AUDIO), audio.data(), (uint32_t)audio.size());
    EXPECT_EQ(GetTs(audio.data() + 9), 0u);

    // Second file: on from pack 2, video 120 ms and audio 40 ms.
    r.ClearShifts();
    gs::Bytes key2 = Cat({Pack(7), Pes(0xE0, 100 * 90)});
    r.Rewrite(SYSTEM_FORMAT_PS, FrameOf(DEMUX_KIND_KEY), key2.data(), (uint32_t)key2.size());
    EXPECT_EQ(key2[19], 2);
    EXPECT_EQ(GetTs(key2.data() + 20 + 9), 120u * 90);
    gs::Bytes audio2 = Pes(0xC0, 50 * 90);
    r.Rewrite(SYSTEM_FORMAT_PS, FrameOf(DEMUX_KIND_AUDIO), audio2.data(), (uint32_t)audio2.size());
    EXPECT_EQ(GetTs(audio2.data() + 9), 40u * 90);

    // A B frame counts a frame number and leaves the next time as it was.
    gs::Bytes b = Pes(0xE0, 130 * 90);
    r.Rewrite(SYSTEM_FORMAT_PS, FrameOf(DEMUX_KIND_VIDEO_B), b.data(), (uint32_t)b.size());
    EXPECT_EQ(GetTs(b.data() + 9), 150u * 90);
    r.ClearShifts();
    gs::Bytes key3 = Cat({Pack(0), Pes(0xE0, 0)});
    r.Rewrite(SYSTEM_FORMAT_PS, FrameOf(DEMUX_KIND_KEY), key3.data(), (uint32_t)key3.size());
    EXPECT_EQ(key3[19], 4);
    EXPECT_EQ(GetTs(key3.data() + 20 + 9), 160u * 90);
}

TEST(FrameRenumber, ProgramStreamWalkStopsAtWhatItCannotRead)
{
    const gs::Bytes pes = Pes(0xE0, 5000 * 90);
    struct Case {
        const char* name;
        gs::Bytes bytes;
        size_t ptsAt; // 0: nothing may change
    } cases[] = {
        {"no start code first", Cat({{0xFF}, pes}), 0},
        {"MPEG-1 pack", Cat({{0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1}, pes}), 0},
        {"cut-short PES", gs::Bytes(pes.begin(), pes.end() - 1), 0},
        {"padding skipped", Cat({{0, 0, 1, 0xBE, 0, 3, 0xFF, 0xFF, 0xFF}, pes}), 9 + 9},
        {"end code", Cat({{0, 0, 1, 0xB9}, pes}), 4 + 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFrameRenumber r;
        r.nNextVideoTime = 1000;
        gs::Bytes b = c.bytes;
        r.Rewrite(SYSTEM_FORMAT_PS, FrameOf(DEMUX_KIND_KEY), b.data(), (uint32_t)b.size());
        if (c.ptsAt)
            EXPECT_EQ(GetTs(b.data() + c.ptsAt), 1000u * 90);
        else
            EXPECT_EQ(b, c.bytes);
    }
}

} // namespace
