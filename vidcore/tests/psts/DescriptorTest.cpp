// The maker's descriptors and the analysis data bit reader.
#include <gtest/gtest.h>

#include "PstsSupport.h"
#include "demux/ProgramDescriptors.h"
#include "splitter/BitStream.h"

namespace {
using pst::Bytes;

TEST(ProgramDescriptors, DateExampleDecodesToTheMillisecond)
{
    Bytes d = {0x40, 14, 'Z', 'Q', 0x01, 0x00, 0x0E, 0x4F, 0x2C, 0x5E, 0x78, 0x08, 0, 0xFF, 0xFF, 0xFF};
    DESC_DATE t{};
    ReadDateDescriptor(d.data(), &t);
    EXPECT_EQ(t.nYear, 2014u);
    EXPECT_EQ(t.nMonth, 4u);
    EXPECT_EQ(t.nDay, 30u);
    EXPECT_EQ(t.nHour, 11u);
    EXPECT_EQ(t.nMinute, 5u);
    EXPECT_EQ(t.nSecond, 57u);
    EXPECT_EQ(t.nMillisecond, 769u);
    // The test writer lays the same date down byte for byte.
    Bytes w = pst::DateDescriptor(pst::Date{});
    EXPECT_TRUE(std::equal(w.begin() + 6, w.begin() + 12, d.begin() + 6));
}

TEST(ProgramDescriptors, WriterFormsReadBack)
{
    DESC_VIDEO v{};
    ReadVideoDescriptor(pst::VideoDescriptor(704, 576, 2, 1, 3600).data(), &v);
    EXPECT_EQ(v.nWidth, 704u);
    EXPECT_EQ(v.nHeight, 576u);
    EXPECT_EQ(v.nBFrames, 2u);
    EXPECT_EQ(v.nInterlace, 1u);
    EXPECT_EQ(v.nInterval, 3600u);
    DESC_AUDIO a{};
    ReadAudioDescriptor(pst::AudioDescriptor(2, 44100, 128000).data(), &a);
    EXPECT_EQ(a.nChannels, 2u);
    EXPECT_EQ(a.nSampleRate, 44100u);
    EXPECT_EQ(a.nBitRate, 128000u);
    DESC_DISPLAY s{};
    ReadDisplayDescriptor(pst::DisplayDescriptor(7, 0x1234, 1920, 1080).data(), &s);
    EXPECT_EQ(s.nValue1, 7u);
    EXPECT_EQ(s.nValue2, 0x1234u);
    EXPECT_EQ(s.nWidth, 1920u);
    EXPECT_EQ(s.nHeight, 1080u);
}

TEST(ProgramDescriptors, CompanyMarkRulesOfTheReaders)
{
    Bytes bad = pst::DateDescriptor(pst::Date{}, 0, "AB");
    DESC_STATE ps{};
    ps.nCompanyMark = 1;
    EXPECT_EQ(WalkProgramDescriptors(bad.data(), (uint32_t)bad.size(), DESC_MARK_GATES, &ps), 0);
    EXPECT_EQ(ps.nCompanyMark, 0);
    EXPECT_EQ(ps.bDate, 0);

    struct {
        DESC_MARK_RULE rule;
        const char* line;
    } cases[] = {{DESC_MARK_WARN_TS_SOURCE, "SingleThreadDecode: company mark is not correct!\n"},
                 {DESC_MARK_WARN_DEMUX, "FileOperator: company mark is not correct!\n"}};
    for (const auto& c : cases) {
        DESC_STATE s{};
        testing::internal::CaptureStdout();
        EXPECT_EQ(WalkProgramDescriptors(bad.data(), (uint32_t)bad.size(), c.rule, &s), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_EQ(s.bDate, 1);
        EXPECT_EQ(s.stDate.nMillisecond, 769u);
    }
    Bytes good = pst::DateDescriptor(pst::Date{});
    EXPECT_EQ(WalkProgramDescriptors(good.data(), (uint32_t)good.size(), DESC_MARK_GATES, &ps), 0);
    EXPECT_EQ(ps.nCompanyMark, 1);
    EXPECT_EQ(ps.bDate, 1);
}

TEST(ProgramDescriptors, WalkSkipsUnknownAndStopsAtOverruns)
{
    Bytes block = {0x45, 10, 1, 2, 3, 4, 5, 6, 0xFF, 0xFF, 0xFF, 0xFF};
    Bytes display = pst::DisplayDescriptor(1, 2, 640, 480);
    pst::Append(block, display);
    Bytes video = pst::VideoDescriptor(352, 288, 1, 0, 3600);
    pst::Append(block, video);
    DESC_STATE s{};
    EXPECT_EQ(WalkProgramDescriptors(block.data(), (uint32_t)block.size(), DESC_MARK_GATES, &s), 0);
    EXPECT_EQ(s.bVideo, 1);
    EXPECT_EQ(s.stVideo.nWidth, 352u);
    // The video descriptor read after it forgets the display size.
    EXPECT_EQ(s.bDisplay, 0);
    EXPECT_EQ(s.stDisplay.nWidth, 0u);

    EXPECT_EQ(WalkProgramDescriptors(block.data(), 0, DESC_MARK_GATES, &s), 0);
    Bytes runs = {0x42, 14, 0, 1};
    EXPECT_EQ(WalkProgramDescriptors(runs.data(), (uint32_t)runs.size(), DESC_MARK_GATES, &s), -2);
    Bytes lone = {0x42};
    EXPECT_EQ(WalkProgramDescriptors(lone.data(), 1, DESC_MARK_GATES, &s), -2);
}

TEST(BitStream, ReadsBigEndianAndStopsAtTheEnd)
{
    Bytes four = {0x12, 0x34, 0x56, 0x78};
    BITSTREAM_BUFFER buf{0, four.data(), 4};
    BITSTREAM r{};
    ASSERT_EQ(BitStream_Init(&r, &buf), &r);
    EXPECT_EQ(BitStream_ReadBits(&r, 32), 0x12345678u);
    EXPECT_EQ(BitStream_ReadBits(&r, 32), 0x80000000u);
    EXPECT_EQ(BitStream_ReadBits(&r, 1), 0x80000000u);

    Bytes six = {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45};
    BITSTREAM_BUFFER b6{0, six.data(), 6};
    BitStream_Init(&r, &b6);
    EXPECT_EQ(BitStream_ReadBits(&r, 4), 0xAu);
    EXPECT_EQ(BitStream_ReadBits(&r, 12), 0xBCDu);
    EXPECT_EQ(BitStream_ReadBits(&r, 24), 0xEF0123u);
    EXPECT_EQ(BitStream_ReadBits(&r, 9), 0x80000000u);
    EXPECT_EQ(BitStream_ReadBits(&r, 8), 0x45u);
    EXPECT_EQ(BitStream_ReadBits(&r, 1), 0x80000000u);

    // Short buffers load only what they have.
    for (uint32_t n = 0; n < 4; ++n) {
        BITSTREAM_BUFFER bn{0, six.data(), n};
        BitStream_Init(&r, &bn);
        EXPECT_EQ(r.nBits, 8 * n);
        EXPECT_EQ(BitStream_ReadBits(&r, 8 * n + 1), 0x80000000u);
    }
    EXPECT_EQ(BitStream_Init(nullptr, &b6), nullptr);
}
} // namespace
