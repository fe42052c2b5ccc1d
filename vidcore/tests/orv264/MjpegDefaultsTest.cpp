// The two motion-JPEG routines beside the ORV264 decoder: the default
// Huffman tables of T.81 Annex K and the copy out of the internal planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../mjpeg/MjpegTestSupport.h"
#include "codecs/mjpeg/MjpegDec.h"
#include "codecs/mjpeg/MjpegState.h"

namespace {

// Drops every DHT segment before the first SOS.
std::vector<uint8_t> StripDht(const std::vector<uint8_t>& jpeg, int* removed)
{
    // The two SOI bytes are copied without a check, so the input must hold at least two bytes.
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    size_t at = 2;
    *removed = 0;
    // A step needs four bytes, the marker pair and its length field. Any byte other than 0xFF
    // where a marker should stand ends the walk, and the remainder is then copied unchanged.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xDA)
            break;
        // The big-endian length counts its own two bytes but not the marker. Length bytes 01 A2
        // give 418, so the segment spans 420 bytes.
        const size_t len = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        // One DHT segment may define several tables, so this counts segments, not tables.
        if (marker == 0xC4)
            ++*removed;
        else
            out.insert(out.end(), jpeg.begin() + long(at), jpeg.begin() + long(at + 2 + len));
        at += 2 + len;
    }
    // Entropy-coded data after SOS has no segment lengths to walk, so everything from there on is
    // taken whole.
    out.insert(out.end(), jpeg.begin() + long(at), jpeg.end());
    return out;
}

TEST(MjpegDefaults, AnnexKTablesInSlotsZeroAndOne)
{
    auto state = std::make_unique<mjpeg::State>();
    // Zeroing first makes the later check of slots 2 and 3 meaningful: their valid flags can be
    // non-zero only if the routine sets them.
    std::memset(static_cast<void*>(state.get()), 0, sizeof(mjpeg::State));
    MJPGDEC_SetDefaultHuffman(state.get());
    struct Want {
        const mjpeg::HuffSlot* slot;
        uint8_t counts[16];
        int n;
        uint8_t first[4], last;
    };
    // counts[k] is the number of codes k + 1 bits long, so each row must add up to its symbol
    // count n: for dc[0], 1 + 5 + six ones = 12.
    const Want want[] = {
        {&state->dc[0], {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, 12, {0, 1, 2, 3}, 11},
        {&state->dc[1], {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, 12, {0, 1, 2, 3}, 11},
        {&state->ac[0], {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D}, 162, {0x01, 0x02, 0x03, 0x00}, 0xFA},
        {&state->ac[1], {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}, 162, {0x00, 0x01, 0x02, 0x03}, 0xFA},
    };
    for (const Want& w : want) {
        EXPECT_EQ(w.slot->valid, 1);
        int total = 0;
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(w.slot->counts[k], w.counts[k]) << k;
            total += w.slot->counts[k];
        }
        EXPECT_EQ(total, w.n);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(w.slot->symbols[k], w.first[k]);
        EXPECT_EQ(w.slot->symbols[w.n - 1], w.last);
    }
    for (int s = 2; s < 4; ++s) {
        EXPECT_EQ(state->dc[s].valid, 0);
        EXPECT_EQ(state->ac[s].valid, 0);
    }
}

// cjpeg writes the Annex K tables: without its DHT segments a picture decodes the same.
TEST(MjpegDefaults, PictureWithoutDhtDecodes)
{
    for (const char* name : {"s420_even.jpg", "s444_odd.jpg"}) {
        SCOPED_TRACE(name);
        const auto jpeg = mjtest::ReadFile(mjtest::FixturePath(name));
        ASSERT_FALSE(jpeg.empty());
        int removed = 0;
        const auto bare = StripDht(jpeg, &removed);
        // If the fixture had no DHT segment, both decoders would get identical bytes and the
        // comparison would prove nothing.
        ASSERT_GT(removed, 0);
        // Separate decoders keep the tables read from the full file from serving the stripped one.
        mjtest::Decoder withTables, without;
        ASSERT_TRUE(withTables.Open(jpeg));
        ASSERT_TRUE(without.Open(bare));
        mjtest::Picture a, b;
        ASSERT_EQ(withTables.Decode(jpeg, &a), MJPGDEC_OK);
        ASSERT_EQ(without.Decode(bare, &b), MJPGDEC_OK);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.cb, b.cb);
        EXPECT_EQ(a.cr, b.cr);
    }
}

// An odd-sized grey picture decodes through the internal planes: packed even-sized
// rows come out, both chroma planes 128.
TEST(MjpegDefaults, GreyPictureCopiedOutWithNeutralChroma)
{
    const auto jpeg = mjtest::ReadFile(mjtest::FixturePath("gray_odd.jpg"));
    ASSERT_FALSE(jpeg.empty());
    mjtest::Decoder dec;
    ASSERT_TRUE(dec.Open(jpeg));
    mjtest::Picture pic;
    ASSERT_EQ(dec.Decode(jpeg, &pic), MJPGDEC_OK);
    EXPECT_EQ(pic.width, 100);
    EXPECT_EQ(pic.height, 36);
    for (uint8_t v : pic.cb)
        ASSERT_EQ(v, 128);
    for (uint8_t v : pic.cr)
        ASSERT_EQ(v, 128);
    // The luma rows match libjpeg-turbo's decode of the first 100 x 36 samples.
    mjtest::Planes ref;
    ASSERT_TRUE(mjtest::LibjpegDecode(jpeg, &ref));
    // The output rows are packed at 100 samples, while the reference rows are ref.w[0] apart. A
    // difference of one is accepted because two inverse transforms may round differently.
    int maxDiff = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 100; ++x)
            maxDiff = std::max(maxDiff, std::abs(int(pic.y[size_t(y) * 100 + size_t(x)]) -
                                                 int(ref.p[0][size_t(y) * size_t(ref.w[0]) + size_t(x)])));
    EXPECT_LE(maxDiff, 1);
}

}  // namespace
