/*
 * Checks the temporal filter, which blends a macroblock towards the previous picture, and the
 * field interpolation, which averages each row with the one below. The filter works per 4x4 block:
 * it measures the difference m, adds stored map values of neighbouring blocks to 4 * m to get e,
 * and picks a level from 0 to 3 by comparing e with three thresholds. Samples and map entries are
 * changed in place, so each case builds a new Scene. Worked examples fix the levels, and random
 * input then compares the other feature words with word 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "orv264/dsp/OrvDspForms.h"
#include "OrvDspTestUtil.h"

namespace {

// Two 32x32 luma planes and a difference map of (32/4 + 2) x (32/4 + 2).
struct Scene {
    static constexpr int kW = 32, kMapPitch = kW / 4 + 2;
    AlignedBytes cur{kW * kW}, prev{kW * kW};
    std::vector<uint16_t> map = std::vector<uint16_t>(kMapPitch * kMapPitch, 0);
    // Map entry of the top-left 4x4 block of macroblock (1, 1).
    uint16_t* Entry() { return map.data() + (1 + 4) * kMapPitch + 1 + 4; }
    uint8_t* Cur() { return cur.data() + 16 * kW + 16; }
    const uint8_t* Prev() { return prev.data() + 16 * kW + 16; }
};

// Lays each threshold out four times in a row, giving the 12 entries the filter takes.
void Thresholds(uint16_t* t, uint16_t t0, uint16_t t1, uint16_t t2)
{
    for (int k = 0; k < 4; ++k)
        t[k] = t0, t[4 + k] = t1, t[8 + k] = t2;
}

}  // namespace

TEST(OrvTemporalFilter, LevelExamples)
{
    ForEachFeatureWord([&](uint32_t f) {
        SCOPED_TRACE(f);
        uint16_t t[12];
        // Unchanged picture: m 0, level 3, the block stays.
        {
            Scene s;
            std::memset(s.cur.data(), 90, s.cur.size);
            std::memset(s.prev.data(), 90, s.prev.size);
            Thresholds(t, 240, 480, 960);
            ORVDSP(TemporalFilter)(s.Cur(), s.Prev(), Scene::kW, s.Entry(), Scene::kMapPitch, t);
            EXPECT_EQ(s.Cur()[0], 90);
            EXPECT_EQ(s.Entry()[0], 0);
        }
        // c 100, p 108: S 1024, m 64; with neighbours 0, e 256: level 2, 106.
        {
            Scene s;
            std::memset(s.cur.data(), 100, s.cur.size);
            std::memset(s.prev.data(), 108, s.prev.size);
            // All 16 samples differ by 8, so S = 16 * 64 = 1024, m = 1024 >> 4 = 64 and e = 4 * 64
            // = 256, between 240 and 480. The result 106 tells level 2 from level 3, which would
            // give (100 + 7 * 108 + 4) >> 3 = 107.
            Thresholds(t, 240, 480, 960);
            // Only the first block sees neighbours 0 everywhere; the others
            // have no stored values either (the map is written afterwards).
            ORVDSP(TemporalFilter)(s.Cur(), s.Prev(), Scene::kW, s.Entry(), Scene::kMapPitch, t);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    ASSERT_EQ(s.Cur()[y * Scene::kW + x], 106);
            for (int by = 0; by < 4; ++by)
                for (int bx = 0; bx < 4; ++bx)
                    EXPECT_EQ(s.Entry()[by * Scene::kMapPitch + bx], 64);
            // The entries just left and right of the macroblock's row must stay as they were.
            EXPECT_EQ(s.Entry()[-1], 0);
            EXPECT_EQ(s.Entry()[4], 0);
        }
        // A scene change: level 0, nothing changes.
        {
            Scene s;
            std::memset(s.cur.data(), 20, s.cur.size);
            std::memset(s.prev.data(), 200, s.prev.size);
            Thresholds(t, 240, 480, 960);
            ORVDSP(TemporalFilter)(s.Cur(), s.Prev(), Scene::kW, s.Entry(), Scene::kMapPitch, t);
            EXPECT_EQ(s.Cur()[15 * Scene::kW + 15], 20);
            // m is the mean squared difference, at most 255 * 255 = 65025, so it fits a 16-bit
            // entry. Here 4 * m is 129600, which no longer fits 16 bits but must still count as
            // above 960.
            EXPECT_EQ(s.Entry()[0], 180 * 180);
        }
        // Thresholds all 0: only blocks with e 0 are filtered (level 3).
        {
            Scene s;
            std::memset(s.cur.data(), 100, s.cur.size);
            std::memset(s.prev.data(), 100, s.prev.size);
            s.prev.data()[16 * Scene::kW + 16 + 12] = 103;  // block 3 differs a little: m = 9 >> 4 = 0
            s.prev.data()[16 * Scene::kW + 16 + 8] = 140;   // block 2: m = 1600 >> 4 = 100
            Thresholds(t, 0, 0, 0);
            ORVDSP(TemporalFilter)(s.Cur(), s.Prev(), Scene::kW, s.Entry(), Scene::kMapPitch, t);
            // Block 3 reaches level 3 although block 2 beside it now has m = 100, because it still
            // sees the old map value 0. Its first sample becomes 825 >> 3 = 103. Block 2 has e =
            // 400, above every threshold, and stays.
            EXPECT_EQ(s.Cur()[12], (100 + 7 * 103 + 4) >> 3);
            EXPECT_EQ(s.Cur()[8], 100);
            EXPECT_EQ(s.Entry()[2], 100);
        }
    });
}

// Neighbours inside the macroblock contribute their old values: block 1's
// stored 1000 keeps blocks 0 and 2 at level 0; had block 1's new value (16)
// been written at once, block 2 would be filtered.
TEST(OrvTemporalFilter, MapIsWrittenAfterTheMacroblock)
{
    ForEachFeatureWord([&](uint32_t f) {
        SCOPED_TRACE(f);
        Scene s;
        std::memset(s.cur.data(), 100, s.cur.size);
        std::memset(s.prev.data(), 104, s.prev.size);  // m = 16 everywhere
        uint16_t t[12];
        Thresholds(t, 300, 600, 900);
        // With m = 16 a block's own share of e is 64. Block 1's old entry lifts its neighbours to
        // 1064, above 900, but does not count for block 1 itself, which is filtered to (100 + 728
        // + 4) >> 3 = 104. With the new value 16, block 2 would see only 80.
        s.Entry()[1] = 1000;
        ORVDSP(TemporalFilter)(s.Cur(), s.Prev(), Scene::kW, s.Entry(), Scene::kMapPitch, t);
        const int filtered = (100 + 7 * 104 + 4) >> 3;
        EXPECT_EQ(s.Cur()[0], 100);        // e = 1000 + 64: level 0
        EXPECT_EQ(s.Cur()[4], filtered);   // e = 64: level 3
        EXPECT_EQ(s.Cur()[8], 100);        // left neighbour still 1000
        EXPECT_EQ(s.Cur()[12], filtered);
        EXPECT_EQ(s.Entry()[1], 16);
    });
}

TEST(OrvTemporalFilter, FormsAgreeOnRandomInput)
{
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> noise(-12, 12), mapd(0, 2000), td(0, 3000);
    for (int n = 0; n < 30; ++n) {
        Scene base;
        FillRandom(base.cur.data(), base.cur.size, rng);
        // Three cases in four stay within 12 of the current sample; every fourth scales the noise
        // by 9, up to 108, so that large differences occur too.
        for (size_t i = 0; i < base.prev.size; ++i)
            base.prev.data()[i] = uint8_t(std::clamp(base.cur.data()[i] + noise(rng) * (n % 4 != 3 ? 1 : 9), 0, 255));
        for (auto& m : base.map)
            m = uint16_t(mapd(rng));
        uint16_t t[12];
        int a = td(rng), b = td(rng), c = td(rng);
        // Three compare-and-swap steps sort the draws, so the thresholds rise from t0 to t2.
        if (a > b)
            std::swap(a, b);
        if (b > c)
            std::swap(b, c);
        if (a > b)
            std::swap(a, b);
        Thresholds(t, uint16_t(a), uint16_t(b), uint16_t(c));
        std::vector<uint8_t> want;
        std::vector<uint16_t> wantMap;
        ForEachFeatureWord([&](uint32_t f) {
            // The filter overwrites its input, so each feature word starts from a copy of the same
            // base scene.
            Scene s;
            std::memcpy(s.cur.data(), base.cur.data(), s.cur.size);
            std::memcpy(s.prev.data(), base.prev.data(), s.prev.size);
            s.map = base.map;
            ORVDSP(TemporalFilter)(s.Cur(), s.Prev(), Scene::kW, s.Entry(), Scene::kMapPitch, t);
            std::vector<uint8_t> got(s.cur.data(), s.cur.data() + s.cur.size);
            // ForEachFeatureWord starts at 0, so the reference is set before any comparison. Whole
            // planes and the whole map are compared, which also catches writes outside the
            // macroblock.
            if (f == 0) {
                want = got;
                wantMap = s.map;
            } else {
                ASSERT_EQ(got, want) << "feature word " << f << " case " << n;
                ASSERT_EQ(s.map, wantMap) << "feature word " << f << " case " << n;
            }
        });
    }
}

TEST(OrvFieldInterpolate, ExamplesAndEveryWidth)
{
    ForEachFeatureWord([&](uint32_t f) {
        SCOPED_TRACE(f);
        // A single row has none below it and is copied unchanged. With two rows, the first becomes
        // (10 + 21 + 1) >> 1 = 16 and the last is copied.
        uint8_t one[5] = {1, 2, 3, 4, 5}, out[5] = {};
        ORVDSP(FieldInterpolate)(one, out, 5, 1);
        EXPECT_EQ(0, std::memcmp(one, out, 5));
        uint8_t two[2] = {10, 21}, out2[2] = {};
        ORVDSP(FieldInterpolate)(two, out2, 1, 2);
        EXPECT_EQ(out2[0], 16);
        EXPECT_EQ(out2[1], 21);
    });
    std::mt19937 rng(1);
    // Widths below, just under, just over and at multiples of 16, so that leftover samples at the
    // end of a row are covered; {64, 1} has only the copied last row.
    const int sizes[][2] = {{720, 6}, {1, 3}, {15, 4}, {17, 2}, {33, 5}, {64, 1}, {100, 7}, {352, 3}};
    for (const auto& wh : sizes) {
        const int w = wh[0], h = wh[1];
        std::vector<uint8_t> src(size_t(w * h)), want(src.size());
        FillRandom(src.data(), src.size(), rng);
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x)
                want[size_t(r * w + x)] =
                    r + 1 < h ? uint8_t((src[size_t(r * w + x)] + src[size_t((r + 1) * w + x)] + 1) >> 1)
                              : src[size_t(r * w + x)];
        ForEachFeatureWord([&](uint32_t f) {
            // Exactly the plane's size, so a write past it shows under ASan.
            std::vector<uint8_t> dst(src.size(), 0);
            ORVDSP(FieldInterpolate)(src.data(), dst.data(), w, h);
            ASSERT_EQ(dst, want) << w << "x" << h << " feature word " << f;
        });
    }
}
