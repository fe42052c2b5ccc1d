#include <gtest/gtest.h>
#include <vector>
#include "AmrRef.h"
#include "audiodec/amrnb/AmrFrame.h"

using namespace amrnb;

namespace {

std::vector<int16_t> HomingInput(int frames) { return std::vector<int16_t>(160 * frames, 0x0008); }

}  // namespace

// The reference encoder answers the encoder homing pattern with the decoder
// homing frame of its mode: unpacking it must give that frame's parameters,
// which checks the bit order, the parameter widths and the homing tables.
TEST(AmrFrame, ReferenceHomingFramesUnpackToTheHomingParameters)
{
    for (int mode = 0; mode < kModes; ++mode) {
        SCOPED_TRACE(mode);
        const auto frames = RefEncode(HomingInput(1), mode, false);
        ASSERT_EQ(frames.size(), 1u);
        const auto& f = frames[0];
        ASSERT_EQ(f.size(), kFrameBytes[mode]);
        EXPECT_EQ(HeaderFrameType(f[0]), mode);
        EXPECT_EQ(HeaderQuality(f[0]), 1);

        int16_t bits[kMaxBits] = {};
        RxType type;
        int16_t m = -1;
        UnpackFrame(f.data(), bits, 3, &type, &m);
        EXPECT_EQ(type, RX_SPEECH_GOOD);
        EXPECT_EQ(m, mode);
        EXPECT_TRUE(IsHomingFrame(mode, bits, false));
        EXPECT_TRUE(IsHomingFrame(mode, bits, true));

        // A flip in the last subframe's last parameter fails only the whole test;
        // a flip in the first parameter fails both.
        int16_t late[kMaxBits];
        std::copy(bits, bits + kMaxBits, late);
        late[kSpeechBits[mode] - 1] ^= 1;
        EXPECT_FALSE(IsHomingFrame(mode, late, false));
        EXPECT_TRUE(IsHomingFrame(mode, late, true));
        bits[0] ^= 1;
        EXPECT_FALSE(IsHomingFrame(mode, bits, true));
    }
}

TEST(AmrFrame, HeaderByteGivesTypeAndMode)
{
    struct Case {
        uint8_t header;
        RxType type;
        int16_t mode;
    } cases[] = {
        {0x3C, RX_SPEECH_GOOD, 7}, {0xBC, RX_SPEECH_GOOD, 7}, {0x38, RX_SPEECH_BAD, 7},
        {0x04, RX_SPEECH_GOOD, 0}, {0x2F, RX_SPEECH_GOOD, 5}, {0x7C, RX_NO_DATA, 2},
        {0x48, RX_NO_DATA, 2},     {0x78, RX_NO_DATA, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        uint8_t frame[32] = {c.header};
        int16_t bits[kMaxBits];
        for (auto& b : bits)
            b = 7;
        RxType type;
        int16_t mode = -1;
        UnpackFrame(frame, bits, 2, &type, &mode);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(mode, c.mode);
        // A no-data frame leaves the bit buffer alone.
        EXPECT_EQ(bits[0], c.type == RX_NO_DATA ? 7 : 0);
    }
}

TEST(AmrFrame, SidCarriesStiAndModeIndicationLeastSignificantBitFirst)
{
    struct Case {
        uint8_t header;
        int sti;
        int b0, b1, b2;
        RxType type;
        int16_t mode;
    } cases[] = {
        {0x44, 0, 1, 0, 0, RX_SID_FIRST, 1},
        {0x44, 1, 0, 0, 1, RX_SID_UPDATE, 4},
        {0x44, 1, 1, 1, 1, RX_SID_UPDATE, 7},
        {0x40, 1, 0, 1, 0, RX_SID_BAD, 2},
    };
    for (const auto& c : cases) {
        uint8_t frame[6] = {c.header, 0xA5, 0x00, 0xFF, 0x00, 0};
        // Payload bit 35 is STI, 36..38 the mode indication, in the fifth byte.
        frame[5] = static_cast<uint8_t>(0xE0 | (c.sti << 4) | (c.b0 << 3) | (c.b1 << 2) | (c.b2 << 1));
        int16_t bits[kMaxBits] = {};
        RxType type;
        int16_t mode = -1;
        UnpackFrame(frame, bits, 6, &type, &mode);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(mode, c.mode);
        int16_t params[kSidParams];
        BitsToParams(kModeSid, bits, params);
        // 0xA5 00 FF 00 E. in widths 3, 8, 9, 9, 6
        EXPECT_EQ(params[0], 5);
        EXPECT_EQ(params[1], 0x28);
        EXPECT_EQ(params[2], 0x00F);
        EXPECT_EQ(params[3], 0x1E0);
        EXPECT_EQ(params[4], 0x07);
    }
}

// With DTX on, the reference encoder sends SID and no-data frames in the
// silence; every SID names the encoder's mode and the first after speech is SID_FIRST.
TEST(AmrFrame, ReferenceDtxStreamsGiveSidAndNoData)
{
    const auto pcm = ReadFixturePcm("speech8k.pcm");
    ASSERT_GE(pcm.size(), 160u * 50);
    for (int mode = 0; mode < kModes; ++mode) {
        SCOPED_TRACE(mode);
        int sids = 0, firsts = 0, nodata = 0;
        int16_t prev = -1;
        RxType prevType = RX_SPEECH_GOOD;
        for (const auto& f : RefEncode(pcm, mode, true)) {
            ASSERT_FALSE(f.empty());
            const int ft = HeaderFrameType(f[0]);
            ASSERT_TRUE(ft == mode || ft == 8 || ft == 15) << ft;
            ASSERT_EQ(f.size(), kFrameBytes[ft]);
            int16_t bits[kMaxBits] = {};
            RxType type;
            int16_t m = -1;
            UnpackFrame(f.data(), bits, prev, &type, &m);
            if (ft == 8) {
                ++sids;
                EXPECT_EQ(m, mode);
                if (type == RX_SID_FIRST) {
                    ++firsts;
                    EXPECT_EQ(prevType, RX_SPEECH_GOOD);
                } else {
                    EXPECT_EQ(type, RX_SID_UPDATE);
                }
            } else if (ft == 15) {
                ++nodata;
                EXPECT_EQ(type, RX_NO_DATA);
                EXPECT_EQ(m, prev);
            }
            prev = m;
            prevType = type;
        }
        EXPECT_GE(firsts, 1);
        EXPECT_GT(sids, firsts);
        EXPECT_GT(nodata, 0);
    }
}
