// The frame-state machine of the program-stream readers on hand-packed
// streams: the maker's H.264 pieces of one picture counted as one frame, B
// pictures numbered and timed after their reference frame, and the date
// carries of the source and the demultiplexer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GroupStreamWriter.h"
#include "demux/PsFrameRules.h"
#include "source/FileManager.h"
#include "source/PsPacker.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Piece {
    uint32_t kind;     // packer kind: 3 key, 1 P, 0 B
    bool first;        // first piece: pack header (and map for keys), PTS
    uint32_t pts;      // 45 kHz
    uint32_t number;   // in the pack header
};

// key(10) P(11) B B key(14) P(15) B B, each key as a parameter-set piece and
// a slice piece of the same PTS; the video descriptor says 2 B pictures.
std::string MakeStream()
{
    PSMUX_PARAM p{};
    p.nStreamMask = 1;
    p.nMaxPesSize = 5120;
    p.nVideoType = 0x1B;
    p.nDescFlags = 1 | 4;
    p.nSeqOption = 1;
    p.nWidth = 96;
    p.nHeight = 64;
    p.nCodeB = 2;
    p.nFrameDuration = 3600;
    PSMUX_MEM mem{};
    PSMUX_GetMemSize(&mem);
    std::vector<uint8_t> state(mem.nSize);
    mem.pMem = state.data();
    mem.stParam = p;
    void* h = nullptr;
    EXPECT_EQ(PSMUX_Create(&mem, &h), PSMUX_OK);
    const std::vector<Piece> pieces = {
        {3, true, 45000, 10}, {3, false, 45000, 10}, {1, true, 50400, 11}, {0, true, 46800, 11},
        {0, true, 48600, 11}, {3, true, 52200, 14}, {3, false, 52200, 14}, {1, true, 57600, 15},
        {0, true, 54000, 15}, {0, true, 55800, 15},
    };
    Bytes file = gs::MakeZqwbHeader(2, 0x100);
    Bytes payload(200, 0x55), out(1 << 16);
    for (const Piece& c : pieces) {
        PSMUX_FRAME f{};
        f.nKind = c.kind;
        f.bKey = c.kind == 3 && c.first;
        f.bFirstPiece = c.first;
        f.bFrameStart = f.bFrameEnd = f.bLastPiece = 1;
        f.nPts = f.nScr = c.pts;
        f.nSequence = c.number;
        f.pData = payload.data();
        f.nLength = (uint32_t)payload.size();
        f.nMark = 0x5A51;
        f.nYear = 2014;
        f.nMonth = 4;
        f.nDay = 30;
        f.pOut = out.data();
        f.nOutCapacity = (uint32_t)out.size();
        EXPECT_EQ(PSMUX_PackFrame(h, &f), PSMUX_OK);
        file.insert(file.end(), out.begin(), out.begin() + f.nOutLength);
    }
    std::string path = std::string(SUITE_TEST_BIN_DIR) + "/psfiles_state.mpg";
    EXPECT_TRUE(gs::WriteFileBytes(path, file));
    return path;
}

TEST(PsFrameState, MakersPiecesOfOnePictureAndBPicturesAfterTheirReference)
{
    std::string path = MakeStream();
    FM_HANDLE fm = nullptr;
    ASSERT_EQ(FM_Create(&fm), FM_OK);
    STREAM_INFO info{};
    ASSERT_EQ(FM_Open(fm, path.c_str(), &info), FM_OK);
    const STREAM_VIDEO_INFO& v = *info.pVideo[0];
    EXPECT_EQ(info.nDataOffset, 40u) << "the first key frame opens with its pack header";
    EXPECT_EQ(v.nFirstFrameLow, 10u);
    // The last P picture (15) waits for its two B pictures: 15 + 2, and one
    // frame interval after the last B picture's PTS.
    EXPECT_EQ(v.nLastFrameLow, 17u);
    EXPECT_EQ(v.nStartTimeLow, 1000u);
    EXPECT_EQ(v.nEndTimeLow, (55800u + 1800u) / 45u);

    DEMUX_FRAME_INFO f{};
    ASSERT_EQ(FM_ReadFrame(fm, &f), FM_OK);
    ASSERT_EQ(f.nKind, 0u);
    struct Want {
        uint32_t kind, number, time;
    };
    const std::vector<Want> want = {
        {0x1000, 10, 1000}, {0x1002, 11, 1120}, {0x1001, 12, 1040}, {0x1001, 13, 1080},
        {0x1000, 14, 1160}, {0x1002, 15, 1280}, {0x1001, 16, 1200},
    };
    std::vector<uint32_t> lengths;
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(FM_ReadFrame(fm, &f), FM_OK);
        EXPECT_EQ(f.nKind, want[i].kind);
        EXPECT_EQ(f.nFrameNum, want[i].number);
        EXPECT_EQ(f.nTimeLow, want[i].time);
        lengths.push_back(f.nLength);
    }
    // A key frame holds both its pieces: pack, system header, map and two PES.
    EXPECT_GT(lengths[0], lengths[1] + 200);
    FM_Destroy(fm);
}

struct DateCase {
    PS_DATE from;
    uint32_t ms;
    PS_DATE oneSecond, full;
};

bool Same(const PS_DATE& a, const PS_DATE& b)
{
    return a.nYear == b.nYear && a.nMonth == b.nMonth && a.nDay == b.nDay && a.nHour == b.nHour &&
           a.nMinute == b.nMinute && a.nSecond == b.nSecond && a.nMillisecond == b.nMillisecond;
}

TEST(PsFrameState, DateAdvanceCarries)
{
    const DateCase cases[] = {
        {{2014, 1, 31, 23, 59, 59, 990}, 20, {2014, 2, 1, 0, 0, 0, 10}, {2014, 2, 1, 0, 0, 0, 10}},
        {{2013, 2, 28, 23, 59, 59, 990}, 20, {2013, 3, 1, 0, 0, 0, 10}, {2013, 3, 1, 0, 0, 0, 10}},
        {{2012, 2, 28, 23, 59, 59, 990}, 20, {2012, 2, 29, 0, 0, 0, 10}, {2012, 2, 29, 0, 0, 0, 10}},
        {{2014, 12, 31, 23, 59, 59, 999}, 1, {2015, 1, 1, 0, 0, 0, 0}, {2015, 1, 1, 0, 0, 0, 0}},
        // The source carries one second per frame, the demultiplexer all.
        {{2014, 4, 30, 11, 5, 57, 0}, 3000, {2014, 4, 30, 11, 5, 58, 2000}, {2014, 4, 30, 11, 6, 0, 0}},
        {{2014, 4, 30, 11, 5, 57, 500}, 400, {2014, 4, 30, 11, 5, 57, 900}, {2014, 4, 30, 11, 5, 57, 900}},
    };
    for (const DateCase& c : cases) {
        PS_DATE a = c.from, b = c.from;
        PsAdvanceDateOneSecond(&a, c.ms);
        PsAdvanceDateFull(&b, c.ms);
        EXPECT_TRUE(Same(a, c.oneSecond)) << c.from.nMonth << "/" << c.from.nDay << " +" << c.ms;
        EXPECT_TRUE(Same(b, c.full)) << c.from.nMonth << "/" << c.from.nDay << " +" << c.ms;
    }
}

// The maker's recording of H.264 and a speech codec (G.726 as stream type 0x96
// or 0x98 in its map, G.723.1 as 0x93).
std::string MakeG726Stream(uint32_t audioType)
{
    PSMUX_PARAM p{};
    p.nStreamMask = 3;
    p.nMaxPesSize = 5120;
    p.nVideoType = 0x1B;
    p.nAudioType = audioType;
    p.nDescFlags = 1 | 4 | 8;
    p.nSeqOption = 1;
    p.nWidth = 96;
    p.nHeight = 64;
    p.nFrameDuration = 3600;
    p.nSampleRate = 8000;
    p.nBitRate = 16000;
    PSMUX_MEM mem{};
    PSMUX_GetMemSize(&mem);
    std::vector<uint8_t> state(mem.nSize);
    mem.pMem = state.data();
    mem.stParam = p;
    void* h = nullptr;
    EXPECT_EQ(PSMUX_Create(&mem, &h), PSMUX_OK);
    // A header that names another codec: the map's stream type decides.
    Bytes file = gs::MakeZqwbHeader(2, 0x100, 0x7111, 1, 16, 8000, 64000), payload(300, 0x33), out(1 << 16);
    for (uint32_t i = 0; i < 6; ++i) {
        for (uint32_t kind : {i % 3 == 0 ? 3u : 1u, 4u}) {
            PSMUX_FRAME f{};
            f.nKind = kind;
            f.bKey = kind == 3;
            f.bFirstPiece = f.bFrameStart = f.bFrameEnd = f.bLastPiece = 1;
            f.nPts = f.nScr = 45000 + i * 1800;
            f.nSequence = i;
            f.pData = payload.data();
            f.nLength = kind == 4 ? 80u : (uint32_t)payload.size();
            f.nMark = 0x5A51;
            f.nYear = 2014;
            f.nMonth = 4;
            f.nDay = 30;
            f.pOut = out.data();
            f.nOutCapacity = (uint32_t)out.size();
            EXPECT_EQ(PSMUX_PackFrame(h, &f), PSMUX_OK);
            file.insert(file.end(), out.begin(), out.begin() + f.nOutLength);
        }
    }
    std::string path = std::string(SUITE_TEST_BIN_DIR) + "/psfiles_g726_" + std::to_string(audioType) + ".mpg";
    EXPECT_TRUE(gs::WriteFileBytes(path, file));
    return path;
}

TEST(PsFrameState, SpeechCodecStreamTypesReadBackAsTheirCodecs)
{
    const struct {
        uint32_t type, codec;
    } cases[] = {{0x96, 0x7260}, {0x98, 0x7262}, {0x93, 0x7231}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        FM_HANDLE fm = nullptr;
        ASSERT_EQ(FM_Create(&fm), FM_OK);
        STREAM_INFO info{};
        ASSERT_EQ(FM_Open(fm, MakeG726Stream(c.type).c_str(), &info), FM_OK);
        EXPECT_EQ(info.nSystemFormat, 2u);
        EXPECT_EQ(info.pAudio[0]->nCodec, c.codec);
        EXPECT_EQ(info.pAudio[0]->nSampleRate, 8000u);
        EXPECT_EQ(info.pAudio[0]->nChannels, 1u);
        FM_Destroy(fm);
    }
}

TEST(PsFrameState, AudioStreamTypesReadBackAsTheirCodecs)
{
    EXPECT_EQ(PsAudioCodecOfStreamType(0x96), 0x7260u);
    EXPECT_EQ(PsAudioCodecOfStreamType(0x98), 0x7262u);
    EXPECT_EQ(PsAudioCodecOfStreamType(0x03), 0x2000u);
    EXPECT_EQ(PsAudioCodecOfStreamType(0x99), 0x7290u);
    EXPECT_EQ(PsAudioCodecOfStreamType(0x93), 0x7231u);
    EXPECT_EQ(PsAudioCodecOfStreamType(0x1B), 0u);
}

} // namespace
